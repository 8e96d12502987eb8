import { describe, expect, it } from "vitest";
import { sseText, STREAM_PIECES } from "../../tests/fakes/fake-ai-provider.mjs";
import { SseDataReader } from "./sse";

const encoder = new TextEncoder();

function feed(reader: SseDataReader, bytes: Uint8Array, size: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < bytes.length; i += size) out.push(...reader.push(bytes.subarray(i, i + size)));
  return out;
}

// The text pieces of the payloads, as the engine takes them (non-JSON payloads skipped).
const pieces = (payloads: string[]) =>
  payloads.flatMap((p) => {
    try {
      return [JSON.parse(p).choices[0].delta.content].filter((c) => c !== undefined);
    } catch {
      return [];
    }
  });

describe("SseDataReader", () => {
  it.each([1, 2, 3, 5, 7, 64, 4096])("reads the same events whatever the read size (%i bytes), multi-byte characters included", (size) => {
    for (const eol of ["\n", "\r\n"]) {
      expect(pieces(feed(new SseDataReader(), encoder.encode(sseText(eol)), size))).toEqual(STREAM_PIECES);
    }
  });

  it("skips comments, event names, empty data and [DONE], and keeps reading after [DONE]", () => {
    const reader = new SseDataReader();
    expect(reader.push(encoder.encode(": c\nevent: x\ndata:\ndata:[DONE]\ndata:  [DONE] \ndata: {\"a\":1}\nid: 3\ndata:2\n"))).toEqual(['{"a":1}', "2"]);
  });

  it("waits for the line break: an unfinished last line is not read", () => {
    const reader = new SseDataReader();
    expect(reader.push(encoder.encode('data: {"a":1}'))).toEqual([]);
    expect(reader.push(encoder.encode("\n"))).toEqual(['{"a":1}']);
  });

  it("drops a line longer than its limit instead of buffering it, then reads on", () => {
    const reader = new SseDataReader(16);
    expect(reader.push(encoder.encode("data: " + "x".repeat(40)))).toEqual([]);
    expect(reader.push(encoder.encode("y".repeat(40)))).toEqual([]);
    expect(reader.push(encoder.encode("zz\ndata: ok\n"))).toEqual(["ok"]);
  });
});
