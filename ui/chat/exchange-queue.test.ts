// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { ChatThread, ConversationGoneError, createExchangeQueue, type ConversationStore } from "./exchange-queue";
import { stampExchange, type Conversation } from "./records";

/** An in-memory store whose saves finish only when the test lets them. */
function slowStore(initial: Conversation[] = []) {
  const rows = new Map(initial.map((c) => [c.id, structuredClone(c)]));
  const waiting: (() => void)[] = [];
  let failNext = false;
  const store: ConversationStore = {
    append: (target, messages, mayCreate) =>
      new Promise((resolve, reject) => {
        waiting.push(() => {
          if (failNext) {
            failNext = false;
            reject(new Error("disk full"));
            return;
          }
          const row = rows.get(target.id);
          if (!row && !mayCreate) return resolve("gone");
          const next: Conversation = row
            ? { ...row, updatedAt: target.updatedAt, messages: [...row.messages, ...structuredClone(messages)] }
            : { ...target, messages: structuredClone([...messages]) };
          rows.set(target.id, next);
          resolve(row ? "appended" : "created");
        });
      }),
    read: async (id) => structuredClone(rows.get(id) ?? null),
  };
  return {
    store,
    rows,
    failNextSave: () => void (failNext = true),
    /** Lets every save that has started so far finish, and waits until the queue has moved on. */
    async release() {
      for (let round = 0; round < 20; round++) {
        await new Promise((r) => setTimeout(r, 0));
        while (waiting.length) waiting.shift()!();
      }
    },
  };
}

const contents = (c: Conversation | undefined) => c?.messages.map((m) => m.content);

