import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LATE_AUDIO_MS, joinTake, recordPcm, resample } from "./pcm-take";

describe("the recorder's take", () => {
  const buffers = [Float32Array.of(1, 2, 3), Float32Array.of(4, 5, 6), Float32Array.of(7, 8, 9)];
  it.each([
    [9, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [7, [1, 2, 3, 4, 5, 6, 7]],
    [3, [1, 2, 3]],
    [12, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [0, []],
  ])("keeps the first %i samples", (samples, expected) => {
    expect([...joinTake(buffers, samples)]).toEqual(expected);
  });

  it("resamples 48 kHz to 16 kHz keeping the duration, and leaves an equal rate alone", () => {
    const second = new Float32Array(48000).map((_, i) => Math.sin((2 * Math.PI * 440 * i) / 48000));
    const down = resample(second, 48000, 16000);
    expect(down.length).toBe(16000);
    for (const i of [0, 1234, 15999]) expect(down[i]).toBeCloseTo(Math.sin((2 * Math.PI * 440 * i) / 16000), 5);
    expect(resample(second, 16000, 16000)).toBe(second);
    expect(resample(Float32Array.of(0, 1), 44100, 16000).length).toBe(1);
  });
});

// A Web Audio graph at 48 kHz whose clock and audio thread the test moves by hand.
class FakeAudioContext {
  static last: FakeAudioContext;
  sampleRate = 48000;
  currentTime = 0;
  destination = {};
  closed = false;
  audioWorklet = { addModule: vi.fn(() => Promise.resolve()) };
  node: FakeWorkletNode | null = null;
  constructor() {
    FakeAudioContext.last = this;
  }
  createMediaStreamSource() {
    return { connect: vi.fn(), disconnect: vi.fn() };
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  /** The page takes in a chunk the capture worklet posted: `length` frames of `value` from `frame`. */
  receive(frame: number, length: number, value: number) {
    this.node?.port.onmessage?.({ data: { frame, samples: new Float32Array(length).fill(value) } } as MessageEvent);
  }
}

class FakeWorkletNode {
  port = { onmessage: null as null | ((event: MessageEvent) => void) };
  connect = vi.fn();
  disconnect = vi.fn();
  constructor(
    context: FakeAudioContext,
    readonly name: string,
  ) {
    context.node = this;
  }
}

describe("recording the take", () => {
  beforeEach(() => {
    vi.stubGlobal("AudioContext", FakeAudioContext);
    vi.stubGlobal("AudioWorkletNode", FakeWorkletNode);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("waits for the audio up to the press, then cuts and resamples it", async () => {
    const take = await recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    expect(ctx.audioWorklet.addModule).toHaveBeenCalledTimes(1);
    expect(ctx.node?.name).toBe("pcm-capture");
    ctx.receive(0, 1024, 0.1);
    ctx.receive(1024, 1024, 0.2);
    // Pressed 452 frames into the third chunk, which the audio thread has not posted yet.
    ctx.currentTime = 2500 / 48000;
    let samples: Float32Array | null = null;
    void take.finish().then((s) => (samples = s));
    await Promise.resolve();
    expect(samples).toBeNull();
    expect(ctx.closed).toBe(false);
    ctx.receive(2048, 1024, 0.3);
    await vi.waitFor(() => expect(samples).not.toBeNull());
    expect(samples!.length).toBe(Math.round(2500 / 3));
    expect(samples![samples!.length - 1]).toBeCloseTo(0.3);
    expect(ctx.closed).toBe(true);
  });

  it("ends at the press however late the page's thread takes the audio in", async () => {
    const take = await recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    // A busy page: three seconds pass before it takes in the first chunk, then all come at once.
    ctx.currentTime = 3;
    for (let frame = 0; frame < 3 * 48000; frame += 1024) ctx.receive(frame, 1024, 0.5);
    expect(take.elapsed()).toBe(3000);
    const samples = await take.finish();
    expect(samples.length).toBe(3 * 16000);
    expect(samples[samples.length - 1]).toBeCloseTo(0.5);
  });

  it("counts the take from the first frame the worklet saw", async () => {
    const take = await recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    expect(take.elapsed()).toBe(0);
    // The audio clock ran half a second before the worklet's first chunk.
    for (let frame = 24000; frame < 2.5 * 48000; frame += 1000) ctx.receive(frame, 1000, 0.25);
    ctx.currentTime = 2.5;
    expect(take.elapsed()).toBe(2000);
    expect((await take.finish()).length).toBe(2 * 16000);
  });

  it("ends with what came when the audio stops coming", async () => {
    vi.useFakeTimers();
    const take = await recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    ctx.receive(0, 4800, 0.5);
    ctx.currentTime = 1;
    const finished = take.finish();
    await vi.advanceTimersByTimeAsync(LATE_AUDIO_MS);
    expect((await finished).length).toBe(1600);
    expect(ctx.closed).toBe(true);
  });

  it("fails, leaving nothing open, when the worklet cannot be loaded", async () => {
    const refused = new DOMException("refused", "AbortError");
    class RefusingContext extends FakeAudioContext {
      audioWorklet = { addModule: vi.fn(() => Promise.reject(refused)) };
    }
    vi.stubGlobal("AudioContext", RefusingContext);
    await expect(recordPcm({} as MediaStream)).rejects.toBe(refused);
    expect(FakeAudioContext.last.closed).toBe(true);
  });

  it("drops everything on discard", async () => {
    const take = await recordPcm({} as MediaStream);
    FakeAudioContext.last.receive(0, 1024, 0.5);
    take.discard();
    expect(FakeAudioContext.last.closed).toBe(true);
    expect(FakeAudioContext.last.node?.port.onmessage).toBeNull();
  });
});
