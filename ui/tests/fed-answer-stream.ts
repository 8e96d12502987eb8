// A provider's answer stream that the test feeds piece by piece; it ends when the test ends it or
// the request is aborted.
import type { AIRequestOptions } from "@/ai/request-engine";

export interface FedStream {
  options: AIRequestOptions;
  push(piece: string): void;
  end(): void;
}

/** Adds the stream for `options` to `streams` and gives its pieces as they are fed. */
export function fedAnswerStream(options: AIRequestOptions, streams: FedStream[]): AsyncGenerator<string> {
  const pieces: (string | null)[] = [];
  let wake: (() => void) | null = null;
  streams.push({ options, push: (p) => (pieces.push(p), wake?.()), end: () => (pieces.push(null), wake?.()) });
  return (async function* () {
    for (;;) {
      while (pieces.length === 0) await new Promise<void>((resolve) => (wake = resolve));
      const piece = pieces.shift()!;
      if (piece === null || options.signal?.aborted) return;
      yield piece;
    }
  })();
}
