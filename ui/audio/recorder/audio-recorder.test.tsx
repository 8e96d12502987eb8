import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { AudioRecorder } from "./audio-recorder";
import { formatElapsed } from "./elapsed";

vi.mock("@/settings/app-context", () => ({
  useApp: () => ({
    selectedSttProvider: { provider: "stt", variables: {} },
    allSttProviders: [{ id: "stt", curl: "curl https://x -F file={{AUDIO}}" }],
    selectedAudioDevices: { input: { id: "alsa_input.usb", name: "USB Mic" }, output: { id: "", name: "" } },
  }),
}));
vi.mock("./audio-visualizer", () => ({ AudioVisualizer: () => null }));

const track = { stop: vi.fn(), enabled: true };
const stream = { getTracks: () => [track] } as unknown as MediaStream;
let openResult: Promise<{ stream: MediaStream; fellBack: boolean }>;
vi.mock("../microphone", async (original) => ({
  ...(await original<typeof import("../microphone")>()),
  openMicrophone: () => openResult,
}));

const transcribe = vi.fn();
vi.mock("../transcribe", () => ({ transcribe: (...args: unknown[]) => transcribe(...args) }));

// The take: three seconds of samples at 16 kHz once finished; its audio runs from its start,
// less what `audioLate` says.
const take = { finish: vi.fn(), discard: vi.fn(), elapsed: vi.fn() };
let audioLate = 0;
vi.mock("./pcm-take", async (original) => ({
  ...(await original<typeof import("./pcm-take")>()),
  recordPcm: () => {
    const started = Date.now();
    take.elapsed.mockImplementation(() => Math.max(0, Date.now() - started - audioLate));
    return take;
  },
}));

const onTranscriptionComplete = vi.fn();
const onCancel = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  take.finish.mockReset().mockResolvedValue(new Float32Array(48000));
  take.discard.mockReset();
  audioLate = 0;
  openResult = Promise.resolve({ stream, fellBack: false });
  transcribe.mockReset().mockResolvedValue("Hello there");
  onTranscriptionComplete.mockReset();
  onCancel.mockReset();
  track.stop.mockReset();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function showRecorder() {
  render(<AudioRecorder onTranscriptionComplete={onTranscriptionComplete} onCancel={onCancel} />);
  await act(async () => undefined);
}

const elapsedText = () => screen.getByLabelText("Elapsed time").textContent;

describe("the recorder", () => {
  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [65_000, "1:05"],
    [179_999, "2:59"],
    [180_000, "3:00"],
  ])("shows %i ms as %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it("counts the time and sends the whole take as a 16 kHz WAV", async () => {
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(65_000));
    expect(elapsedText()).toBe("1:05 / 3:00");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Send to AI" })));
    await act(async () => vi.advanceTimersByTime(10));
    const [sent] = transcribe.mock.calls[0] as [Blob];
    expect(sent.type).toBe("audio/wav");
    expect(sent.size).toBe(44 + 2 * 48000);
    expect(take.discard).not.toHaveBeenCalled();
    expect(onTranscriptionComplete).toHaveBeenCalledWith("Hello there");
    expect(track.stop).toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("shows the take's own length, which starts when its audio does", async () => {
    audioLate = 1500;
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(4000));
    expect(elapsedText()).toBe("0:02 / 3:00");
  });

  it("sends by itself after three minutes", async () => {
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(179_999));
    expect(transcribe).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(10));
    expect(take.finish).toHaveBeenCalledTimes(1);
    expect(transcribe).toHaveBeenCalledTimes(1);
  });

  it("discards the take on stop", async () => {
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Stop recording" })));
    await act(async () => vi.advanceTimersByTime(10));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(take.discard).toHaveBeenCalled();
    expect(transcribe).not.toHaveBeenCalled();
  });

  it("shows a failed transcription instead of closing", async () => {
    transcribe.mockRejectedValue(new Error("HTTP 500: upstream"));
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(500));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Send to AI" })));
    await act(async () => vi.advanceTimersByTime(10));
    expect(screen.getByRole("alert").textContent).toBe("Transcription failed: HTTP 500: upstream");
    expect(onTranscriptionComplete).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith("Transcription failed:", expect.any(Error));
  });

  it("cancels when the microphone cannot be opened", async () => {
    openResult = Promise.reject(new DOMException("denied", "NotAllowedError"));
    await showRecorder();
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith("Failed to start recording:", expect.anything());
  });

  it("names the fallback microphone", async () => {
    openResult = Promise.resolve({ stream, fellBack: true });
    await showRecorder();
    expect(screen.getByText('"USB Mic" is not available here; using the default microphone.')).toBeTruthy();
  });
});
