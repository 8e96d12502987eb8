import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";
import { Database } from "./sql";

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.restore());

describe("Database", () => {
  it("sends each call with the loaded connection string and returns the native answers", async () => {
    bridge = installFakeBridge({
      "plugin:sql|load": (args) => args.db,
      "plugin:sql|execute": () => ({ rowsAffected: 1, lastInsertId: 7 }),
      "plugin:sql|select": () => [{ id: "c1", title: "T" }],
      "plugin:sql|close": () => true,
    });
    const db = await Database.load("sqlite:zorvek.db");

    await expect(db.execute("INSERT INTO t VALUES (?, ?)", ["a", 1])).resolves.toEqual({ rowsAffected: 1, lastInsertId: 7 });
    await expect(db.select<{ id: string; title: string }>("SELECT * FROM t WHERE id = ?", ["c1"])).resolves.toEqual([{ id: "c1", title: "T" }]);
    await expect(db.close()).resolves.toBe(true);

    expect(bridge.calls).toEqual([
      { cmd: "plugin:sql|load", args: { db: "sqlite:zorvek.db" } },
      { cmd: "plugin:sql|execute", args: { db: "sqlite:zorvek.db", query: "INSERT INTO t VALUES (?, ?)", values: ["a", 1] } },
      { cmd: "plugin:sql|select", args: { db: "sqlite:zorvek.db", query: "SELECT * FROM t WHERE id = ?", values: ["c1"] } },
      { cmd: "plugin:sql|close", args: { db: "sqlite:zorvek.db" } },
    ]);
  });

  it("rejects with the native error text", async () => {
    bridge = installFakeBridge({
      "plugin:sql|load": (args) => {
        if (args.db !== "sqlite:zorvek.db") throw "Database sqlite:x.db cannot be loaded: only sqlite:zorvek.db is available";
        return args.db;
      },
      "plugin:sql|execute": () => {
        throw "CHECK constraint failed: role IN ('user', 'assistant', 'system')";
      },
    });
    await expect(Database.load("sqlite:x.db")).rejects.toBe("Database sqlite:x.db cannot be loaded: only sqlite:zorvek.db is available");
    const db = await Database.load("sqlite:zorvek.db");
    await expect(db.execute("INSERT INTO messages VALUES (?)", ["tool"])).rejects.toBe("CHECK constraint failed: role IN ('user', 'assistant', 'system')");
  });
});
