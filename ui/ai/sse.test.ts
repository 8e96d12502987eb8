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
    expect(reader.push(encoder.encode(': c\nevent: x\ndata:\ndata:[DONE]\ndata:  [DONE] \ndata: {"a":1}\nid: 3\ndata:2\n'))).toEqual(['{"a":1}', "2"]);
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

describe("SseDataReader on long lines", () => {
  // How much text the reader searches for line breaks, counted over every indexOf call made on
  // a string while the chunks are pushed. Re-scanning the unfinished line on every piece makes
  // this grow with the square of the line's length.
  function searchedWhile(run: () => void): number {
    const original = String.prototype.indexOf;
    let searched = 0;
    String.prototype.indexOf = function (this: string, search: string, from?: number) {
      searched += this.length - Math.max(0, Math.min(from ?? 0, this.length));
      return original.call(this, search, from);
    };
    try {
      run();
    } finally {
      String.prototype.indexOf = original;
    }
    return searched;
  }

  it.each([
    ["in 64-byte pieces", 64],
    ["in 1-byte pieces", 1],
    ["in 1 KiB pieces", 1024],
  ])("finds the end of a 256 KiB line %s by looking at each new byte about once", (_name, size) => {
    const content = "é".repeat(128 * 1024); // two bytes each in UTF-8, so pieces split characters
    const bytes = encoder.encode(`data: {"text":"${content}"}\n\ndata: 2\n`);
    const reader = new SseDataReader();
    let out: string[] = [];
    const searched = searchedWhile(() => (out = feed(reader, bytes, size)));
    expect(out).toEqual([`{"text":"${content}"}`, "2"]);
    expect(searched).toBeLessThan(3 * bytes.length);
  });

  it("keeps a line of exactly its limit and drops one character more", () => {
    const line = (length: number) => "data: " + "x".repeat(length - 6);
    for (const [length, expected] of [
      [32, ["x".repeat(26), "ok"]],
      [33, ["ok"]],
    ] as const) {
      const reader = new SseDataReader(32);
      expect(feed(reader, encoder.encode(`${line(length)}\ndata: ok\n`), 5)).toEqual(expected);
    }
  });
});
