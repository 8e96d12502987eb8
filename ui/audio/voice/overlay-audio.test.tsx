import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { SetStateAction } from "react";
import type { CompletionState } from "@/chat/completion-state";
import { NO_SOUND_SERVER_MIC_TEXT } from "../sound-server";
import { NO_PROVIDER_TEXT, OverlayAudio, PROVIDER_NOT_FOUND_TEXT } from "./overlay-audio";

// The detector stands in: each test speaks through the callback it was given, and sets how far
// the detector got.
let speak: (samples: Float32Array) => void = () => undefined;
let reportNoServer: () => void = () => undefined;
let detectorChoice: { id: string; name: string } | null = null;
let detectorState = { starting: false, listening: true };
vi.mock("./use-voice-detector", () => ({
  useVoiceDetector: (choice: { id: string; name: string }, onSpeechEnd: (s: Float32Array) => void, onNoSoundServer: () => void) => {
    detectorChoice = choice;
    speak = onSpeechEnd;
    reportNoServer = onNoSoundServer;
    return { ...detectorState, userSpeaking: false, fellBack: false, start: vi.fn(), pause: vi.fn() };
  },
}));

let app: Record<string, unknown>;
vi.mock("@/settings/app-context", () => ({ useApp: () => app }));

let hosted = false;
vi.mock("@/settings/hosted", () => ({ shouldUseDrobelAPI: () => hosted }));

const transcribe = vi.fn();
vi.mock("../transcribe", () => ({ transcribe: (...args: unknown[]) => transcribe(...args) }));

let state: CompletionState;
const setState = (change: SetStateAction<CompletionState>) => {
  state = typeof change === "function" ? change(state) : change;
};
const submit = vi.fn();
const setEnableVAD = vi.fn();
const setMicOpen = vi.fn();

function show(enableVAD: boolean, micOpen = false) {
  render(<OverlayAudio micOpen={micOpen} setMicOpen={setMicOpen} enableVAD={enableVAD} setEnableVAD={setEnableVAD} submit={submit} setState={setState} />);
}

// The speech provider chosen: what the page rendered and what is stored (an utterance reads the
// store, since the dashboard stores a key at every key typed and this page renders it later).
function choose(selection: { provider: string; variables: Record<string, string> }, rendered = selection) {
  app = { ...app, selectedSttProvider: rendered };
  localStorage.setItem("curl_selected_stt_provider", JSON.stringify(selection));
}

beforeEach(() => {
  hosted = false;
  localStorage.clear();
  detectorChoice = null;
  detectorState = { starting: false, listening: true };
  state = { error: null } as CompletionState;
  app = {
    selectedSttProvider: { provider: "stt", variables: {} },
    allSttProviders: [{ id: "stt", curl: "curl https://x -F file={{AUDIO}}" }],
    drobelApiEnabled: false,
    selectedAudioDevices: { input: { id: "alsa_input.usb", name: "USB Mic" }, output: { id: "", name: "" } },
  };
  choose({ provider: "stt", variables: {} });
  transcribe.mockReset();
  submit.mockReset();
  setEnableVAD.mockReset();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the bar's microphone", () => {
  it("shows the hint and listens to nothing without a speech provider", () => {
    choose({ provider: "", variables: {} });
    show(true, true);
    expect(detectorChoice).toBeNull();
    expect(screen.getByText("Speech Provider Configuration Required")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Microphone" }));
    expect(setEnableVAD).toHaveBeenCalledWith(false);
  });

  it.each([
    ["takes down the missing sound server", NO_SOUND_SERVER_MIC_TEXT, null],
    ["keeps another error", "HTTP 401: denied", "HTTP 401: denied"],
  ])("once listening %s", (_, before, after) => {
    state = { error: before } as CompletionState;
    show(true);
    expect(state.error).toBe(after);
  });

  it("listens on the chosen microphone once voice input is on", () => {
    show(true);
    expect(detectorChoice).toEqual({ id: "alsa_input.usb", name: "USB Mic" });
    expect(screen.getByRole("button", { name: "Stop microphone" }).textContent).toBe("Mic on");
  });

  it("shows that the microphone is starting until it listens, under its own name", () => {
    detectorState = { starting: true, listening: false };
    show(true);
    const button = screen.getByRole("button", { name: "Start microphone" });
    expect(button.textContent).toBe("Starting mic...");
    expect(button.querySelector(".animate-spin")).not.toBeNull();
  });

  it("says there is no sound server and turns voice input off, so the next click tries again", () => {
    show(true);
    act(() => reportNoServer());
    expect(state.error).toBe(NO_SOUND_SERVER_MIC_TEXT);
    expect(setEnableVAD).toHaveBeenCalledWith(false);
  });

  it.each([
    ["sends a transcript as the question", () => transcribe.mockResolvedValue("What time is it?"), ["What time is it?"], null],
    ["sends nothing for an empty transcript", () => transcribe.mockResolvedValue(""), null, null],
    ["shows a failed transcription", () => transcribe.mockRejectedValue(new Error("HTTP 401: denied")), null, "HTTP 401: denied"],
    ["shows a failure without a message", () => transcribe.mockRejectedValue(new Error("")), null, "Transcription failed"],
  ])("%s", async (_, script, submitted, error) => {
    script();
    show(true);
    await act(async () => speak(new Float32Array(16000)));
    const [audio] = transcribe.mock.calls[0] as [Blob];
    expect([audio.type, audio.size]).toEqual(["audio/wav", 32044]);
    if (submitted) expect(submit).toHaveBeenCalledWith(...submitted);
    else expect(submit).not.toHaveBeenCalled();
    expect(state.error).toBe(error);
  });

  it.each([
    ["no provider", { provider: "", variables: {} }, NO_PROVIDER_TEXT],
    ["an unknown provider", { provider: "gone", variables: {} }, PROVIDER_NOT_FOUND_TEXT],
  ])("reports %s at the utterance", async (_, selection, error) => {
    // The hosted switch shows the control; an utterance then finds the switch off again.
    app = { ...app, drobelApiEnabled: true };
    choose(selection);
    show(true);
    await act(async () => speak(new Float32Array(10)));
    expect(transcribe).not.toHaveBeenCalled();
    expect(state.error).toBe(error);
  });

  it("transcribes with the key the dashboard stored a moment ago, before this page renders it", async () => {
    choose({ provider: "stt", variables: { api_key: "typed key" } }, { provider: "stt", variables: { api_key: "old key" } });
    transcribe.mockResolvedValue("hello");
    show(true);
    await act(async () => speak(new Float32Array(10)));
    expect(transcribe.mock.calls[0][2]).toEqual({ provider: "stt", variables: { api_key: "typed key" } });
  });
});
