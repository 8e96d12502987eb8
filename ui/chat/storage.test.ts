// @vitest-environment node
// Conversation storage against the real SQL plug-in, schema and triggers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { installFakeBridge } from "@/shell/fake-bridge";
import { stampExchange, type Conversation } from "./records";
import {
  createConversation,
  deleteConversation,
  getAllConversations,
  getConversationById,
  getDatabase,
  resetDatabaseHandle,
  saveConversation,
  updateConversation,
  validateMessage,
} from "./storage";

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

  it("creates, updates, lists newest first and deletes with the messages", async () => {
    const first = conversation("conv_1_a", 1000, ["What is 2+2?", "4"]);
    await saveConversation(first);
    const second = conversation("conv_2_b", 2000, ["Hello", "Hi!"]);
    await saveConversation(second);

    // The message trigger leaves updated_at at the answer's stamp, one millisecond after the record's.
    const read = await getConversationById("conv_1_a");
    expect(read).toEqual({ ...first, updatedAt: 1001 });

    const continued = { ...first, title: "Sums", updatedAt: 3000, messages: [...first.messages, ...stampExchange("And 3+3?", "6", 3000)] };
    await saveConversation(continued);
    expect((await getAllConversations()).map((c) => [c.id, c.title, c.updatedAt, c.messages.length])).toEqual([
      ["conv_1_a", "Sums", 3001, 4],
      ["conv_2_b", "Hello", 2001, 2],
    ]);

    expect(await deleteConversation("conv_1_a")).toBe(true);
    expect(await deleteConversation("conv_1_a")).toBe(false);
    expect(await storedRows("conv_1_a")).toEqual([]);
    expect(await getAllConversations()).toHaveLength(1);
  });

  it.each([
    ["the delete of the old messages", "DELETE FROM messages", 0],
    ["the first new message", "INSERT INTO messages", 0],
    ["the third new message", "INSERT INTO messages", 2],
    ["the commit", "COMMIT", 0],
  ])("an update that fails at %s keeps the stored conversation whole", async (_what, prefix, skip) => {
    const stored = conversation("conv_1_a", 1000, ["Q1", "A1"], ["Q2", "A2"]);
    await saveConversation(stored);
    const before = await storedRows("conv_1_a");

    db.failNextExecute(prefix, "disk I/O error", skip);
    const replacement = conversation("conv_1_a", 5000, ["New question", "New answer"], ["Q", "A"]);
    await expect(updateConversation({ ...replacement, title: "Changed" })).rejects.toBe("disk I/O error");

    expect(await storedRows("conv_1_a")).toEqual(before);
    expect((await getConversationById("conv_1_a"))?.title).toBe("Q1");
    // The connection is usable again: no transaction was left open.
    await saveConversation(replacement);
    expect((await storedRows("conv_1_a")).map((r) => r.content)).toEqual(["New question", "New answer", "Q", "A"]);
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

  it("a failed create never removes a conversation stored before it", async () => {
    const stored = conversation("conv_1_a", 1000, ["Kept question", "Kept answer"]);
    await createConversation(stored);
    await expect(createConversation(conversation("conv_1_a", 9000, ["Other", "Other answer"]))).rejects.toMatch(
      /UNIQUE constraint failed: conversations.id/,
    );
    expect(await getConversationById("conv_1_a")).toEqual({ ...stored, updatedAt: 1001 });

    // A create of its own that fails half-way leaves nothing behind.
    db.failNextExecute("INSERT INTO messages", "disk I/O error", 1);
    await expect(createConversation(conversation("conv_2_b", 2000, ["Q", "A"]))).rejects.toBe("disk I/O error");
    expect(await getConversationById("conv_2_b")).toBeNull();
  });

  it("two exchanges stamped in the same millisecond are both saved", async () => {
    await saveConversation(conversation("conv_1_a", 7000, ["First", "One"]));
    await saveConversation(conversation("conv_2_b", 7000, ["Second", "Two"]));
    const ids = [...(await storedRows("conv_1_a")), ...(await storedRows("conv_2_b"))].map((r) => r.id);
    expect(new Set(ids).size).toBe(4);
    expect(ids[0]).toMatch(/^msg_7000_user_/);
    expect(ids[1]).toMatch(/^msg_7001_assistant_/);
  });

  it("saves started together in one window do not run inside each other's transaction", async () => {
    const saves = ["a", "b", "c", "d"].map((s, i) => saveConversation(conversation(`conv_${i}_${s}`, 1000 * i, [s, s])));
    await Promise.all(saves);
    expect(await getAllConversations()).toHaveLength(4);
  });

  it("skips invalid messages and keeps attachments as stored", async () => {
    const files = [{ id: "1", name: "a.png", type: "image/png", base64: "AAAA", size: 3 }];
    const c = conversation("conv_1_a", 1000, ["Q", "A"]);
    c.messages[0].attachedFiles = files;
    c.messages.push({ id: "msg_x_tool", role: "tool", content: "x", timestamp: 1002 } as never);
    await createConversation(c);
    const read = await getConversationById("conv_1_a");
    expect(read?.messages.map((m) => m.role)).toEqual(["user", "assistant"]);
    expect(read?.messages[0].attachedFiles).toEqual(files);
    expect(read?.messages[1]).not.toHaveProperty("attachedFiles");

    await db.command("dashboard", "execute", {
      db: "sqlite:zorvek.db",
      query: "UPDATE messages SET attached_files = 'not json' WHERE role = 'user'",
      values: [],
    });
    expect((await getConversationById("conv_1_a"))?.messages[0]).not.toHaveProperty("attachedFiles");
  });

  it("lists more conversations than one statement can bind", async () => {
    const count = 1200;
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "BEGIN", values: [] });
    for (let i = 0; i < count; i++) {
      await db.command("dashboard", "execute", {
        db: "sqlite:zorvek.db",
        query: "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
        values: [`conv_${i}_x`, "T", i, i],
      });
    }
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "COMMIT", values: [] });
    await saveConversation(conversation("conv_5_x", 5, ["Q", "A"]));
    const all = await getAllConversations();
    expect(all).toHaveLength(count);
    expect(all.find((c) => c.id === "conv_5_x")?.messages).toHaveLength(2);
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
