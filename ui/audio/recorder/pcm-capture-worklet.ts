// Runs on the audio thread: hands the page its input's first channel in chunks, each with the
// frame of the audio clock it starts at. Unlike a script processor, whose buffers are dropped while
// the page's thread is busy, every chunk waits in the port's queue until the page takes it.

// The audio worklet's global scope, which the DOM library does not describe.
declare const currentFrame: number;
declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}
declare function registerProcessor(name: string, processor: new () => AudioWorkletProcessor): void;

/** Frames per message: a few render quanta, about 20 ms at 48 kHz. */
const CHUNK = 1024;

class PcmCapture extends AudioWorkletProcessor {
  private chunk = new Float32Array(CHUNK);
  private filled = 0;
  private chunkFrame = 0;

  process(inputs: Float32Array[][]): boolean {
    // A quantum with no input channel (the stream has not started) is silence of the same length.
    const channel = inputs[0]?.[0];
    const frames = channel?.length ?? 128;
    for (let i = 0; i < frames; i++) {
      if (this.filled === 0) this.chunkFrame = currentFrame + i;
      this.chunk[this.filled++] = channel ? channel[i] : 0;
      if (this.filled === CHUNK) {
        this.port.postMessage({ frame: this.chunkFrame, samples: this.chunk }, [this.chunk.buffer]);
        this.chunk = new Float32Array(CHUNK);
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor("pcm-capture", PcmCapture);

export {};
