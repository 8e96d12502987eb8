// @vitest-environment node
// Conversation storage against the real SQL plug-in, schema and triggers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { installFakeBridge } from "@/shell/fake-bridge";
import { stampExchange, type Conversation } from "./records";
import { deleteConversation, getConversationById, getDatabase, resetDatabaseHandle, validateMessage } from "./storage";
import { saveConversation } from "@/tests/conversation-seed";

describe("the database handle", () => {
  it("a failed open is reported and tried again by the next call; a good one is kept", async () => {
    resetDatabaseHandle();
    let opens = 0;
    const bridge = installFakeBridge({
      "plugin:sql|load": () => {
        opens += 1;
        if (opens === 1) throw "unable to open database file";
        return "sqlite:zorvek.db";
      },
    });
    try {
      await expect(getDatabase()).rejects.toThrow("Failed to initialize database: unable to open database file");
      const [first, second] = await Promise.all([getDatabase(), getDatabase()]);
      expect(first).toBe(second);
      await getDatabase();
      expect(opens).toBe(2);
    } finally {
      bridge.restore();
      resetDatabaseHandle();
    }
  });
});

let db: RealDatabase;

function conversation(id: string, t: number, ...exchanges: [string, string][]): Conversation {
  const messages = exchanges.flatMap(([q, a], i) => stampExchange(q, a, t + 10 * i));
  return { id, title: exchanges[0]?.[0] ?? "Untitled", createdAt: t, updatedAt: t, messages };
}

async function storedRows(id: string) {
  return (await db.command("dashboard", "select", {
    db: "sqlite:zorvek.db",
    query: "SELECT id, content FROM messages WHERE conversation_id = ? ORDER BY timestamp",
    values: [id],
  })) as { id: string; content: string }[];
}

describe.skipIf(!SQL_SERVER)("conversation storage on the real database", () => {
  beforeEach(async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase();
  });

  afterEach(async () => {
    await db.stop();
    vi.restoreAllMocks();
  });

  it("a window closed in the middle of an update leaves the old messages", async () => {
    await saveConversation(conversation("conv_1_a", 1000, ["Q1", "A1"]));
    await db.command("main", "execute", { db: "sqlite:zorvek.db", query: "BEGIN IMMEDIATE", values: [] });
    await db.command("main", "execute", {
      db: "sqlite:zorvek.db",
      query: "DELETE FROM messages WHERE conversation_id = ?",
      values: ["conv_1_a"],
    });
    await db.closeWindow("main");
    expect((await storedRows("conv_1_a")).map((r) => r.content)).toEqual(["Q1", "A1"]);
  });

  it("two exchanges stamped in the same millisecond are both saved", async () => {
    await saveConversation(conversation("conv_1_a", 7000, ["First", "One"]));
    await saveConversation(conversation("conv_2_b", 7000, ["Second", "Two"]));
    const ids = [...(await storedRows("conv_1_a")), ...(await storedRows("conv_2_b"))].map((r) => r.id);
    expect(new Set(ids).size).toBe(4);
    expect(ids[0]).toMatch(/^msg_7000_user_/);
    expect(ids[1]).toMatch(/^msg_7001_assistant_/);
  });

  it("reads a conversation back with the trigger's stamp and deletes it with its messages", async () => {
    const stored = conversation("conv_1_a", 1000, ["What is 2+2?", "4"]);
    await saveConversation(stored);
    // The message trigger leaves updated_at at the answer's stamp, one millisecond after the record's.
    expect(await getConversationById("conv_1_a")).toEqual({ ...stored, updatedAt: 1001 });
    expect(await deleteConversation("conv_1_a")).toBe(true);
    expect(await deleteConversation("conv_1_a")).toBe(false);
    expect(await storedRows("conv_1_a")).toEqual([]);
    expect(await getConversationById("conv_1_a")).toBeNull();
  });

  it("keeps attachments as stored; an unreadable attachment list reads as none", async () => {
    const files = [{ id: "1", name: "a.png", type: "image/png", base64: "AAAA", size: 3 }];
    const c = conversation("conv_1_a", 1000, ["Q", "A"]);
    c.messages[0].attachedFiles = files;
    await saveConversation(c);
    const read = await getConversationById("conv_1_a");
    expect(read?.messages[0].attachedFiles).toEqual(files);
    expect(read?.messages[1]).not.toHaveProperty("attachedFiles");

    await db.command("dashboard", "execute", {
      db: "sqlite:zorvek.db",
      query: "UPDATE messages SET attached_files = 'not json' WHERE role = 'user'",
      values: [],
    });
    expect((await getConversationById("conv_1_a"))?.messages[0]).not.toHaveProperty("attachedFiles");
  });
});

describe("message validation", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [{ id: "", role: "user", content: "x", timestamp: 1 }, "Invalid message: missing or invalid id"],
    [{ id: "m", role: "tool", content: "x", timestamp: 1 }, "Invalid message: missing or invalid role"],
    [{ id: "m", role: "user", content: 5, timestamp: 1 }, "Invalid message: content must be a string"],
    [{ id: "m", role: "user", content: "", timestamp: -1 }, "Invalid message: invalid timestamp"],
  ])("refuses %o", (message, text) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(validateMessage(message)).toBe(false);
    expect(log).toHaveBeenCalledWith(text);
  });
});
