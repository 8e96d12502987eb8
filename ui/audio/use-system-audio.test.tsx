import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { installAppNative } from "@/tests/app-native";
import { deliverEvent } from "@/shell/bridge";
import type { FakeBridge } from "@/shell/fake-bridge";
import { AppProvider } from "@/settings/app-context";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import type { AIRequestOptions } from "@/ai/request-engine";
import type { STTRequestOptions } from "@/ai/stt";
import type { Conversation, Message } from "@/chat/records";
import { shortcutCallbackSlots } from "@/shell/shortcut-events";
import { STT_TIMEOUT_ERROR, STT_TIMEOUT_MS, useSystemAudio, type SystemAudioResult } from "./use-system-audio";
import { DEFAULT_VAD_CONFIG } from "./vad-config";

const catalogue: ProviderCatalogue = {
  aiProviders: [{ id: "ai", curl: 'curl https://x -d \'{"q":"{{TEXT}}"}\'' }],
  sttProviders: [{ id: "stt", curl: "curl https://x -F file=@{{AUDIO}}" }],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

let hosted = false;
interface Stream {
  options: AIRequestOptions;
  push(piece: string): void;
  end(): void;
}
const streams: Stream[] = [];
vi.mock("@/settings/hosted", async (original) => ({
  ...(await original<typeof import("@/settings/hosted")>()),
  shouldUseDrobelAPI: () => hosted,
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

// Transcriptions answer from a queue of results: a text, an Error, or a promise left pending.
const transcripts: (string | Error | Promise<string>)[] = [];
const uploads: Blob[] = [];
const sttRequests: STTRequestOptions[] = [];
vi.mock("@/ai/stt", async (original) => ({
  ...(await original<typeof import("@/ai/stt")>()),
  blobToBase64: async () => "UklGRg==",
  fetchSTT: async (options: STTRequestOptions) => {
    uploads.push(options.audio!);
    sttRequests.push(options);
    const next = transcripts.shift() ?? "";
    if (next instanceof Error) throw next;
    return next;
  },
}));

// Each save adds its messages to the stored conversation; `saves` records the conversation after it.
const stored = new Map<string, Conversation>();
const saves: Conversation[] = [];
let saveGate: Promise<void> | null = null;
vi.mock("@/chat/exchange-store", () => ({
  appendExchange: async (target: Conversation, messages: Message[], mayCreate: boolean) => {
    if (saveGate) await saveGate;
    const row = stored.get(target.id);
    if (!row && !mayCreate) return "gone";
    const next = row ? { ...row, messages: [...row.messages, ...messages] } : { ...target, messages: [...messages] };
    stored.set(target.id, structuredClone(next));
    saves.push(structuredClone(next));
    return row ? "appended" : "created";
  },
  readStoredConversation: async (id: string) => structuredClone(stored.get(id) ?? null),
}));

let audio: SystemAudioResult;
function Probe() {
  audio = useSystemAudio();
  return null;
}

let bridge: FakeBridge;
let access = true;
// Whether the native side holds a running capture.
let nativeCapture = false;
function setUp(preferences: Record<string, string> = {}, extra: Parameters<typeof installAppNative>[0] = {}) {
  localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "ai", variables: {} }));
  localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: "stt", variables: {} }));
  for (const [key, value] of Object.entries(preferences)) localStorage.setItem(key, value);
  bridge = installAppNative({
    check_system_audio_access: () => access,
    get_capture_status: () => nativeCapture,
    start_system_audio_capture: () => {
      nativeCapture = true;
      return null;
    },
    stop_system_audio_capture: () => {
      nativeCapture = false;
      return null;
    },
    manual_stop_continuous: () => null,
    update_vad_config: () => null,
    transcribe_audio: (args) =>
      args.audioBase64 === "UklGRg==" ? { success: false, error: "quota exceeded" } : { success: true, transcription: "wrong audio" },
    ...extra,
  });
  return render(
    <AppProvider catalogue={catalogue}>
      <Probe />
    </AppProvider>,
  );
}

const audioCalls = () => bridge.calls.filter((c) => /system_audio|manual_stop|vad_config/.test(c.cmd)).map((c) => [c.cmd, c.args] as const);

const WAV_BASE64 = btoa("RIFF....WAVEfmt ");

async function utterance() {
  await act(async () => deliverEvent("speech-detected", WAV_BASE64));
}

async function finish(stream: Stream, ...pieces: string[]) {
  await act(async () => {
    for (const piece of pieces) stream.push(piece);
    stream.end();
  });
}

