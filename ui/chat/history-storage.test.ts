// The history's storage paths against the real SQL plug-in: summaries, the exchange save from two
// windows and after a delete, the markdown export of what is stored, and system prompts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { stampExchange, type Conversation } from "./records";
import { deleteConversation, getConversationById, resetDatabaseHandle } from "./storage";
import { saveConversation } from "@/tests/conversation-seed";
import { PREVIEW_LENGTH, getConversationSummaries } from "./conversation-summaries";
import { appendExchange } from "./exchange-store";
import { conversationMarkdown, exportFileName } from "./markdown-export";
import { createSystemPrompt, deleteSystemPrompt, getAllSystemPrompts, updateSystemPrompt } from "./system-prompts";

describe("export file name", () => {
  it.each([
    ["Q3 plan: budget & hiring", "q3_plan__budget_.md"],
    ["What is 2+2?", "what_is_2_2_.md"],
    ["Café à Paris", "caf____paris.md"],
    ["日本語の質問", "______.md"],
    ["Emoji 🎉 party", "emoji___party.md"],
    ["A title that is much longer than sixteen", "a_title_that_is_.md"],
    ["EXACTLY16CHARSXX", "exactly16charsxx.md"],
    ["", "conversation.md"],
  ])("%j → %s", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });
});

let db: RealDatabase;

function exchange(id: string, t: number, ...pairs: [string, string][]): Conversation {
  const messages = pairs.flatMap(([q, a], i) => stampExchange(q, a, t + 10 * i));
  return { id, title: pairs[0]?.[0] ?? "Untitled", createdAt: t, updatedAt: t, messages };
}

async function contents(id: string): Promise<string[]> {
  const rows = (await db.command("dashboard", "select", {
    db: "sqlite:zorvek.db",
    query: "SELECT content FROM messages WHERE conversation_id = ? ORDER BY timestamp",
    values: [id],
  })) as { content: string }[];
  return rows.map((r) => r.content);
}

describe.skipIf(!SQL_SERVER)("history storage on the real database", () => {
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

  it("summaries carry the count and the first words, newest first, without the messages", async () => {
    const long = "word ".repeat(100);
    await saveConversation(exchange("conv_1_a", 1000, [long, "answer"], ["second", "two"]));
    await saveConversation(exchange("conv_2_b", 5000, ["Hello", "Hi"]));
    await saveConversation({ id: "conv_3_c", title: "Empty", createdAt: 3000, updatedAt: 3000, messages: [] });
    const list = await getConversationSummaries();
    expect(list.map((c) => [c.id, c.messageCount, c.updatedAt])).toEqual([
      ["conv_2_b", 2, 5001],
      ["conv_3_c", 0, 3000],
      ["conv_1_a", 4, 1011],
    ]);
    expect(list[0].preview).toBe("Hello");
    expect(list[1].preview).toBe("");
    expect(list[2].preview).toBe(long.slice(0, PREVIEW_LENGTH));
    expect(list[0]).not.toHaveProperty("messages");
  });

  it("exports the stored conversation as markdown", async () => {
    await saveConversation(exchange("conv_1_a", Date.UTC(2026, 2, 4, 15, 7), ["hello", "hi"]));
    const stored = (await getConversationById("conv_1_a"))!;
    expect(conversationMarkdown(stored)).toBe(
      "# hello\n\n" +
        `**Created:** ${new Date(stored.createdAt).toLocaleString()}\n` +
        `**Updated:** ${new Date(stored.updatedAt).toLocaleString()}\n` +
        "**Messages:** 2\n\n---\n\n" +
        "## USER: hello\n\n## ASSISTANT: hi\n",
    );
    expect(conversationMarkdown({ ...stored, messages: [] })).toMatch(/\*\*Messages:\*\* 0\n\n---\n\n$/);
  });

  it("two windows continuing one conversation keep each other's exchanges", async () => {
    await saveConversation(exchange("conv_1_a", 1000, ["q0", "a0"]));
    const target = { id: "conv_1_a", title: "ignored", createdAt: 1000, updatedAt: 0 };
    // Both windows have read [q0, a0]; each then saves its own exchange.
    db.actAs("dashboard");
    await appendExchange({ ...target, updatedAt: 2000 }, stampExchange("q1", "a1", 2000), false);
    db.actAs("main");
    await appendExchange({ ...target, updatedAt: 3000 }, stampExchange("q2", "a2", 3000), false);
    expect(await contents("conv_1_a")).toEqual(["q0", "a0", "q1", "a1", "q2", "a2"]);
    const stored = await getConversationById("conv_1_a");
    expect([stored?.title, stored?.updatedAt]).toEqual(["q0", 3001]);
  });

  it("a save after a delete never brings the conversation back; a first save creates it", async () => {
    await saveConversation(exchange("conv_1_a", 1000, ["q0", "a0"]));
    expect(await deleteConversation("conv_1_a")).toBe(true);
    const target = { id: "conv_1_a", title: "q1", createdAt: 1000, updatedAt: 2000 };
    expect(await appendExchange(target, stampExchange("q1", "a1", 2000), false)).toBe("gone");
    expect(await getConversationById("conv_1_a")).toBeNull();
    expect(await contents("conv_1_a")).toEqual([]);

    expect(await appendExchange({ ...target, id: "conv_2_b" }, stampExchange("q1", "a1", 2000), true)).toBe("created");
    expect((await getConversationById("conv_2_b"))?.title).toBe("q1");
  });

  it("an exchange whose insert fails leaves the conversation as it was", async () => {
    await saveConversation(exchange("conv_1_a", 1000, ["q0", "a0"]));
    db.failNextExecute("INSERT INTO messages", "disk I/O error", 1);
    const target = { id: "conv_1_a", title: "x", createdAt: 1000, updatedAt: 2000 };
    await expect(appendExchange(target, stampExchange("q1", "a1", 2000), false)).rejects.toBe("disk I/O error");
    expect(await contents("conv_1_a")).toEqual(["q0", "a0"]);
    expect((await getConversationById("conv_1_a"))?.updatedAt).toBe(1001);
  });

  it("system prompts: trimmed, validated, newest first with ties kept in id order", async () => {
    const first = await createSystemPrompt({ name: "  Tutor  ", prompt: " Explain slowly. " });
    expect([first.name, first.prompt]).toEqual(["Tutor", "Explain slowly."]);
    const ids = [first.id];
    for (const name of ["B", "C", "D"]) ids.push((await createSystemPrompt({ name, prompt: name })).id);
    // All four carry the same second: the ids decide, on every read.
    await db.command("dashboard", "execute", {
      db: "sqlite:zorvek.db",
      query: "UPDATE system_prompts SET created_at = '2026-01-01 10:00:00'",
      values: [],
    });
    const expected = [...ids].reverse();
    for (let i = 0; i < 3; i++) expect((await getAllSystemPrompts()).map((p) => p.id)).toEqual(expected);

    await expect(createSystemPrompt({ name: " ", prompt: "x" })).rejects.toThrow("System prompt name cannot be empty");
    await expect(createSystemPrompt({ name: "n", prompt: "\n" })).rejects.toThrow("System prompt text cannot be empty");
    await expect(updateSystemPrompt(first.id, {})).rejects.toThrow("No fields to update");
    await expect(updateSystemPrompt(9999, { name: "New" })).rejects.toThrow("System prompt not found after update");
    expect((await updateSystemPrompt(first.id, { prompt: " Go on. " })).prompt).toBe("Go on.");
    await deleteSystemPrompt(first.id);
    await expect(deleteSystemPrompt(first.id)).rejects.toThrow("System prompt not found");
  });
});
