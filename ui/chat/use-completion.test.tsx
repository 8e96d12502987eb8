import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { deliverEvent } from "@/shell/bridge";
import { shortcutCallbackSlots } from "@/shell/shortcut-events";
import { AppProvider } from "@/settings/app-context";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import type { AIRequestOptions } from "@/ai/request-engine";
import { stampExchange, type Conversation, type Message } from "./records";
import { CONVERSATION_CHANGED_EVENT } from "./conversation-changes";
import { AUTOMATIC_SCREEN_CONTEXT, OVERLAY_CONTEXT } from "./overlay-prompts";
import {
  CAPTURE_FAILED_ERROR,
  CONVERSATION_DELETED_EVENT,
  CONVERSATION_SELECTED_KEY,
  NO_IMAGE_MODEL_ERROR,
  NO_PROVIDER_ERROR,
  NO_ROOM_FOR_SCREENSHOT_ERROR,
  useCompletion,
  type CompletionResult,
} from "./use-completion";

const VISION = { id: "vision", curl: 'curl https://x -d \'{"img":"{{IMAGE}}","q":"{{TEXT}}"}\'' };
const TEXT_ONLY = { id: "text", curl: 'curl https://x -d \'{"q":"{{TEXT}}"}\'' };
const catalogue: ProviderCatalogue = {
  aiProviders: [VISION, TEXT_ONLY],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

// Each request the engine makes is an answer stream the test feeds piece by piece.
interface Stream {
  options: AIRequestOptions;
  push(piece: string): void;
  end(): void;
}
const streams: Stream[] = [];
vi.mock("@/settings/hosted", async (original) => ({
  ...(await original<typeof import("@/settings/hosted")>()),
  shouldUseDrobelAPI: () => false,
}));
vi.mock("@/ai/request-engine", async (original) => ({
  ...(await original<typeof import("@/ai/request-engine")>()),
  fetchAIResponse: (options: AIRequestOptions) => {
    const pieces: (string | null)[] = [];
    let wake: (() => void) | null = null;
    const stream: Stream = {
      options,
      push: (piece) => (pieces.push(piece), wake?.()),
      end: () => (pieces.push(null), wake?.()),
    };
    streams.push(stream);
    return (async function* () {
      for (;;) {
        while (pieces.length === 0) await new Promise<void>((resolve) => (wake = resolve));
        const piece = pieces.shift()!;
        if (piece === null) return;
        yield piece;
      }
    })();
  },
}));

const stored = new Map<string, Conversation>();
const saves: Conversation[] = [];
// While set, saves wait for it: the database is still busy with an earlier exchange.
let saveGate: Promise<void> | null = null;
// Reads of these conversations wait for their promise.
const slowReads = new Map<string, Promise<void>>();
vi.mock("./storage", () => ({
  getConversationById: async (id: string) => {
    await slowReads.get(id);
    return stored.get(id) ?? null;
  },
}));
// Each save adds its exchange to the stored conversation; `saves` records the result.
vi.mock("./exchange-store", () => ({
  appendExchange: async (target: Conversation, messages: Message[], mayCreate: boolean) => {
    if (saveGate) await saveGate;
    const row = stored.get(target.id);
    if (!row && !mayCreate) return "gone";
    const next = row ? { ...row, updatedAt: target.updatedAt, messages: [...row.messages, ...messages] } : { ...target, messages: [...messages] };
    saves.push(structuredClone(next));
    stored.set(target.id, structuredClone(next));
    return row ? "appended" : "created";
  },
  readStoredConversation: async (id: string) => {
    await slowReads.get(id);
    return stored.get(id) ?? null;
  },
}));

let engine: CompletionResult;
let onFocus: (() => void) | undefined;
function Probe() {
  engine = useCompletion(onFocus);
  return null;
}

let bridge: FakeBridge;
function setUp(preferences: Record<string, string> = {}, capture: () => unknown = () => "U0NSRUVO") {
  localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "vision", variables: {} }));
  for (const [key, value] of Object.entries(preferences)) localStorage.setItem(key, value);
  bridge = installAppNative({ capture_to_base64: capture, start_screen_capture: () => null });
  render(
    <AppProvider catalogue={catalogue}>
      <Probe />
    </AppProvider>,
  );
}

