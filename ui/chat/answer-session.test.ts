import { describe, expect, it, vi } from "vitest";
import type { AIRequestOptions } from "@/ai/request-engine";
import type { CurlProvider } from "@/settings/provider-types";
import { AnswerSession, type AnswerEvents, type AnswerTexts, type ProviderSettings, type Question } from "./answer-session";
import { ChatThread, createExchangeQueue, type ConversationStore } from "./exchange-queue";
import type { Message } from "./records";

const BAR_TEXTS: AnswerTexts = {
  noProvider: "Choose an AI provider under Dev Space → AI Providers.",
  unknownProvider: "Invalid provider selected",
  failed: "An error occurred",
  textRejections: false,
};
const ASSISTANT_TEXTS: AnswerTexts = {
  noProvider: "No AI provider selected.",
  unknownProvider: "AI provider config not found.",
  failed: "Failed to get AI response",
  textRejections: true,
};

const PROVIDER: CurlProvider = { id: "ai", curl: "curl https://example.test" };
const CHOSEN: ProviderSettings = { hosted: false, selected: { provider: "ai", variables: {} }, providers: [PROVIDER] };

/** A provider's stream fed by the test. It ignores the abort, as a provider that keeps sending would. */
interface Fed {
  options: AIRequestOptions;
  push(piece: string): void;
  end(): void;
  fail(error: unknown): void;
}

function fakeStreams() {
  const streams: Fed[] = [];
  const stream = (options: AIRequestOptions): AsyncIterator<string> => {
    const queue: ({ piece: string } | { end: true } | { error: unknown })[] = [];
    let wake: (() => void) | null = null;
    const add = (item: (typeof queue)[number]) => (queue.push(item), wake?.());
    streams.push({ options, push: (piece) => add({ piece }), end: () => add({ end: true }), fail: (error) => add({ error }) });
    return (async function* () {
      for (;;) {
        while (queue.length === 0) await new Promise<void>((resolve) => (wake = resolve));
        const item = queue.shift()!;
        if ("end" in item) return;
        if ("error" in item) throw item.error;
        yield item.piece;
      }
    })();
  };
  return { streams, stream };
}

/** A conversation store in memory: what each conversation holds, in the order it was saved. */
function memoryStore() {
  const saved = new Map<string, Message[]>();
  const store: ConversationStore = {
    async append(target, messages) {
      saved.set(target.id, [...(saved.get(target.id) ?? []), ...messages]);
      return "appended";
    },
    read: async () => null,
  };
  const contents = (id: string | null) => (id === null ? [] : (saved.get(id) ?? []).map((m) => m.content));
  return { store, saved, contents };
}

function session(settings: ProviderSettings = CHOSEN, texts: AnswerTexts = BAR_TEXTS) {
  const { streams, stream } = fakeStreams();
  const memory = memoryStore();
  const queue = createExchangeQueue(memory.store);
  const answers = new AnswerSession({ settings: () => settings, texts, queue, stream });
  return { answers, streams, queue, ...memory };
}

/** Every event a question reports, in order. */
function recorder() {
  const seen: string[] = [];
  const events: Required<AnswerEvents> = {
    refused: (text) => seen.push(`refused:${text}`),
    sent: () => seen.push("sent"),
    piece: (piece, answer) => seen.push(`piece:${piece}|${answer}`),
    failed: (text) => seen.push(`failed:${text}`),
    answered: (answer) => seen.push(`answered:${answer}`),
    saved: (id) => seen.push(`saved:${id}`),
    gone: (error) => seen.push(`gone:${error.id}`),
    saveFailed: () => seen.push("saveFailed"),
  };
  return { seen, events };
}

const ask = (text: string, thread?: ChatThread, more: Partial<Question> = {}): Question => ({
  text,
  history: [],
  thread: thread ? () => thread : undefined,
  ...more,
});

