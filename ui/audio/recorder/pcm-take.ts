// The recorder's take as plain samples: collected from the microphone through Web Audio, cut to
// the time the user recorded and brought to 16 kHz for upload as WAV. (The web view's media
// recorder on Linux writes neither WebM nor Ogg, and its MP4 slices do not join into a file that
// plays back, so the take is encoded here.)
export const UPLOAD_RATE = 16000;

/** Joins the collected buffers and keeps the first `samples` of them. */
export function joinTake(buffers: Float32Array[], samples: number): Float32Array {
  const total = Math.min(
    samples,
    buffers.reduce((n, b) => n + b.length, 0),
  );
  const take = new Float32Array(total);
  let at = 0;
  for (const b of buffers) {
    if (at >= total) break;
    const part = b.subarray(0, Math.min(b.length, total - at));
    take.set(part, at);
    at += part.length;
  }
  return take;
}

/** Linear resampling; the length becomes round(n × to / from). */
export function resample(samples: Float32Array, from: number, to: number): Float32Array {
  if (from === to) return samples;
  const length = Math.round((samples.length * to) / from);
  const out = new Float32Array(length);
  const step = from / to;
  for (let i = 0; i < length; i++) {
    const x = i * step;
    const j = Math.floor(x);
    const a = samples[j] ?? 0;
    const b = samples[j + 1] ?? a;
    out[i] = a + (b - a) * (x - j);
  }
  return out;
}

export interface PcmTake {
  /** How long the take is so far, in ms of the audio clock (0 until its audio arrives). */
  elapsed(): number;
  /** Stops at this moment: resolves once the audio up to it has arrived, with the samples at UPLOAD_RATE. */
  finish(): Promise<Float32Array>;
  /** Stops and drops everything. */
  discard(): void;
}

const BUFFER = 4096;

/**
 * Starts collecting the stream's first channel. Where the collected samples sit on the audio
 * clock is learnt from every buffer, not the first: a buffer's event runs on the page's thread,
 * late by however busy that thread is, so the earliest-looking one is the truest. (Timed from the
 * first event alone, a take on a busy machine lost up to a second of its end.)
 */
export function recordPcm(stream: MediaStream): PcmTake {
  const audio = new AudioContext();
  const source = audio.createMediaStreamSource(stream);
  // Two inputs, so the processor keeps the channels apart and the take is the first of them. With
  // one input it would mix them; the web view hands even a mono microphone over as two channels,
  // and on a busy machine they drift a few samples apart, so their mix heard a voice or a tone at a
  // fraction of its level, or not at all.
  const node = audio.createScriptProcessor(BUFFER, 2, 1);
  const rate = audio.sampleRate;
  const buffers: Float32Array[] = [];
  let collected = 0;
  // The audio clock's time of the first collected sample.
  let startedAt: number | null = null;
  let waiting: { until: number; resolve: () => void } | null = null;
  node.onaudioprocess = (event) => {
    const input = event.inputBuffer.getChannelData(0);
    buffers.push(new Float32Array(input));
    collected += input.length;
    const start = audio.currentTime - collected / rate;
    if (startedAt === null || start < startedAt) startedAt = start;
    if (waiting && collected >= waiting.until) waiting.resolve();
  };
  source.connect(node);
  // A script processor runs only while connected to the output; it writes silence there.
  node.connect(audio.destination);
  const stop = () => {
    node.onaudioprocess = null;
    source.disconnect();
    node.disconnect();
    void audio.close();
  };
  return {
    elapsed() {
      return startedAt === null ? 0 : Math.max(0, (audio.currentTime - startedAt) * 1000);
    },
    async finish() {
      const until = startedAt === null ? 0 : Math.round((audio.currentTime - startedAt) * rate);
      // The audio up to now is still on its way in the processor's buffer: wait for it.
      if (collected < until) await new Promise<void>((resolve) => (waiting = { until, resolve }));
      stop();
      return resample(joinTake(buffers, until), rate, UPLOAD_RATE);
    },
    discard: stop,
  };
}
