import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { AudioRecorder } from "./audio-recorder";
import { formatElapsed } from "./elapsed";

vi.mock("@/app/context/app-context", () => ({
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

// A media recorder that hands out one 10-byte slice per 100 ms while recording, and its last
// slice (7 bytes) only after stop() is called, a moment later, followed by "stop".
class FakeRecorder extends EventTarget {
  static instances: FakeRecorder[] = [];
  static isTypeSupported = (type: string) => type === "audio/webm";
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  private timer?: ReturnType<typeof setInterval>;
  constructor(_stream: MediaStream, options: { mimeType: string }) {
    super();
    this.mimeType = options.mimeType;
    FakeRecorder.instances.push(this);
  }
  private slice(size: number) {
    const event = new Event("dataavailable") as Event & { data: Blob };
    event.data = new Blob([new Uint8Array(size)]);
    this.dispatchEvent(event);
  }
  start(ms: number) {
    this.state = "recording";
    this.timer = setInterval(() => this.slice(10), ms);
  }
  stop() {
    clearInterval(this.timer);
    this.state = "inactive";
    setTimeout(() => {
      this.slice(7);
      this.slice(0);
      this.dispatchEvent(new Event("stop"));
    }, 5);
  }
}

const onTranscriptionComplete = vi.fn();
const onCancel = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  FakeRecorder.instances = [];
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  openResult = Promise.resolve({ stream, fellBack: false });
  transcribe.mockReset().mockResolvedValue("Hello there");
  onTranscriptionComplete.mockReset();
  onCancel.mockReset();
  track.stop.mockReset();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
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

  it("records in WebM slices, counts the time and sends the whole take with its last slice", async () => {
    await showRecorder();
    expect(FakeRecorder.instances[0].mimeType).toBe("audio/webm");
    await act(async () => vi.advanceTimersByTime(65_000));
    expect(elapsedText()).toBe("1:05 / 3:00");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Send to AI" })));
    await act(async () => vi.advanceTimersByTime(10));
    const [take] = transcribe.mock.calls[0] as [Blob];
    expect(take.type).toBe("audio/webm");
    expect(take.size).toBe(650 * 10 + 7);
    expect(onTranscriptionComplete).toHaveBeenCalledWith("Hello there");
    expect(track.stop).toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("sends by itself after three minutes", async () => {
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(179_999));
    expect(transcribe).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(10));
    expect(transcribe).toHaveBeenCalledTimes(1);
    expect((transcribe.mock.calls[0][0] as Blob).size).toBe(1800 * 10 + 7);
  });

  it("discards the take on stop", async () => {
    await showRecorder();
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Stop recording" })));
    await act(async () => vi.advanceTimersByTime(10));
    expect(onCancel).toHaveBeenCalledTimes(1);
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