describe("an answer session", () => {
  it("lets the newest question win: the first is aborted, its later pieces are dropped and only the second is saved", async () => {
    const { answers, streams, queue, contents } = session();
    const thread = new ChatThread();
    const first = recorder();
    const second = recorder();

    const firstOutcome = answers.ask(ask("first", thread), first.events);
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    streams[0].push("Fi");
    await vi.waitFor(() => expect(first.seen).toContain("piece:Fi|Fi"));

    const secondOutcome = answers.ask(ask("second", thread), second.events);
    expect(streams[0].options.signal?.aborted).toBe(true);
    streams[0].push("rst answer");
    streams[0].end();
    expect(await firstOutcome).toBe("dropped");

    await vi.waitFor(() => expect(streams).toHaveLength(2));
    streams[1].push("Second ");
    streams[1].push("answer");
    streams[1].end();
    expect(await secondOutcome).toBe("answered");
    await queue.idle();

    expect(first.seen).toEqual(["sent", "piece:Fi|Fi"]);
    expect(second.seen).toEqual(["sent", "piece:Second |Second ", "piece:answer|Second answer", "answered:Second answer", `saved:${thread.id}`]);
    expect(contents(thread.id)).toEqual(["second", "Second answer"]);
    expect(answers.busy).toBe(false);
  });

  it("stops the answer under way on cancel: nothing more is reported or saved", async () => {
    const { answers, streams, queue, saved } = session();
    const { seen, events } = recorder();
    const outcome = answers.ask(ask("question", new ChatThread()), events);
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    expect(answers.busy).toBe(true);

    answers.cancel();
    expect(answers.busy).toBe(false);
    expect(streams[0].options.signal?.aborted).toBe(true);
    streams[0].push("late");
    streams[0].end();
    expect(await outcome).toBe("dropped");
    await queue.idle();
    expect(seen).toEqual(["sent"]);
    expect(saved.size).toBe(0);
  });

  it.each([
    ["the bar, no provider chosen", BAR_TEXTS, { ...CHOSEN, selected: { provider: "", variables: {} } }, BAR_TEXTS.noProvider],
    ["the bar, a provider that is gone", BAR_TEXTS, { ...CHOSEN, providers: [] }, BAR_TEXTS.unknownProvider],
    ["the assistant, no provider chosen", ASSISTANT_TEXTS, { ...CHOSEN, selected: { provider: "", variables: {} } }, ASSISTANT_TEXTS.noProvider],
    ["the assistant, a provider that is gone", ASSISTANT_TEXTS, { ...CHOSEN, providers: [] }, ASSISTANT_TEXTS.unknownProvider],
  ])("refuses a question with no provider to ask, in the engine's words (%s)", async (_, texts, settings, expected) => {
    const { answers, streams } = session(settings, texts);
    const { seen, events } = recorder();
    expect(await answers.ask(ask("question"), events)).toBe("refused");
    expect(seen).toEqual([`refused:${expected}`]);
    expect(streams).toHaveLength(0);
    expect(answers.busy).toBe(false);
  });

  it("sends to the chosen provider, or to the hosted service with none, with the question's prompt, images and history", async () => {
    const { answers, streams } = session();
    void answers.ask(ask("q", undefined, { systemPrompt: "be brief", images: ["img"], history: Promise.resolve([{ role: "user", content: "before" }]) }));
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options).toMatchObject({
      provider: PROVIDER,
      selectedProvider: CHOSEN.selected,
      systemPrompt: "be brief",
      imagesBase64: ["img"],
      history: [{ role: "user", content: "before" }],
      userMessage: "q",
    });

    const hosted = session({ hosted: true, selected: { provider: "", variables: {} }, providers: [] });
    void hosted.answers.ask(ask("q"));
    await vi.waitFor(() => expect(hosted.streams).toHaveLength(1));
    expect(hosted.streams[0].options.provider).toBeUndefined();
  });

  it("sends what its preparation adds, and fails in the engine's words when the preparation fails", async () => {
    const { answers, streams } = session();
    const prepare = vi.fn(async (provider: CurlProvider | undefined) => ({ systemPrompt: `with screen for ${provider?.id}`, images: ["a", "screen"] }));
    void answers.ask(ask("q", undefined, { systemPrompt: "base", images: ["a"], prepare }));
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options).toMatchObject({ systemPrompt: "with screen for ai", imagesBase64: ["a", "screen"] });

    const { seen, events } = recorder();
    const failing = ask("q", undefined, { prepare: () => Promise.reject(new Error("Couldn’t capture the screen.")) });
    expect(await answers.ask(failing, events)).toBe("failed");
    expect(seen).toEqual(["failed:Couldn’t capture the screen."]);
    expect(streams).toHaveLength(1);
  });

  it.each([
    ["an error with a message", BAR_TEXTS, new Error("Provider said no"), "Provider said no"],
    ["an error without one", BAR_TEXTS, new Error(""), "An error occurred"],
    ["a plain-text rejection, where those are not shown", BAR_TEXTS, "denied", "An error occurred"],
    ["a plain-text rejection, where those are shown", ASSISTANT_TEXTS, "denied", "denied"],
    ["anything else", ASSISTANT_TEXTS, 42, "Failed to get AI response"],
  ])("reports a failed stream in the engine's words (%s), and saves nothing", async (_, texts, error, expected) => {
    const { answers, streams, queue, saved } = session(CHOSEN, texts);
    const { seen, events } = recorder();
    const outcome = answers.ask(ask("q", new ChatThread()), events);
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    streams[0].push("partial");
    streams[0].fail(error);
    expect(await outcome).toBe("failed");
    await queue.idle();
    expect(seen).toEqual(["sent", "piece:partial|partial", `failed:${expected}`]);
    expect(saved.size).toBe(0);
    expect(answers.busy).toBe(false);
  });

  it("keeps an answer cut short as far as it came when the question says so", async () => {
    const { answers, streams, queue, contents } = session(CHOSEN, ASSISTANT_TEXTS);
    const thread = new ChatThread();
    const { seen, events } = recorder();
    const outcome = answers.ask(ask("q", thread, { keepPartial: true }), events);
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    streams[0].push("half an answer");
    streams[0].fail(new Error("connection lost"));
    expect(await outcome).toBe("failed");
    await queue.idle();
    expect(seen).toEqual(["sent", "piece:half an answer|half an answer", "failed:connection lost", "answered:half an answer", `saved:${thread.id}`]);
    expect(contents(thread.id)).toEqual(["q", "half an answer"]);
  });

  it("saves the exchange into the conversation it was asked in, even after the engine moved to another", async () => {
    const { answers, streams, queue, contents } = session();
    const asked = new ChatThread();
    let open = asked;
    // The engine gives the conversation the question was asked in, not the one open when it is answered.
    const outcome = answers.ask({ text: "q", history: [], thread: () => asked });
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    open = new ChatThread();
    streams[0].push("answer");
    streams[0].end();
    expect(await outcome).toBe("answered");
    await queue.idle();
    expect(contents(asked.id)).toEqual(["q", "answer"]);
    expect(open.id).toBeNull();
  });

  it("does not save an empty answer, though it reports it", async () => {
    const { answers, streams, queue, saved } = session();
    const { seen, events } = recorder();
    const outcome = answers.ask(ask("q", new ChatThread()), events);
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    streams[0].end();
    expect(await outcome).toBe("answered");
    await queue.idle();
    expect(seen).toEqual(["sent", "answered:"]);
    expect(saved.size).toBe(0);
  });

  it("reports a conversation deleted before the save apart from a save that failed", async () => {
    const goneStore: ConversationStore = { append: async () => "gone", read: async () => null };
    const brokenStore: ConversationStore = { append: () => Promise.reject(new Error("disk full")), read: async () => null };
    for (const [store, expected] of [
      [goneStore, "gone:conv_1"],
      [brokenStore, "saveFailed"],
    ] as const) {
      const { streams, stream } = fakeStreams();
      const queue = createExchangeQueue(store);
      const answers = new AnswerSession({ settings: () => CHOSEN, texts: BAR_TEXTS, queue, stream });
      const { seen, events } = recorder();
      const outcome = answers.ask(ask("q", new ChatThread("conv_1")), events);
      await vi.waitFor(() => expect(streams).toHaveLength(1));
      streams[0].push("a");
      streams[0].end();
      await outcome;
      await queue.idle();
      expect(seen.at(-1)).toBe(expected);
    }
  });
});
