// Reads a multipart/form-data body back into its parts, byte for byte, with each part's own
// headers: what a server receives, including the content type of a text part (which FormData
// parsing drops).
import { Buffer } from "node:buffer";

export interface ReceivedPart {
  name: string;
  filename?: string;
  type?: string;
  content: Buffer;
}

function dispositionValue(disposition: string, key: string): string | undefined {
  const match = new RegExp(`;\\s*${key}="((?:[^"\\\\]|\\\\.)*)"`).exec(disposition);
  return match ? match[1].replace(/\\(.)/g, "$1") : undefined;
}

export function readMultipart(body: Buffer, contentType: string): ReceivedPart[] {
  const boundary = /boundary=("?)([^";]+)\1/.exec(contentType)?.[2];
  if (!boundary) throw new Error(`no boundary in ${contentType}`);
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: ReceivedPart[] = [];
  let at = body.indexOf(delimiter);
  if (at < 0) throw new Error("no first boundary");
  for (;;) {
    at += delimiter.length;
    if (body.subarray(at, at + 2).toString() === "--") return parts;
    at += 2; // CRLF after the boundary
    const headEnd = body.indexOf("\r\n\r\n", at);
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), delimiter]), headEnd);
    if (headEnd < 0 || next < 0) throw new Error("unterminated part");
    const headers = new Map<string, string>();
    for (const line of body.subarray(at, headEnd).toString("utf8").split("\r\n")) {
      const colon = line.indexOf(":");
      headers.set(line.slice(0, colon).trim().toLowerCase(), line.slice(colon + 1).trim());
    }
    const disposition = headers.get("content-disposition") ?? "";
    const part: ReceivedPart = { name: dispositionValue(disposition, "name") ?? "", content: body.subarray(headEnd + 4, next) };
    const filename = dispositionValue(disposition, "filename");
    if (filename !== undefined) part.filename = filename;
    if (headers.has("content-type")) part.type = headers.get("content-type");
    parts.push(part);
    at = next + 2;
  }
}
