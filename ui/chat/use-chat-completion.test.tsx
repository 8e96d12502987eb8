// The conversation page's engine against the real SQL plug-in, with answer streams the test feeds.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { useState, type ChangeEvent, type ClipboardEvent } from "react";
import { AppProvider } from "@/settings/app-context";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import type { AIRequestOptions } from "@/ai/request-engine";
import { fedAnswerStream, type FedStream } from "@/tests/fed-answer-stream";
import { APP_NATIVE_COMMANDS } from "@/tests/app-native";
import { deliverEvent } from "@/shell/bridge";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { stampExchange, type Conversation } from "./records";
import { deleteConversation, getConversationById, resetDatabaseHandle } from "./storage";
import { saveConversation } from "@/tests/conversation-seed";
import { useChatCompletion, type ChatCompletionResult } from "./use-chat-completion";
import { appendExchange } from "./exchange-store";
import { CONVERSATION_CHANGED_EVENT } from "./conversation-changes";
import { NO_PROVIDER_ERROR } from "./use-completion";

const catalogue: ProviderCatalogue = {
  aiProviders: [{ id: "vision", curl: 'curl https://x -d \'{"img":"{{IMAGE}}","q":"{{TEXT}}"}\'' }],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

const streams: FedStream[] = [];
vi.mock("@/settings/hosted", async (original) => ({
  ...(await original<typeof import("@/settings/hosted")>()),
  shouldUseDrobelAPI: () => false,
}));
vi.mock("@/ai/request-engine", async (original) => ({
  ...(await original<typeof import("@/ai/request-engine")>()),
  fetchAIResponse: (options: AIRequestOptions) => fedAnswerStream(options, streams),
}));

let db: RealDatabase;
let engine: ChatCompletionResult;
let shown: Conversation | null;

function Page({ id, initial }: { id: string; initial: Conversation | null }) {
  const [conversation, setConversation] = useState<Conversation | null>(initial);
  shown = conversation;
  engine = useChatCompletion(id, conversation, setConversation);
  return null;
}

async function open(id: string, provider = "vision") {
  if (provider) localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider, variables: {} }));
  const initial = await getConversationById(id);
  render(
    <AppProvider catalogue={catalogue}>
      <Page id={id} initial={initial} />
    </AppProvider>,
  );
}

/** Sends a question; unless it is refused, waits until its request has gone out. */
async function ask(question: string, { refused = false } = {}) {
  const before = streams.length;
  act(() => engine.setInput(question));
  await act(async () => void engine.submit());
  if (!refused) await waitFor(() => expect(streams).toHaveLength(before + 1));
}

async function finish(stream: FedStream, ...pieces: string[]) {
  await act(async () => {
    for (const p of pieces) stream.push(p);
    stream.end();
  });
}

const contents = (c: Conversation | null) => c?.messages.map((m) => m.content);

