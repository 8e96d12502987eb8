import { afterEach, describe, expect, it, vi } from "vitest";
import { joinTake, recordPcm, resample } from "./pcm-take";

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

// A Web Audio graph whose clock and processor buffers the test moves by hand, at 48 kHz.
class FakeAudioContext {
  static last: FakeAudioContext;
  sampleRate = 48000;
  currentTime = 0;
  destination = {};
  closed = false;
  node = { onaudioprocess: null as null | ((e: unknown) => void), connect: vi.fn(), disconnect: vi.fn() };
  constructor() {
    FakeAudioContext.last = this;
  }
  createMediaStreamSource() {
    return { connect: vi.fn(), disconnect: vi.fn() };
  }
  createScriptProcessor() {
    return this.node;
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  /** The clock moves on by one buffer of 4096 samples, which the processor then hands over. */
  deliver(value: number) {
    this.currentTime += 4096 / 48000;
    const data = new Float32Array(4096).fill(value);
    this.node.onaudioprocess?.({ inputBuffer: { getChannelData: () => data } });
  }
}

describe("recording the take", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("waits for the audio up to the press, then cuts and resamples it", async () => {
    vi.stubGlobal("AudioContext", FakeAudioContext);
    const take = recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    ctx.deliver(0.1);
    ctx.deliver(0.2);
    // Pressed 2000 samples into the third buffer, which is still being filled.
    ctx.currentTime += 2000 / 48000;
    let samples: Float32Array | null = null;
    void take.finish().then((s) => (samples = s));
    await Promise.resolve();
    expect(samples).toBeNull();
    expect(ctx.closed).toBe(false);
    ctx.deliver(0.3);
    await vi.waitFor(() => expect(samples).not.toBeNull());
    // 4096 + 4096 + 2000 samples at 48 kHz are 3397 at 16 kHz; the last of them are the third buffer's.
    expect(samples!.length).toBe(Math.round((4096 * 2 + 2000) / 3));
    expect(samples![samples!.length - 1]).toBeCloseTo(0.3);
    expect(ctx.closed).toBe(true);
  });

  it("keeps the tail when the page's thread hands over the first buffers late", async () => {
    vi.stubGlobal("AudioContext", FakeAudioContext);
    const take = recordPcm({} as MediaStream);
    const ctx = FakeAudioContext.last;
    // The first buffer's event runs half a second after the buffer was full; the ones queued
    // behind it run at once, and later ones on time again.
    const handOver = (buffer: number, value: number, late: number) => {
      ctx.currentTime = Math.max(ctx.currentTime, (buffer * 4096) / 48000 + late);
      ctx.node.onaudioprocess?.({ inputBuffer: { getChannelData: () => new Float32Array(4096).fill(value) } });
    };
    handOver(1, 0.1, 0.5);
    for (let buffer = 2; buffer <= 41; buffer++) handOver(buffer, 0.2, 0);
    // Pressed once 41 buffers have been rendered: all of them are the take, and it says so.
    expect(ctx.currentTime).toBeCloseTo((41 * 4096) / 48000);
    expect(take.elapsed()).toBeCloseTo((41 * 4096) / 48);
    const samples = await take.finish();
    expect(samples.length).toBe(Math.round((41 * 4096) / 3));
    expect(samples[samples.length - 1]).toBeCloseTo(0.2);
  });

  it("is empty, and says 0 ms, until its audio arrives", async () => {
    vi.stubGlobal("AudioContext", FakeAudioContext);
    const take = recordPcm({} as MediaStream);
    FakeAudioContext.last.currentTime = 0.3;
    expect(take.elapsed()).toBe(0);
    expect((await take.finish()).length).toBe(0);
  });

  it("drops everything on discard", () => {
    vi.stubGlobal("AudioContext", FakeAudioContext);
    const take = recordPcm({} as MediaStream);
    FakeAudioContext.last.deliver(0.5);
    take.discard();
    expect(FakeAudioContext.last.closed).toBe(true);
    expect(FakeAudioContext.last.node.onaudioprocess).toBeNull();
  });
});