describe("the exchange queue", () => {
  it("a second exchange queued before the first is stored lands after it, in the same new conversation", async () => {
    const db = slowStore();
    const queue = createExchangeQueue(db.store, () => 1000);
    const thread = new ChatThread();
    const first = queue.save(thread, "q1", "a1");
    // The second question was sent with the first exchange as its history.
    expect(thread.history()).toEqual([
      { role: "user", content: "q1" },
      { role: "assistant", content: "a1" },
    ]);
    const second = queue.save(thread, "q2", "a2");
    await db.release();
    const [one, two] = await Promise.all([first, second]);
    expect(one).toBe(two);
    expect(db.rows.size).toBe(1);
    expect(contents(db.rows.get(one))).toEqual(["q1", "a1", "q2", "a2"]);
    expect(db.rows.get(one)!.title).toBe("q1");
    // Stored in time order even though the clock never moved.
    const times = db.rows.get(one)!.messages.map((m) => m.timestamp);
    expect(times).toEqual([...times].sort((a, b) => a - b));
    expect(new Set(times).size).toBe(4);
    expect(thread.pending).toEqual([]);
    expect(thread.id).toBe(one);
  });

  it("continuing a stored conversation keeps every earlier exchange and its title and creation time", async () => {
    const stored: Conversation = {
      id: "conv_1",
      title: "Old title",
      createdAt: 5,
      updatedAt: 7,
      messages: stampExchange("old q", "old a", 5),
    };
    const db = slowStore([stored]);
    const queue = createExchangeQueue(db.store, () => 2000);
    const thread = new ChatThread(stored.id, stored.messages);
    const saves = [queue.save(thread, "q1", "a1"), queue.save(thread, "q2", "a2")];
    await db.release();
    await Promise.all(saves);
    const row = db.rows.get("conv_1")!;
    expect(contents(row)).toEqual(["old q", "old a", "q1", "a1", "q2", "a2"]);
    expect(row).toMatchObject({ title: "Old title", createdAt: 5, updatedAt: 2002 });
  });

  it("a stored conversation deleted before its save runs stays deleted; a new thread still creates its own", async () => {
    const db = slowStore();
    const queue = createExchangeQueue(db.store, () => 3000);
    const deleted = new ChatThread("conv_gone", stampExchange("old q", "old a", 5));
    const fresh = new ChatThread();
    const saves = [queue.save(deleted, "q1", "a1"), queue.save(fresh, "q2", "a2")];
    await db.release();
    await expect(saves[0]).rejects.toBeInstanceOf(ConversationGoneError);
    expect(db.rows.has("conv_gone")).toBe(false);
    expect(deleted.messages.map((m) => m.content)).toEqual(["old q", "old a"]);
    expect(contents(db.rows.get(await saves[1]))).toEqual(["q2", "a2"]);
  });

  it("a failed save leaves its thread as it was and the next save still runs", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const db = slowStore();
    const queue = createExchangeQueue(db.store, () => 10);
    const thread = new ChatThread();
    db.failNextSave();
    const first = queue.save(thread, "q1", "a1");
    const second = queue.save(thread, "q2", "a2");
    await db.release();
    await expect(first).rejects.toThrow("disk full");
    const saved = await second;
    expect(contents(db.rows.get(saved))).toEqual(["q2", "a2"]);
    expect(db.rows.get(saved)!.title).toBe("q2");
    expect(thread.history().map((m) => m.content)).toEqual(["q2", "a2"]);
    error.mockRestore();
  });

  it("threads stay apart: an exchange is stored in the thread it was asked in", async () => {
    const db = slowStore();
    const queue = createExchangeQueue(db.store);
    const a = new ChatThread();
    const b = new ChatThread(null, [], "sysaudio");
    const saves = [queue.save(a, "in a", "1"), queue.save(b, "in b", "2"), queue.save(a, "again a", "3")];
    await db.release();
    const [first, other, third] = await Promise.all(saves);
    expect(first).toBe(third);
    expect(other).not.toBe(first);
    expect(other.startsWith("sysaudio_conv_")).toBe(true);
    expect(contents(db.rows.get(first))).toEqual(["in a", "1", "again a", "3"]);
    expect(contents(db.rows.get(other))).toEqual(["in b", "2"]);
    await expect(queue.idle()).resolves.toBeUndefined();
  });

  it("a refresh takes in what another window added, and the next exchange is saved and sent after it", async () => {
    const stored: Conversation = { id: "conv_1", title: "T", createdAt: 5, updatedAt: 6, messages: stampExchange("q1", "a1", 5) };
    const db = slowStore([stored]);
    const queue = createExchangeQueue(db.store, () => 100);
    const thread = new ChatThread(stored.id, stored.messages);
    // The conversation page adds an exchange to the same conversation.
    db.rows.get("conv_1")!.messages.push(...stampExchange("from the page", "page answer", 50));
    const read = await queue.refresh(thread);
    expect(contents(read ?? undefined)).toEqual(["q1", "a1", "from the page", "page answer"]);
    expect(thread.history().map((m) => m.content)).toEqual(["q1", "a1", "from the page", "page answer"]);
    const save = queue.save(thread, "q2", "a2");
    await db.release();
    await save;
    expect(contents(db.rows.get("conv_1"))).toEqual(["q1", "a1", "from the page", "page answer", "q2", "a2"]);
    expect(thread.messages.map((m) => m.content)).toEqual(["q1", "a1", "from the page", "page answer", "q2", "a2"]);
  });

  it("an exchange stored but not yet reported back counts once, in the history and in the thread", async () => {
    const rows = new Map<string, Conversation>();
    let report!: () => void;
    const store: ConversationStore = {
      // Stored at once; the save reports back only when the test lets it.
      append: async (target, messages) => {
        const row = rows.get(target.id) ?? { ...target, messages: [] };
        rows.set(target.id, { ...row, messages: [...row.messages, ...messages] });
        await new Promise<void>((resolve) => (report = resolve));
        return "appended";
      },
      read: async (id) => structuredClone(rows.get(id) ?? null),
    };
    rows.set("conv_2", { id: "conv_2", title: "T", createdAt: 1, updatedAt: 1, messages: stampExchange("q1", "a1", 1) });
    const queue = createExchangeQueue(store, () => 10);
    const thread = new ChatThread("conv_2", rows.get("conv_2")!.messages);
    const save = queue.save(thread, "q2", "a2");
    await vi.waitFor(() => expect(rows.get("conv_2")!.messages).toHaveLength(4));
    await queue.refresh(thread);
    expect(thread.history().map((m) => m.content)).toEqual(["q1", "a1", "q2", "a2"]);
    report();
    await save;
    expect(thread.messages.map((m) => m.content)).toEqual(["q1", "a1", "q2", "a2"]);
  });

  it("a refresh of a conversation that is not stored leaves the thread as it was", async () => {
    const db = slowStore();
    const queue = createExchangeQueue(db.store);
    const thread = new ChatThread("conv_gone", stampExchange("q", "a", 1));
    await expect(queue.refresh(thread)).resolves.toBeNull();
    expect(thread.messages.map((m) => m.content)).toEqual(["q", "a"]);
    await expect(queue.refresh(new ChatThread())).resolves.toBeNull();
  });
});