describe.skipIf(!SQL_SERVER)("useChatCompletion", () => {
  beforeEach(async () => {
    streams.length = 0;
    localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase("dashboard", APP_NATIVE_COMMANDS);
    await saveConversation({ id: "conv_1_a", title: "Sums", createdAt: 1000, updatedAt: 1000, messages: stampExchange("2+2?", "4", 1000) });
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.restoreAllMocks();
  });

  it("shows the question at once, streams the answer into the page and saves the exchange", async () => {
    localStorage.setItem("system_prompt", "Be brief.");
    await open("conv_1_a");
    await ask("And 3+3?");
    expect(contents(shown)).toEqual(["2+2?", "4", "And 3+3?"]);
    expect(engine.input).toBe("");
    expect(streams[0].options).toMatchObject({
      userMessage: "And 3+3?",
      systemPrompt: "Be brief.",
      history: [
        { role: "user", content: "2+2?" },
        { role: "assistant", content: "4" },
      ],
    });
    await act(async () => streams[0].push("It is "));
    expect(contents(shown)).toEqual(["2+2?", "4", "And 3+3?", "It is "]);
    await finish(streams[0], "6.");
    await waitFor(async () => expect(contents(await getConversationById("conv_1_a"))).toEqual(["2+2?", "4", "And 3+3?", "It is 6."]));
    const stored = await getConversationById("conv_1_a");
    expect(stored?.title).toBe("Sums");
    await waitFor(() => expect(shown).toEqual(stored));
    expect(engine.isLoading).toBe(false);
  });

  it("a question sent right after an answer keeps both exchanges, in order", async () => {
    await open("conv_1_a");
    await ask("q1");
    await finish(streams[0], "a1");
    await ask("q2");
    expect(streams[1].options.history?.map((h) => h.content)).toEqual(["2+2?", "4", "q1", "a1"]);
    await finish(streams[1], "a2");
    await waitFor(async () => expect(contents(await getConversationById("conv_1_a"))).toEqual(["2+2?", "4", "q1", "a1", "q2", "a2"]));
    await waitFor(() => expect(contents(shown)).toEqual(["2+2?", "4", "q1", "a1", "q2", "a2"]));
  });

  it("shows an exchange added from another window, and sends the next question with it", async () => {
    await open("conv_1_a");
    // The bar continues the same conversation; it tells every window once the exchange is stored.
    await appendExchange({ id: "conv_1_a", title: "Sums", createdAt: 2000, updatedAt: 2000 }, stampExchange("from the bar", "bar answer", 2000), false);
    act(() => deliverEvent(CONVERSATION_CHANGED_EVENT, { id: "conv_1_a" }));
    await waitFor(() => expect(contents(shown)).toEqual(["2+2?", "4", "from the bar", "bar answer"]));
    // Another exchange from the bar whose announcement has not arrived yet.
    await appendExchange({ id: "conv_1_a", title: "Sums", createdAt: 3000, updatedAt: 3000 }, stampExchange("again the bar", "again", 3000), false);
    await ask("And the page?");
    expect(streams[0].options.history?.map((h) => h.content)).toEqual(["2+2?", "4", "from the bar", "bar answer", "again the bar", "again"]);
    await finish(streams[0], "Here.");
    await waitFor(() => expect(contents(shown)).toEqual(["2+2?", "4", "from the bar", "bar answer", "again the bar", "again", "And the page?", "Here."]));
  });

  it("a conversation deleted while its answer streams stays deleted", async () => {
    await open("conv_1_a");
    await ask("q1");
    await act(async () => streams[0].push("partial"));
    await deleteConversation("conv_1_a");
    await finish(streams[0], " answer");
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith("Conversation conv_1_a was deleted; the answer is not saved"));
    expect(await getConversationById("conv_1_a")).toBeNull();
  });

  it("a page whose id is not stored creates the conversation with the question as its title", async () => {
    await open("conv_9_new");
    expect(shown).toBeNull();
    await ask("  Plan a trip  ");
    await finish(streams[0], "Sure.");
    await waitFor(async () => expect((await getConversationById("conv_9_new"))?.title).toBe("Plan a trip"));
    expect(contents(await getConversationById("conv_9_new"))).toEqual(["  Plan a trip  ", "Sure."]);
  });

  it("a newer question drops the older answer's pieces and saves only its own exchange", async () => {
    await open("conv_1_a");
    await ask("first");
    await act(async () => streams[0].push("old "));
    await ask("second");
    await act(async () => streams[0].push("late piece"));
    expect(contents(shown)).toEqual(["2+2?", "4", "second"]);
    await finish(streams[1], "new");
    await waitFor(async () => expect(contents(await getConversationById("conv_1_a"))).toEqual(["2+2?", "4", "second", "new"]));
  });

  it("the cancel of the area capture its own start replaces does not end that start", async () => {
    await db.stop();
    // The native side cancels the open capture first, and says so, before it answers.
    db = await startRealDatabase("dashboard", {
      ...APP_NATIVE_COMMANDS,
      start_screen_capture: () => {
        deliverEvent("capture-closed", null);
        return null;
      },
    });
    localStorage.setItem("screenshot_config", JSON.stringify({ mode: "manual", autoPrompt: "", enabled: false }));
    await open("conv_2_b");
    await act(async () => void (await engine.captureScreenshot()));
    expect(engine.isScreenshotLoading).toBe(true);
    await act(async () => deliverEvent("captured-selection", "QVJFQQ=="));
    await waitFor(() => expect(engine.attachedFiles.map((f) => f.base64)).toEqual(["QVJFQQ=="]));
    expect(engine.isScreenshotLoading).toBe(false);
  });

  it("without a provider it says which to choose and sends nothing", async () => {
    await open("conv_1_a", "");
    await ask("hello", { refused: true });
    expect(engine.error).toBe(NO_PROVIDER_ERROR);
    expect(streams).toHaveLength(0);
    expect(contents(shown)).toEqual(["2+2?", "4"]);
  });

  it.each([
    ["the file picker", 2, 10, 6],
    ["a paste", 5, 3, 6],
    ["the file picker, full", 6, 2, 6],
  ])("images from %s fill the draft up to six (%i attached, %i offered)", async (how, attached, offered, total) => {
    await open("conv_1_a");
    const png = (i: number) => new File([new Uint8Array([137, 80, 78, 71, i])], `p${i}.png`, { type: "image/png" });
    for (let i = 0; i < attached; i++) await act(() => engine.handleScreenshotSubmit("QUJD"));
    expect(engine.attachedFiles).toHaveLength(attached);
    const files = Array.from({ length: offered }, (_, i) => png(i));
    await act(async () => {
      if (how.startsWith("a paste")) {
        const items = files.map((f) => ({ type: f.type, getAsFile: () => f }));
        engine.handlePaste({ clipboardData: { items }, preventDefault() {} } as unknown as ClipboardEvent<HTMLTextAreaElement>);
      } else {
        const target = { files, value: "x" };
        engine.handleFileSelect({ target } as unknown as ChangeEvent<HTMLInputElement>);
        expect(target.value).toBe("");
      }
    });
    await waitFor(() => expect(engine.attachedFiles).toHaveLength(total));
    expect(new Set(engine.attachedFiles.map((f) => f.id)).size).toBe(total);
  });
});