beforeEach(() => {
  streams.length = 0;
  transcripts.length = 0;
  uploads.length = 0;
  sttRequests.length = 0;
  saves.length = 0;
  stored.clear();
  saveGate = null;
  hosted = false;
  access = true;
  nativeCapture = false;
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("useSystemAudio", () => {
  it("answers two utterances in turn and keeps both exchanges in one saved conversation", async () => {
    setUp({ system_prompt: "Be brief.", selected_audio_devices: JSON.stringify({ input: { id: "", name: "" }, output: { id: "default", name: "D" } }) });
    await act(() => audio.startCapture());
    expect(audioCalls()).toEqual([
      ["check_system_audio_access", {}],
      ["start_system_audio_capture", { vadConfig: DEFAULT_VAD_CONFIG, deviceId: null }],
    ]);
    expect(audio).toMatchObject({ capturing: true, isPopoverOpen: true, isContinuousMode: false });
    const id = audio.conversation.id;
    expect(id).toMatch(/^sysaudio_conv_\d+_/);

    transcripts.push("What is the capital of France?");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(uploads[0].type).toBe("audio/wav");
    expect(uploads[0].size).toBe(atob(WAV_BASE64).length);
    expect(audio.lastTranscription).toBe("What is the capital of France?");
    expect(streams[0].options).toMatchObject({ userMessage: "What is the capital of France?", systemPrompt: "Be brief.", history: [] });
    await finish(streams[0], "Paris", ".");
    expect(audio.lastAIResponse).toBe("Paris.");
    await waitFor(() => expect(saves).toHaveLength(1));

    transcripts.push("And of Italy?");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(2));
    // The history is the conversation so far, oldest first.
    expect(streams[1].options.history).toEqual([
      { role: "user", content: "What is the capital of France?" },
      { role: "assistant", content: "Paris." },
    ]);
    await finish(streams[1], "Rome.");
    await waitFor(() => expect(saves).toHaveLength(2));
    const saved = saves[1];
    expect(saved.id).toBe(id);
    expect(saved.title).toBe("What is the capital of France?");
    expect(saved.messages.map((m) => m.content)).toEqual(["What is the capital of France?", "Paris.", "And of Italy?", "Rome."]);
    expect(saved.messages[1].timestamp).toBe(saved.messages[0].timestamp + 1);
  });

  it("waits in manual mode without force, and starts a take at once with force", async () => {
    setUp({ vad_config: JSON.stringify({ ...DEFAULT_VAD_CONFIG, enabled: false }) });
    await act(() => audio.startCapture());
    expect(audioCalls()).toEqual([["check_system_audio_access", {}]]);
    expect(audio).toMatchObject({ capturing: true, isContinuousMode: true, isRecordingInContinuousMode: false });

    await act(() => audio.startCapture(true));
    expect(
      audioCalls()
        .map(([cmd]) => cmd)
        .slice(1),
    ).toEqual(["check_system_audio_access", "start_system_audio_capture"]);
    await act(async () => deliverEvent("continuous-recording-start", 180));
    await act(async () => deliverEvent("recording-progress", 3));
    expect(audio).toMatchObject({ isRecordingInContinuousMode: true, recordingProgress: 3 });
    await act(() => audio.manualStopAndSend());
    expect(audio.isProcessing).toBe(true);
    expect(audioCalls().at(-1)).toEqual(["manual_stop_continuous", {}]);
  });

  it("says it captures only once the native capture has started, stopping first only one still running", async () => {
    let started!: () => void;
    setUp({}, { start_system_audio_capture: () => new Promise((resolve) => (started = () => resolve(null))) });
    let start!: Promise<void>;
    act(() => void (start = audio.startCapture()));
    await waitFor(() => expect(audioCalls().map(([cmd]) => cmd)).toEqual(["check_system_audio_access", "start_system_audio_capture"]));
    // Audio is not recorded yet: the record button must not say it is.
    expect(audio.capturing).toBe(false);
    await act(async () => {
      started();
      await start;
    });
    expect(audio.capturing).toBe(true);

    // A capture left running (the page was reloaded while it ran) is stopped before the next start.
    nativeCapture = true;
    bridge.handle("start_system_audio_capture", () => null);
    await act(() => audio.startCapture());
    expect(
      audioCalls()
        .map(([cmd]) => cmd)
        .slice(2),
    ).toEqual(["check_system_audio_access", "stop_system_audio_capture", "start_system_audio_capture"]);
  });

  it("asks for setup when access is missing, and reports start failures", async () => {
    access = false;
    setUp();
    await act(() => audio.startCapture());
    expect(audio).toMatchObject({ setupRequired: true, isPopoverOpen: true, capturing: false });
    expect(audioCalls()).toEqual([["check_system_audio_access", {}]]);

    access = true;
    bridge.handle("start_system_audio_capture", () => {
      throw "Failed to open the device";
    });
    await act(() => audio.startCapture(true));
    expect(audio).toMatchObject({ setupRequired: false, capturing: false, error: "Failed to open the device", isPopoverOpen: true });
  });

  it.each([
    ["a blank transcript", () => transcripts.push("   "), "Received empty transcription"],
    ["a provider failure", () => transcripts.push(new Error("HTTP 400: bad audio")), "HTTP 400: bad audio"],
    ["a reply without a transcript", () => transcripts.push("No transcription found"), "No transcription found"],
  ])("shows %s as an error and asks nothing", async (_, script, message) => {
    setUp();
    await act(() => audio.startCapture());
    script();
    await utterance();
    await waitFor(() => expect(audio.error).toBe(message));
    expect(streams).toHaveLength(0);
    expect(audio.isProcessing).toBe(false);
  });

  it("never answers a failed hosted transcription as if it were the user's words", async () => {
    hosted = true;
    setUp();
    await act(() => audio.startCapture());
    await utterance();
    await waitFor(() => expect(audio.error).toBe("quota exceeded"));
    expect(streams).toHaveLength(0);
    expect(audio.lastTranscription).toBe("");
  });

  it.each([
    ["no speech provider", { curl_selected_stt_provider: JSON.stringify({ provider: "", variables: {} }) }, "No speech provider selected."],
    ["an unknown speech provider", { curl_selected_stt_provider: JSON.stringify({ provider: "gone", variables: {} }) }, "Speech provider config not found."],
    ["no AI provider", { curl_selected_ai_provider: JSON.stringify({ provider: "", variables: {} }) }, "No AI provider selected."],
    ["an unknown AI provider", { curl_selected_ai_provider: JSON.stringify({ provider: "gone", variables: {} }) }, "AI provider config not found."],
  ])("reports %s", async (_, preferences, message) => {
    setUp();
    for (const [key, value] of Object.entries(preferences)) localStorage.setItem(key, value);
    cleanup();
    render(
      <AppProvider catalogue={catalogue}>
        <Probe />
      </AppProvider>,
    );
    await act(() => audio.startCapture());
    transcripts.push("hello");
    await utterance();
    await waitFor(() => expect(audio.error).toBe(message));
    expect(streams).toHaveLength(0);
  });

  it("transcribes with the key the dashboard stored a moment ago, before its storage notification comes", async () => {
    setUp();
    await act(() => audio.startCapture());
    localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: "stt", variables: { api_key: "typed key" } }));
    transcripts.push("hello");
    await utterance();
    await waitFor(() => expect(sttRequests).toHaveLength(1));
    expect(sttRequests[0].selectedProvider).toEqual({ provider: "stt", variables: { api_key: "typed key" } });
  });

  it("ignores utterances while not capturing", async () => {
    setUp();
    transcripts.push("stray");
    await utterance();
    expect(uploads).toHaveLength(0);
  });

  it("times out a transcription after 30 s and ignores its late result", async () => {
    setUp();
    await act(() => audio.startCapture());
    let late: (text: string) => void = () => undefined;
    transcripts.push(new Promise<string>((resolve) => (late = resolve)));
    vi.useFakeTimers();
    await utterance();
    expect(audio.isProcessing).toBe(true);
    await act(async () => vi.advanceTimersByTime(STT_TIMEOUT_MS));
    expect(audio).toMatchObject({ error: STT_TIMEOUT_ERROR, isProcessing: false, isPopoverOpen: true });
    await act(async () => late("too late"));
    expect(streams).toHaveLength(0);
  });

  it("drops a superseded answer: only the second of two quick utterances is kept", async () => {
    setUp();
    await act(() => audio.startCapture());
    transcripts.push("first", "second");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(1));
    await act(async () => streams[0].push("partial "));
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(2));
    await act(async () => streams[0].push("ignored"));
    expect(audio.lastAIResponse).toBe("");
    await finish(streams[1], "answer two");
    await finish(streams[0]);
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].messages.map((m) => m.content)).toEqual(["second", "answer two"]);
    expect(audio.isAIProcessing).toBe(false);
  });

  it("saves an exchange that arrives while an earlier save is still running", async () => {
    setUp();
    await act(() => audio.startCapture());
    let release: () => void = () => undefined;
    saveGate = new Promise<void>((resolve) => (release = resolve));
    transcripts.push("one", "two");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(1));
    await finish(streams[0], "A1");
    // The first save is now running and held; the second exchange is answered meanwhile.
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(2));
    expect(streams[1].options.history?.map((m) => m.content)).toEqual(["one", "A1"]);
    await finish(streams[1], "A2");
    saveGate = null;
    release();
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(saves[1].messages.map((m) => m.content)).toEqual(["one", "A1", "two", "A2"]);
  });

  it("sends the transcription again before a quick action when it is not the newest message", async () => {
    setUp();
    await act(() => audio.startCapture());
    transcripts.push("Tell me about Mars");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(1));
    await finish(streams[0], "Mars is red.");
    await act(() => {
      void audio.handleQuickActionClick("Recap");
    });
    await waitFor(() => expect(streams).toHaveLength(2));
    expect(streams[1].options.userMessage).toBe("Recap");
    expect(streams[1].options.history).toEqual([
      { role: "user", content: "Tell me about Mars" },
      { role: "assistant", content: "Mars is red." },
      { role: "user", content: "Tell me about Mars" },
    ]);
    await finish(streams[1], "Mars: red.");
    await waitFor(() =>
      expect(saves.at(-1)?.messages.map((m) => m.content)).toEqual(["Tell me about Mars", "Mars is red.", "Tell me about Mars", "Recap", "Mars: red."]),
    );
  });

  it("answers with the custom context when the system prompt is off, and stores both settings", async () => {
    setUp({ system_prompt: "Be brief." });
    act(() => audio.setUseSystemPrompt(false));
    act(() => audio.setContextContent("Translate to French."));
    expect(JSON.parse(localStorage.getItem("system_audio_context")!)).toEqual({ useSystemPrompt: false, contextContent: "Translate to French." });
    await act(() => audio.startCapture());
    transcripts.push("Good morning");
    await utterance();
    await waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].options.systemPrompt).toBe("Translate to French.");
  });

  it("keeps a new VAD setting stored and shown even when the native side refuses it", async () => {
    setUp({}, { update_vad_config: () => Promise.reject("invalid args") });
    const next = { ...DEFAULT_VAD_CONFIG, silence_chunks: 60 };
    await act(() => audio.updateVadConfiguration(next));
    expect(audio.vadConfig).toEqual(next);
    expect(JSON.parse(localStorage.getItem("vad_config")!)).toEqual(next);
    expect(console.error).toHaveBeenCalledWith("Failed to update VAD config:", "invalid args");
  });

  it("falls back to the defaults for stored values that do not parse", () => {
    setUp({ vad_config: "{oops", system_audio_quick_actions: "nope" });
    expect(audio.vadConfig).toEqual(DEFAULT_VAD_CONFIG);
    expect(audio.quickActions).toEqual(["What should I say?", "Follow-up questions", "Fact-check", "Recap"]);
    expect(console.error).toHaveBeenCalledWith("Failed to load VAD config:", expect.anything());
    expect(console.error).toHaveBeenCalledWith("Failed to load quick actions:", expect.anything());
    expect(JSON.parse(localStorage.getItem("system_audio_quick_actions")!)).toHaveLength(4);
  });

  it("edits the quick actions without duplicates", () => {
    setUp();
    act(() => audio.addQuickAction("Summarize"));
    act(() => audio.addQuickAction("Summarize"));
    act(() => audio.addQuickAction(""));
    act(() => audio.removeQuickAction("Recap"));
    expect(audio.quickActions).toEqual(["What should I say?", "Follow-up questions", "Fact-check", "Summarize"]);
    expect(JSON.parse(localStorage.getItem("system_audio_quick_actions")!)).toEqual(audio.quickActions);
  });

  it("toggles capture from the system-audio shortcut, and stops with everything cleared", async () => {
    setUp();
    await act(async () => void (await shortcutCallbackSlots.systemAudio?.()));
    expect(audio.capturing).toBe(true);
    await act(async () => void (await shortcutCallbackSlots.systemAudio?.()));
    expect(audio).toMatchObject({ capturing: false, isPopoverOpen: false, error: "" });
    expect(audioCalls().at(-1)).toEqual(["stop_system_audio_capture", {}]);
  });

  it("registers one speech listener for the whole capture, however the conversation grows", async () => {
    setUp();
    await act(() => audio.startCapture());
    for (const text of ["a", "b", "c"]) {
      transcripts.push(text);
      await utterance();
      await waitFor(() => expect(streams.length).toBeGreaterThan(0));
      await finish(streams.at(-1)!, text.toUpperCase());
    }
    expect(uploads).toHaveLength(3);
    expect(streams).toHaveLength(3);
  });

  it("shows a native encoding failure and ends the take", async () => {
    setUp();
    await act(async () => deliverEvent("continuous-recording-start", 180));
    await act(async () => deliverEvent("audio-encoding-error", "No audio recorded"));
    expect(audio).toMatchObject({ error: "Failed to process audio: No audio recorded", isRecordingInContinuousMode: false });
  });
});
