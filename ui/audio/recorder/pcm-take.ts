// The recorder's take as plain samples: collected from the microphone by an audio worklet, cut to
// the time the user recorded and brought to 16 kHz for upload as WAV. (The web view's media
// recorder on Linux writes neither WebM nor Ogg, and its MP4 slices do not join into a file that
// plays back, so the take is encoded here.)
import captureWorkletUrl from "./pcm-capture-worklet?worker&url";

export const UPLOAD_RATE = 16000;

/** Joins the collected buffers and keeps the first `samples` of them. */
export function joinTake(buffers: Float32Array[], samples: number): Float32Array {
  const total = Math.min(samples, buffers.reduce((n, b) => n + b.length, 0));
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
  /** How long the take is so far, in ms of the audio clock since its first frame (0 until then). */
  elapsed(): number;
  /** Stops at this moment: resolves once the audio up to it has arrived, with the samples at UPLOAD_RATE. */
  finish(): Promise<Float32Array>;
  /** Stops and drops everything. */
  discard(): void;
}

interface Chunk {
  /** The audio clock's frame of the chunk's first sample. */
  frame: number;
  samples: Float32Array;
}

/** How long a finished take waits for audio that the audio thread no longer delivers. */
export const LATE_AUDIO_MS = 2000;

/**
 * Starts collecting the stream's first channel on the audio thread. Every frame is placed by the
 * audio clock, so the take ends exactly at the press however late the page's thread takes the
 * audio in, and nothing is lost while that thread is busy.
 */
export async function recordPcm(stream: MediaStream): Promise<PcmTake> {
  const audio = new AudioContext();
  try {
    await audio.audioWorklet.addModule(captureWorkletUrl);
  } catch (error) {
    void audio.close();
    throw error;
  }
  const rate = audio.sampleRate;
  const source = audio.createMediaStreamSource(stream);
  const node = new AudioWorkletNode(audio, "pcm-capture", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
  const buffers: Float32Array[] = [];
  let firstFrame: number | null = null;
  let endFrame = 0;
  let waiting: { until: number; resolve: () => void } | null = null;
  node.port.onmessage = (event: MessageEvent<Chunk>) => {
    const { frame, samples } = event.data;
    firstFrame ??= frame;
    buffers.push(samples);
    endFrame = frame + samples.length;
    if (waiting && endFrame >= waiting.until) waiting.resolve();
  };
  source.connect(node);
  // The node writes silence to the output, which keeps it running.
  node.connect(audio.destination);
  const stop = () => {
    node.port.onmessage = null;
    source.disconnect();
    node.disconnect();
    void audio.close();
  };
  return {
    elapsed() {
      return firstFrame === null ? 0 : Math.max(0, (audio.currentTime - firstFrame / rate) * 1000);
    },
    async finish() {
      const until = Math.round(audio.currentTime * rate);
      // The audio up to now is still on its way from the audio thread: wait for it.
      if (firstFrame === null || endFrame < until) {
        await new Promise<void>((resolve) => {
          const timer = setTimeout(resolve, LATE_AUDIO_MS);
          waiting = {
            until,
            resolve: () => {
              clearTimeout(timer);
              resolve();
            },
          };
        });
      }
      stop();
      const frames = firstFrame === null ? 0 : Math.max(0, until - firstFrame);
      return resample(joinTake(buffers, frames), rate, UPLOAD_RATE);
    },
    discard: stop,
  };
}
