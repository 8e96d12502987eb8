// Moving conversations an older version kept in local storage, against the real SQL plug-in.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { getConversationById, resetDatabaseHandle } from "./storage";
import { saveConversation } from "@/tests/conversation-seed";
import { LEGACY_CHAT_HISTORY_KEY, MIGRATION_DONE_KEY, migrateLocalStorageToSQLite } from "./legacy-migration";
import { stampExchange } from "./records";

let db: RealDatabase;
let log: ReturnType<typeof vi.spyOn>;

function legacy(value: unknown) {
  localStorage.setItem(LEGACY_CHAT_HISTORY_KEY, JSON.stringify(value));
}

const image = { id: "17", name: "shot.png", type: "image/png", base64: "iVBORw0KGgo=", size: 12 };

describe.skipIf(!SQL_SERVER)("legacy chat history migration", () => {
  beforeEach(async () => {
    localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase();
  });
  afterEach(async () => {
    await db.stop();
    vi.restoreAllMocks();
  });

  it("moves every entry, with missing optional fields and attachments, then never runs again", async () => {
    const now = Date.now();
    legacy([
      {
        id: "conv_1_a",
        title: "With images",
        createdAt: 1000,
        updatedAt: 2000,
        messages: [
          { id: "m1", role: "user", content: "What is this?", timestamp: 1000, attachedFiles: [image] },
          { id: "m2", role: "assistant", content: "A chart.", timestamp: 0 },
          { id: "m3", role: "user" },
        ],
      },
      { id: "conv_2_b", title: "Bare" },
    ]);
    expect(await migrateLocalStorageToSQLite()).toEqual({ success: true, migratedCount: 2 });
    const moved = (await getConversationById("conv_1_a"))!;
    expect(moved.messages.map((m) => m.id)).toEqual(["m1", "m2"]);
    expect(moved.messages[0].attachedFiles).toEqual([image]);
    expect(moved.messages[1].timestamp).toBeGreaterThanOrEqual(now);
    const bare = (await getConversationById("conv_2_b"))!;
    expect(bare.messages).toEqual([]);
    expect(bare.createdAt).toBeGreaterThanOrEqual(now);
    expect(localStorage.getItem(LEGACY_CHAT_HISTORY_KEY)).toBeNull();
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBe("true");
    expect(log).toHaveBeenCalledWith("Successfully migrated 2 conversations");

    legacy([{ id: "conv_3_c", title: "Later" }]);
    expect(await migrateLocalStorageToSQLite()).toEqual({ success: true, migratedCount: 0 });
    expect(await getConversationById("conv_3_c")).toBeNull();
  });

  it("a passing failure is tried again at the next start, without duplicating what already moved", async () => {
    legacy([
      { id: "conv_1_a", title: "First", messages: [{ id: "m1", role: "user", content: "one", timestamp: 5 }] },
      { id: "conv_2_b", title: "Second", messages: [{ id: "m2", role: "user", content: "two", timestamp: 6 }] },
    ]);
    // The second entry's message hits a busy disk.
    db.failNextExecute("INSERT INTO messages", "database is locked", 1);
    expect(await migrateLocalStorageToSQLite()).toEqual({
      success: true,
      migratedCount: 1,
      error: "1 conversations failed to migrate",
    });
    expect(log).toHaveBeenCalledWith("Migrated 1/2 conversations (1 failed)");
    expect(await getConversationById("conv_2_b")).toBeNull();
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBeNull();
    expect(localStorage.getItem(LEGACY_CHAT_HISTORY_KEY)).not.toBeNull();

    expect(await migrateLocalStorageToSQLite()).toEqual({ success: true, migratedCount: 1 });
    expect((await getConversationById("conv_1_a"))?.messages).toHaveLength(1);
    expect((await getConversationById("conv_2_b"))?.messages.map((m) => m.content)).toEqual(["two"]);
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBe("true");
  });

  it("a database that cannot be opened leaves everything for the next start", async () => {
    legacy([{ id: "conv_1_a", title: "First" }]);
    await db.stop();
    resetDatabaseHandle();
    const { installFakeBridge } = await import("@/shell/fake-bridge");
    const bridge = installFakeBridge({
      "plugin:sql|load": () => {
        throw "unable to open database file";
      },
    });
    const result = await migrateLocalStorageToSQLite();
    bridge.restore();
    db = await startRealDatabase();
    expect(result).toEqual({
      success: false,
      migratedCount: 0,
      error: "Failed to initialize database: unable to open database file",
    });
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBeNull();
    resetDatabaseHandle();
    expect(await migrateLocalStorageToSQLite()).toEqual({ success: true, migratedCount: 1 });
  });

  it("entries that can never be stored do not hold the move back; the stored one is untouched", async () => {
    await saveConversation({
      id: "conv_1_a",
      title: "Kept",
      createdAt: 1,
      updatedAt: 1,
      messages: stampExchange("kept question", "kept answer", 1),
    });
    legacy([
      { id: "conv_1_a", title: "Old copy", messages: [{ id: "x1", role: "user", content: "old", timestamp: 1 }] },
      { title: "No id" },
      { id: "conv_2_b", title: "Bad role", messages: [{ id: "x2", role: "tool", content: "t", timestamp: 2 }] },
      { id: "conv_3_c", title: "Good" },
    ]);
    expect(await migrateLocalStorageToSQLite()).toEqual({
      success: true,
      migratedCount: 1,
      error: "2 conversations failed to migrate",
    });
    expect((await getConversationById("conv_1_a"))?.messages.map((m) => m.content)).toEqual(["kept question", "kept answer"]);
    expect(await getConversationById("conv_2_b")).toBeNull();
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBe("true");
    // Kept for the user: some of it never moved.
    expect(localStorage.getItem(LEGACY_CHAT_HISTORY_KEY)).not.toBeNull();
  });

  it.each([
    ["not JSON", "{oops", { success: false, migratedCount: 0, error: "Failed to parse localStorage data" }, true],
    ["an object", '{"id":"x"}', { success: true, migratedCount: 0 }, true],
    ["an empty list", "[]", { success: true, migratedCount: 0 }, true],
  ])("a legacy value that is %s marks the move done and stays", async (_what, text, result, stays) => {
    localStorage.setItem(LEGACY_CHAT_HISTORY_KEY, text);
    expect(await migrateLocalStorageToSQLite()).toEqual(result);
    expect(localStorage.getItem(MIGRATION_DONE_KEY)).toBe("true");
    expect(localStorage.getItem(LEGACY_CHAT_HISTORY_KEY) !== null).toBe(stays);
  });
});