async function answer(stream: Stream, ...pieces: string[]) {
  await act(async () => {
    for (const piece of pieces) stream.push(piece);
    stream.end();
  });
}

beforeEach(() => {
  onFocus = undefined;
  saveGate = null;
  slowReads.clear();
  streams.length = 0;
  saves.length = 0;
  stored.clear();
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

describe("useCompletion", () => {
  it("streams an answer, saves the exchange, then continues the same conversation", async () => {
    setUp({ system_prompt: "Be brief." });
    act(() => engine.setInput("What is 2+2?"));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options).toMatchObject({
      userMessage: "What is 2+2?",
      systemPrompt: `Be brief.\n\n${OVERLAY_CONTEXT}`,
      history: [],
      imagesBase64: [],
    });
    await act(async () => streams[0].push("The answer "));
    expect(engine.response).toBe("The answer ");
    expect(engine.isLoading).toBe(true);
    await answer(streams[0], "is 4.");
    await waitFor(() => expect(saves).toHaveLength(1));

    const [user, assistant] = saves[0].messages;
    expect(saves[0]).toMatchObject({ title: "What is 2+2?", updatedAt: user.timestamp, createdAt: user.timestamp });
    expect(saves[0].id).toMatch(/^conv_\d+_/);
    expect([user.role, user.content, assistant.role, assistant.content]).toEqual(["user", "What is 2+2?", "assistant", "The answer is 4."]);
    expect(assistant.timestamp).toBe(user.timestamp + 1);
    await waitFor(() => expect(engine.input).toBe(""));
    expect(engine.currentConversationId).toBe(saves[0].id);

    act(() => engine.setInput("And 3+3?"));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(2));
    expect(streams[1].options.history).toEqual([
      { role: "user", content: "What is 2+2?" },
      { role: "assistant", content: "The answer is 4." },
    ]);
    await answer(streams[1], "6");
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(saves[1]).toMatchObject({ id: saves[0].id, title: "What is 2+2?", createdAt: saves[0].createdAt });
    expect(saves[1].messages.map((m) => m.content)).toEqual(["What is 2+2?", "The answer is 4.", "And 3+3?", "6"]);
  });

  it("a question sent while another streams stops the first answer; only the second is saved", async () => {
    setUp();
    act(() => void engine.submit("first"));
    await waitFor(() => expect(streams).toHaveLength(1));
    await act(async () => streams[0].push("one "));
    act(() => void engine.submit("second"));
    await waitFor(() => expect(streams).toHaveLength(2));
    await act(async () => streams[0].push("LATE"));
    await answer(streams[0], "MORE");
    await answer(streams[1], "two");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(engine.response).toBe("two");
    expect(saves[0].messages.map((m) => m.content)).toEqual(["second", "two"]);
  });

  it("an empty answer saves nothing and keeps the draft", async () => {
    setUp();
    act(() => engine.setInput("Hello?"));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(1));
    await answer(streams[0]);
    await waitFor(() => expect(engine.isLoading).toBe(false));
    expect(saves).toEqual([]);
    expect(engine.input).toBe("Hello?");
  });

  it("adds the screen as the last image to a typed question, never to a transcript", async () => {
    setUp({ screen_context_on_send: "true" });
    act(() => engine.setState((s) => ({ ...s, attachedFiles: [{ id: "1", name: "a.png", type: "image/png", base64: "QQ==", size: 1 }] })));
    act(() => engine.setInput("What is on my screen?"));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options.imagesBase64).toEqual(["QQ==", "U0NSRUVO"]);
    expect(streams[0].options.systemPrompt?.endsWith(`\n\n${AUTOMATIC_SCREEN_CONTEXT}`)).toBe(true);
    await answer(streams[0], "A terminal.");
    await waitFor(() => expect(saves).toHaveLength(1));

    act(() => void engine.submit("spoken question"));
    await waitFor(() => expect(streams).toHaveLength(2));
    expect(streams[1].options.imagesBase64).toEqual([]);
    expect(bridge.calls.filter((c) => c.cmd === "capture_to_base64")).toHaveLength(1);
  });

  it.each([
    ["no provider chosen", { curl_selected_ai_provider: JSON.stringify({ provider: "", variables: {} }) }, 0, () => "X", NO_PROVIDER_ERROR],
    ["a model without images", { curl_selected_ai_provider: JSON.stringify({ provider: "text", variables: {} }) }, 0, () => "X", NO_IMAGE_MODEL_ERROR],
    ["six images attached", {}, 6, () => "X", NO_ROOM_FOR_SCREENSHOT_ERROR],
    ["a rejected capture", {}, 0, () => Promise.reject("no display"), CAPTURE_FAILED_ERROR],
    ["an empty capture", {}, 0, () => "", CAPTURE_FAILED_ERROR],
  ])("with screen context, %s stops the question with its message", async (_what, preferences, images, capture, text) => {
    setUp({ screen_context_on_send: "true", ...preferences }, capture);
    const files = Array.from({ length: images }, (_, i) => ({ id: String(i), name: "a", type: "image/png", base64: "QQ==", size: 1 }));
    act(() => engine.setState((s) => ({ ...s, attachedFiles: files, input: "Question" })));
    await act(() => engine.submit());
    expect(engine.error).toBe(text);
    expect(engine.isLoading).toBe(false);
    expect(engine.input).toBe("Question");
    expect(streams).toEqual([]);
  });

  it("opens a conversation chosen in the dashboard and shows its last answer", async () => {
    setUp();
    const conversation: Conversation = {
      id: "conv_1_a",
      title: "Sums",
      createdAt: 1,
      updatedAt: 2,
      messages: [
        { id: "msg_1_user_a", role: "user", content: "2+2?", timestamp: 1 },
        { id: "msg_2_assistant_a", role: "assistant", content: "4", timestamp: 2 },
      ],
    };
    stored.set(conversation.id, conversation);
    const select = (value: string) =>
      act(async () => void window.dispatchEvent(new StorageEvent("storage", { key: CONVERSATION_SELECTED_KEY, newValue: value })));

    await select("{not json");
    expect(console.error).toHaveBeenCalledWith("Failed to parse conversation selection:", expect.any(SyntaxError));
    await select(JSON.stringify({ id: "conv_unknown", timestamp: 1 }));
    expect(engine.currentConversationId).toBeNull();

    await select(JSON.stringify({ id: "conv_1_a", timestamp: 5 }));
    await waitFor(() => expect(engine.currentConversationId).toBe("conv_1_a"));
    expect(engine.conversationHistory).toEqual(conversation.messages);
    expect(engine.response).toBe("4");
    expect(engine.isPopoverOpen).toBe(true);
  });

  it("continues a conversation as stored now: exchanges added from the conversation page are shown and sent", async () => {
    setUp();
    const messages = (...pairs: [string, string, number][]) => pairs.flatMap(([q, a, t]) => stampExchange(q, a, t));
    const opened: Conversation = { id: "conv_1_a", title: "Sums", createdAt: 1, updatedAt: 2, messages: messages(["2+2?", "4", 1]) };
    stored.set(opened.id, opened);
    act(() => engine.loadConversation(opened));
    // The page adds an exchange and announces it: the bar's copy follows.
    stored.set(opened.id, { ...opened, messages: messages(["2+2?", "4", 1], ["from the page", "page answer", 10]) });
    act(() => deliverEvent(CONVERSATION_CHANGED_EVENT, { id: "conv_1_a" }));
    await waitFor(() => expect(engine.conversationHistory.map((m) => m.content)).toEqual(["2+2?", "4", "from the page", "page answer"]));
    // Another one whose announcement has not come yet: the question is still sent with it.
    stored.set(opened.id, { ...opened, messages: messages(["2+2?", "4", 1], ["from the page", "page answer", 10], ["again", "again answer", 20]) });
    act(() => void engine.submit("And the bar?"));
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options.history?.map((m) => m.content)).toEqual(["2+2?", "4", "from the page", "page answer", "again", "again answer"]);
    await answer(streams[0], "Here.");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].messages.map((m) => m.content)).toEqual(["2+2?", "4", "from the page", "page answer", "again", "again answer", "And the bar?", "Here."]);
  });

  it("an answer still streaming when another conversation is opened is saved where it was asked, never shown in the other", async () => {
    setUp();
    act(() => void engine.submit("first question"));
    await waitFor(() => expect(streams).toHaveLength(1));
    await act(async () => streams[0].push("first "));
    const other: Conversation = {
      id: "conv_other",
      title: "Other",
      createdAt: 1,
      updatedAt: 2,
      messages: [
        { id: "msg_1_user_o", role: "user", content: "other q", timestamp: 1 },
        { id: "msg_2_assistant_o", role: "assistant", content: "other a", timestamp: 2 },
      ],
    };
    act(() => engine.loadConversation(other));
    await answer(streams[0], "answer");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].id).not.toBe("conv_other");
    expect(saves[0].messages.map((m) => m.content)).toEqual(["first question", "first answer"]);
    expect(engine).toMatchObject({ currentConversationId: "conv_other", response: "other a", question: "other q", isLoading: false });
    expect(engine.conversationHistory).toEqual(other.messages);
  });

  it.each([
    ["a new conversation", null],
    ["a continued conversation", "conv_old"],
  ])("a question sent the moment an answer ends joins %s after it, with that exchange as history", async (_what, continued) => {
    setUp();
    if (continued) {
      const old: Conversation = {
        id: continued,
        title: "Old",
        createdAt: 1,
        updatedAt: 2,
        messages: [
          { id: "msg_1_user_x", role: "user", content: "old q", timestamp: 1 },
          { id: "msg_2_assistant_x", role: "assistant", content: "old a", timestamp: 2 },
        ],
      };
      stored.set(old.id, old);
      act(() => engine.loadConversation(old));
    }
    let open!: () => void;
    saveGate = new Promise((resolve) => (open = resolve));
    const image = { id: "7", name: "a.png", type: "image/png", base64: "QQ==", size: 1 };
    act(() => engine.setState((s) => ({ ...s, input: "q1", attachedFiles: [image] })));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(1));
    await answer(streams[0], "a1");
    // The first exchange is still being saved; its draft and attachment are gone already.
    expect(engine).toMatchObject({ isLoading: false, input: "", attachedFiles: [], question: "q1", response: "a1" });
    act(() => void engine.submit("q2"));
    await waitFor(() => expect(streams).toHaveLength(2));
    const before = continued ? ["old q", "old a"] : [];
    expect(streams[1].options.history?.map((m) => m.content)).toEqual([...before, "q1", "a1"]);
    await answer(streams[1], "a2");
    open();
    await waitFor(() => expect(saves).toHaveLength(2));
    const ids = new Set(saves.map((c) => c.id));
    expect(ids.size).toBe(1);
    if (continued) expect(ids.has(continued)).toBe(true);
    const [id] = ids;
    expect(stored.size).toBe(1);
    expect(stored.get(id)!.messages.map((m) => m.content)).toEqual([...before, "q1", "a1", "q2", "a2"]);
    await waitFor(() => expect(engine.conversationHistory).toHaveLength(before.length + 4));
    expect(engine.currentConversationId).toBe(id);
  });

  it("a finished request clears only its own draft and attachments", async () => {
    setUp();
    const sent = { id: "1", name: "a.png", type: "image/png", base64: "QQ==", size: 1 };
    act(() => engine.setState((s) => ({ ...s, input: "q1", attachedFiles: [sent] })));
    act(() => void engine.submit());
    await waitFor(() => expect(streams).toHaveLength(1));
    // Attached while the answer streams (a screenshot), and a new draft typed meanwhile.
    const later = { id: "2", name: "b.png", type: "image/png", base64: "Qg==", size: 1 };
    act(() => engine.setState((s) => ({ ...s, input: "next question", attachedFiles: [...s.attachedFiles, later] })));
    await answer(streams[0], "a1");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(engine.input).toBe("next question");
    expect(engine.attachedFiles).toEqual([later]);
  });

  it("the question shown is the one the shown answer belongs to, also after a cancel", async () => {
    setUp();
    act(() => void engine.submit("first"));
    await waitFor(() => expect(streams).toHaveLength(1));
    await answer(streams[0], "one");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(engine.question).toBe("first");
    act(() => void engine.submit("second"));
    await waitFor(() => expect(streams).toHaveLength(2));
    expect(engine.question).toBe("second");
    await act(async () => streams[1].push("partial"));
    act(() => engine.cancel());
    expect(engine).toMatchObject({ question: "second", response: "partial", isLoading: false });
    act(() => engine.reset());
    expect(engine.question).toBe("");
  });

  it("the focus shortcut has the bar open its panel; the bar shown again by the toggle shortcut does not", async () => {
    onFocus = vi.fn();
    setUp();
    act(() => void shortcutCallbackSlots.focus?.({ shownAgain: true }));
    expect(onFocus).not.toHaveBeenCalled();
    act(() => void shortcutCallbackSlots.focus?.({ shownAgain: false }));
    expect(onFocus).toHaveBeenCalledTimes(1);
  });

  it("the screenshot shortcut attaches the screen, or asks about it at once with the automatic prompt", async () => {
    setUp({ screenshot_config: JSON.stringify({ mode: "manual", autoPrompt: "Describe", enabled: true }) });
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    expect(engine.attachedFiles).toEqual([
      { id: expect.stringMatching(/^\d+$/), name: expect.stringMatching(/^screenshot_\d+\.png$/), type: "image/png", base64: "U0NSRUVO", size: 8 },
    ]);
    expect(streams).toEqual([]);
    cleanup();
    bridge.restore();

    setUp({ screenshot_config: JSON.stringify({ mode: "auto", autoPrompt: "Describe this", enabled: true }) });
    act(() => void shortcutCallbackSlots.screenshot?.());
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options).toMatchObject({
      userMessage: "Describe this",
      imagesBase64: ["U0NSRUVO"],
      systemPrompt: expect.not.stringContaining("automatic snapshot"),
    });
    expect(engine.input).toBe("Describe this");
    await answer(streams[0], "A desktop.");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].messages.map((m) => m.content)).toEqual(["Describe this", "A desktop."]);
    await waitFor(() => expect(engine.input).toBe(""));
  });

  it("a capture uses the prompt and key the other window stored, before their storage notification comes", async () => {
    setUp({ screenshot_config: JSON.stringify({ mode: "auto", autoPrompt: "old prompt", enabled: true }) });
    localStorage.setItem("screenshot_config", JSON.stringify({ mode: "auto", autoPrompt: "typed prompt", enabled: true }));
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "vision", variables: { api_key: "typed key" } }));
    act(() => void shortcutCallbackSlots.screenshot?.());
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options).toMatchObject({ userMessage: "typed prompt", selectedProvider: { provider: "vision", variables: { api_key: "typed key" } } });
  });

  it("an area selection is taken once per capture, and a second press during it is ignored", async () => {
    setUp({ screenshot_config: JSON.stringify({ mode: "manual", autoPrompt: "", enabled: false }) });
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    expect(bridge.calls.filter((c) => c.cmd === "start_screen_capture")).toHaveLength(1);
    await act(async () => {
      deliverEvent("captured-selection", "QVJFQQ==");
      deliverEvent("captured-selection", "T1RIRVI=");
    });
    await waitFor(() => expect(engine.attachedFiles).toHaveLength(1));
    expect(engine.attachedFiles[0].base64).toBe("QVJFQQ==");

    // A selection closed without a result ends the capture: the next press starts a new one.
    await waitFor(async () => {
      await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
      expect(bridge.calls.filter((c) => c.cmd === "start_screen_capture")).toHaveLength(2);
    });
    await act(async () => deliverEvent("capture-closed", null));
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    expect(bridge.calls.filter((c) => c.cmd === "start_screen_capture")).toHaveLength(3);
  });

  it("the cancel of the capture a new one replaces does not end the new one", async () => {
    setUp({ screenshot_config: JSON.stringify({ mode: "manual", autoPrompt: "", enabled: false }) });
    // The native side cancels the open capture first, and says so, before it answers.
    bridge.handle("start_screen_capture", () => {
      deliverEvent("capture-closed", null);
      return null;
    });
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    await act(async () => void (await shortcutCallbackSlots.screenshot?.()));
    expect(bridge.calls.filter((c) => c.cmd === "start_screen_capture")).toHaveLength(1);
    await act(async () => deliverEvent("captured-selection", "QVJFQQ=="));
    await waitFor(() => expect(engine.attachedFiles.map((f) => f.base64)).toEqual(["QVJFQQ=="]));
  });

  it("of two quick selections in the dashboard the last one wins, whichever read finishes first", async () => {
    setUp();
    const make = (id: string): Conversation => ({
      id,
      title: id,
      createdAt: 1,
      updatedAt: 2,
      messages: [{ id: `msg_1_user_${id}`, role: "user", content: `q ${id}`, timestamp: 1 }],
    });
    stored.set("conv_a", make("conv_a"));
    stored.set("conv_b", make("conv_b"));
    let finishA!: () => void;
    slowReads.set("conv_a", new Promise((resolve) => (finishA = resolve)));
    const select = (id: string) =>
      act(
        async () => void window.dispatchEvent(new StorageEvent("storage", { key: CONVERSATION_SELECTED_KEY, newValue: JSON.stringify({ id, timestamp: 1 }) })),
      );
    await select("conv_a");
    await select("conv_b");
    await waitFor(() => expect(engine.currentConversationId).toBe("conv_b"));
    await act(async () => finishA());
    await act(async () => slowReads.get("conv_a"));
    expect(engine.currentConversationId).toBe("conv_b");
  });

  it("starts a new conversation when the one it continues is deleted elsewhere", async () => {
    setUp();
    const loaded: Conversation = { id: "conv_1_a", title: "T", createdAt: 1, updatedAt: 1, messages: [] };
    act(() => engine.loadConversation(loaded));
    await act(async () => deliverEvent(CONVERSATION_DELETED_EVENT, { id: "conv_other" }));
    expect(engine.currentConversationId).toBe("conv_1_a");
    await act(async () => deliverEvent(CONVERSATION_DELETED_EVENT, { id: "conv_1_a" }));
    expect(engine.currentConversationId).toBeNull();
  });

  it("pasted images fill the draft's attachments up to six, each with its own id", async () => {
    setUp();
    const four = Array.from({ length: 4 }, (_, i) => ({ id: `old${i}`, name: "a", type: "image/png", base64: "QQ==", size: 1 }));
    act(() => engine.setState((s) => ({ ...s, attachedFiles: four })));
    const image = (name: string) => new File([new Uint8Array([1, 2, 3])], name, { type: "image/png" });
    const items = ["a.png", "b.png", "c.png"].map((name) => ({ type: "image/png", getAsFile: () => image(name) }));
    const preventDefault = vi.fn();
    act(() => engine.handlePaste({ clipboardData: { items }, preventDefault } as never));
    await waitFor(() => expect(engine.attachedFiles).toHaveLength(6));
    expect(preventDefault).toHaveBeenCalled();
    const pasted = engine.attachedFiles.slice(4);
    expect(pasted.map((f) => [f.name, f.type, f.base64, f.size])).toEqual([
      ["a.png", "image/png", "AQID", 3],
      ["b.png", "image/png", "AQID", 3],
    ]);
    expect(new Set(engine.attachedFiles.map((f) => f.id)).size).toBe(6);

    // Two quick pastes into a draft with room for one image: the room is checked as each lands.
    act(() => engine.setState((s) => ({ ...s, attachedFiles: s.attachedFiles.slice(0, 5) })));
    act(() => {
      engine.handlePaste({ clipboardData: { items: items.slice(0, 1) }, preventDefault } as never);
      engine.handlePaste({ clipboardData: { items: items.slice(1, 2) }, preventDefault } as never);
    });
    await waitFor(() => expect(engine.attachedFiles).toHaveLength(6));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(engine.attachedFiles).toHaveLength(6);

    // A paste of text is left to the field.
    const textPaste = vi.fn();
    act(() => engine.handlePaste({ clipboardData: { items: [{ type: "text/plain", getAsFile: () => null }] }, preventDefault: textPaste } as never));
    expect(textPaste).not.toHaveBeenCalled();
  });
});
