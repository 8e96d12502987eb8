// Reads the "data:" lines of a server-sent event stream from raw network chunks. Characters
// split between two chunks are completed by the next one, and a line that never ends cannot
// grow the buffer without limit: past the limit it is dropped up to its line break.

export const MAX_SSE_LINE_BYTES = 1 << 20;

export class SseDataReader {
  private readonly decoder = new TextDecoder("utf-8");
  private buffer = "";
  private skipping = false; // inside an over-long line, dropping text up to the next "\n"

  constructor(private readonly maxLine = MAX_SSE_LINE_BYTES) {}

  /** The data payloads of the lines completed by this chunk, trimmed; "[DONE]" and empty ones left out. */
  push(chunk: Uint8Array): string[] {
    let text = this.decoder.decode(chunk, { stream: true });
    const payloads: string[] = [];
    if (this.skipping) {
      const end = text.indexOf("\n");
      if (end < 0) return payloads;
      text = text.slice(end + 1);
      this.skipping = false;
    }
    this.buffer += text;
    let start = 0;
    for (let end = this.buffer.indexOf("\n"); end >= 0; end = this.buffer.indexOf("\n", start)) {
      const payload = dataPayload(this.buffer.slice(start, end));
      if (payload !== null) payloads.push(payload);
      start = end + 1;
    }
    this.buffer = start > 0 ? this.buffer.slice(start) : this.buffer;
    if (this.buffer.length > this.maxLine) {
      this.buffer = "";
      this.skipping = true;
    }
    return payloads;
  }
}

function dataPayload(line: string): string | null {
  if (!line.startsWith("data:")) return null;
  const payload = line.slice(5).trim();
  if (payload === "" || payload === "[DONE]") return null;
  return payload;
}
