// The stream reader's line splitting against a well-kept parser of server-sent events from npm
// (eventsource-parser, the reference), both fed the very same network reads in the same run and
// both decoding the bytes themselves. Vitest prints how many times faster the faster one is.
//
// Run from ui/:  npx vitest bench --run --dir ../bench sse-line-reader
import { bench, describe } from "vitest";
import { createParser } from "../ui/tests/sse-parser-for-bench";
import { SseDataReader } from "../ui/ai/sse";

const encoder = new TextEncoder();

function cut(bytes: Uint8Array, size: number): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  for (let i = 0; i < bytes.length; i += size) chunks.push(bytes.subarray(i, i + size));
  return chunks;
}

/** Every payload our reader delivers for these reads. */
function readOurs(chunks: Uint8Array[]): string[] {
  const reader = new SseDataReader();
  const payloads: string[] = [];
  for (const chunk of chunks) for (const payload of reader.push(chunk)) payloads.push(payload);
  return payloads;
}

/** Every event's data the reference delivers for the same reads. */
function readReference(chunks: Uint8Array[]): string[] {
  const decoder = new TextDecoder("utf-8");
  const payloads: string[] = [];
  const parser = createParser({ onEvent: (event) => void payloads.push(event.data) });
  for (const chunk of chunks) parser.feed(decoder.decode(chunk, { stream: true }));
  return payloads;
}

/** Both must deliver the same payloads, or the comparison means nothing. */
function checked(chunks: Uint8Array[], expected: number): Uint8Array[] {
  const ours = readOurs(chunks);
  const reference = readReference(chunks);
  if (ours.length !== expected || reference.length !== expected || ours.some((p, i) => p !== reference[i])) {
    throw new Error(`the readers disagree: ${ours.length} and ${reference.length} payloads, ${expected} expected`);
  }
  return chunks;
}

// One event whose line is 1 MiB long (an inline image, say), read 64 bytes at a time.
const LINE_BYTES = 1 << 20;
const prefix = 'data: {"image":"';
const suffix = '"}';
const longLine = `${prefix}${"A".repeat(LINE_BYTES - prefix.length - suffix.length)}${suffix}`;
const longLineChunks = checked(cut(encoder.encode(`${longLine}\n\n`), 64), 1);

// 10,000 short chat events, as a provider streams them, read 1 KiB at a time.
const shortEvent = (i: number) =>
  `data: ${JSON.stringify({ id: "c", object: "chat.completion.chunk", choices: [{ index: 0, delta: { content: `piece ${i} wörld 🌍 ` } }] })}\n\n`;
const shortEventChunks = checked(cut(encoder.encode(Array.from({ length: 10_000 }, (_, i) => shortEvent(i)).join("")), 1024), 10_000);

// Longer runs than the default, so that the collector's pauses even out between the two.
const options = { time: 3000 };

describe("one 1 MiB line in 64-byte reads", () => {
  bench("reference: eventsource-parser", () => void readReference(longLineChunks), options);
  bench("stream reader", () => void readOurs(longLineChunks), options);
});

describe("10,000 short events in 1 KiB reads", () => {
  bench("reference: eventsource-parser", () => void readReference(shortEventChunks), options);
  bench("stream reader", () => void readOurs(shortEventChunks), options);
});
