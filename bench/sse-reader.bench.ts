// Throughput of the streamed-answer reader, and its cost per delivered piece, each against
// reading the very same chunks from a stream without any parsing (the reference, measured in
// the same run). Vitest prints how many times faster the reference is: that ratio is the result.
//
// Run from ui/:  npx vitest bench --run --dir ../bench
import { bench, describe } from "vitest";
import { readStreamedAnswer } from "../ui/ai/request-engine";

const encoder = new TextEncoder();
const PATH = "choices[0].message.content";

function event(i: number): string {
  return `data: ${JSON.stringify({ id: "c", object: "chat.completion.chunk", choices: [{ index: 0, delta: { content: `piece ${i} wörld 🌍 ` } }] })}\n\n`;
}

/** The whole stream of `events` events cut into chunks of `size` bytes (cuts fall mid-line and mid-character). */
function chunked(events: number, size: number): Uint8Array[] {
  const bytes = encoder.encode(Array.from({ length: events }, (_, i) => event(i)).join("") + "data: [DONE]\n\n");
  const chunks: Uint8Array[] = [];
  for (let i = 0; i < bytes.length; i += size) chunks.push(bytes.subarray(i, i + size));
  return chunks;
}

function streamOf(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  let next = 0;
  return new ReadableStream({
    pull(controller) {
      if (next < chunks.length) controller.enqueue(chunks[next++]);
      else controller.close();
    },
  });
}

async function readRaw(chunks: Uint8Array[]): Promise<number> {
  const reader = streamOf(chunks).getReader();
  let total = 0;
  for (let r = await reader.read(); !r.done; r = await reader.read()) total += r.value.length;
  return total;
}

async function readPieces(chunks: Uint8Array[]): Promise<number> {
  let pieces = 0;
  for await (const piece of readStreamedAnswer(streamOf(chunks), PATH)) pieces += piece.length > 0 ? 1 : 0;
  return pieces;
}

describe("throughput: 2000 events in 1 KiB network reads", () => {
  const chunks = chunked(2000, 1024);
  bench("reference: read the bytes, no parsing", () => readRaw(chunks).then(() => undefined));
  bench("answer reader: decode, split lines, parse, pick the piece", () => readPieces(chunks).then(() => undefined));
});

describe("per piece: one event per network read, from its first byte to the delivered piece", () => {
  const chunks = Array.from({ length: 200 }, (_, i) => encoder.encode(event(i)));
  bench("reference: read the bytes, no parsing", () => readRaw(chunks).then(() => undefined));
  bench("answer reader: one piece per read", () => readPieces(chunks).then(() => undefined));
});
