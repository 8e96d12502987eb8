// Encodes a multipart/form-data body part by part, so each part carries exactly the file name
// and content type its form entry gives (a text part may have a type and no file name, which a
// FormData cannot express).

export interface MultipartPart {
  name: string;
  content: string | Blob;
  filename?: string;
  type?: string;
}

export interface MultipartBody {
  body: Blob;
  /** The Content-Type header, with the boundary. */
  contentType: string;
}

// As browsers write names in a form's Content-Disposition: quotes and line breaks escaped.
const quoted = (text: string) => `"${text.replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A")}"`;

function randomBoundary(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `----ZorvekFormBoundary${Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("")}`;
}

export function encodeMultipart(parts: MultipartPart[], boundary = randomBoundary()): MultipartBody {
  const pieces: (string | Blob)[] = [];
  for (const { name, content, filename, type } of parts) {
    // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what this check refuses
    if (type !== undefined && /[\u0000-\u001f\u007f]/.test(type)) throw new Error(`Invalid content type of form field ${name}`);
    let head = `--${boundary}\r\nContent-Disposition: form-data; name=${quoted(name)}`;
    if (filename !== undefined) head += `; filename=${quoted(filename)}`;
    if (type) head += `\r\nContent-Type: ${type}`;
    pieces.push(`${head}\r\n\r\n`, content, "\r\n");
  }
  pieces.push(`--${boundary}--\r\n`);
  const contentType = `multipart/form-data; boundary=${boundary}`;
  return { body: new Blob(pieces, { type: contentType }), contentType };
}
