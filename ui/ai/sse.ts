// Reads the "data:" lines of a server-sent event stream from raw network chunks. Characters
// split between two chunks are completed by the next one, and a line that never ends cannot
// grow the buffer without limit: past the limit it is dropped up to its line break.
//
// The unfinished line is kept as the pieces it arrived in and joined once, when its line break
// comes: appending a piece and looking for the break cost only the new text, so a line of
// megabytes arriving in small reads is read in linear time.

const MAX_SSE_LINE_BYTES = 1 << 20;

export class SseDataReader {
  private readonly decoder = new TextDecoder("utf-8");
  private pending: string[] = [];
  private pendingLength = 0;
  private skipping = false; // inside an over-long line, dropping text up to the next "\n"

  constructor(private readonly maxLine = MAX_SSE_LINE_BYTES) {}

  /** The data payloads of the lines completed by this chunk, trimmed; "[DONE]" and empty ones left out. */
  push(chunk: Uint8Array): string[] {
    const text = this.decoder.decode(chunk, { stream: true });
    const payloads: string[] = [];
    let start = 0;
    let end = text.indexOf("\n");
    if (this.skipping) {
      if (end < 0) return payloads;
      this.skipping = false;
      start = end + 1;
      end = text.indexOf("\n", start);
    } else if (end >= 0 && this.pendingLength > 0) {
      const length = this.pendingLength + end;
      this.pending.push(text.slice(0, end));
      const line = this.pending.join("");
      this.pending = [];
      this.pendingLength = 0;
      if (length <= this.maxLine) addPayload(payloads, line);
      start = end + 1;
      end = text.indexOf("\n", start);
    }
    for (; end >= 0; end = text.indexOf("\n", start)) {
      if (end - start <= this.maxLine) addPayload(payloads, text.slice(start, end));
      start = end + 1;
    }
    if (start < text.length) {
      this.pendingLength += text.length - start;
      if (this.pendingLength > this.maxLine) {
        this.pending = [];
        this.pendingLength = 0;
        this.skipping = true;
      } else {
        this.pending.push(start === 0 ? text : text.slice(start));
      }
    }
    return payloads;
  }
}

function addPayload(payloads: string[], line: string): void {
  if (!line.startsWith("data:")) return;
  const payload = line.slice(5).trim();
  if (payload !== "" && payload !== "[DONE]") payloads.push(payload);
}
