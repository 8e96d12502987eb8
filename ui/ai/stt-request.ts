// Builds the request of a speech-to-text template: the address with its query, the headers and
// the body (a multipart form, the raw audio, or JSON with the audio in base64), as curl would
// send the same template with the recording in place of the file it names.
import { withUserAuthorization } from "./basic-auth";
import { encodeMultipart, type MultipartPart } from "./multipart";
import { deepVariableReplacer } from "./request-engine";
import { withQuery, withoutHeader } from "./transport";
import type { FormPart, ParsedCurl } from "@/settings/provider-types";

export interface SttRequestInput {
  /** The template as written: its own text decides the kind of body. */
  curl: string;
  template: ParsedCurl;
  /** User variables under their upper-case names. */
  variables: Record<string, string>;
  audio: Blob;
  /** The audio as base64 text, for templates that send it inside JSON. */
  encodeAudio: (audio: Blob) => Promise<string>;
}

export interface SttRequest {
  address: string;
  method: string;
  headers: Record<string, string>;
  body?: BodyInit;
}

const AUDIO_FILE_NAME = "audio.wav";

const headerKey = (name: string) => name.toUpperCase().replace(/[-_]/g, "");

const carriesAudio = (part: FormPart) => part.kind !== "text" || part.value.includes("{{AUDIO}}");

/**
 * The parts of the form. The recording stands for the file the template uploads: it takes the
 * place and name of the first entry that names a file ("@path", "<path") or holds "{{AUDIO}}",
 * and is sent first as "file" when there is none. Its file name is "audio.wav" and its type the
 * recording's own, unless the entry sets them. Other files are left out (the page reads no files
 * of the computer), and so are other entries named "file", entries that repeat a header, and
 * entries whose value only a variable left empty.
 */
function formParts(entries: FormPart[], variables: Record<string, string>, headers: Record<string, string>, audio: Blob): MultipartPart[] {
  const headerNames = new Set(Object.keys(headers).map(headerKey));
  const fill = (text: string) => deepVariableReplacer(text, variables);
  const audioEntry = entries.find(carriesAudio);
  const audioPart = (entry: FormPart | undefined): MultipartPart => {
    const part: MultipartPart = { name: entry ? fill(entry.name) : "file", content: audio };
    if (entry?.kind !== "content") part.filename = entry?.filename !== undefined ? fill(entry.filename) : AUDIO_FILE_NAME;
    const type = entry?.type !== undefined ? fill(entry.type) : entry?.kind === "content" ? undefined : audio.type;
    if (type) part.type = type;
    return part;
  };

  const parts: MultipartPart[] = audioEntry ? [] : [audioPart(undefined)];
  for (const entry of entries) {
    if (entry === audioEntry) {
      parts.push(audioPart(entry));
      continue;
    }
    if (carriesAudio(entry)) continue;
    const name = fill(entry.name);
    const value = fill(entry.value);
    if (name.toLowerCase() === "file" || (value === "" && entry.value !== "") || headerNames.has(headerKey(name))) continue;
    const part: MultipartPart = { name, content: value };
    if (entry.filename !== undefined) part.filename = fill(entry.filename);
    if (entry.type !== undefined) part.type = fill(entry.type);
    parts.push(part);
  }
  return parts;
}

export async function buildSttRequest({ curl, template, variables, audio, encodeAudio }: SttRequestInput): Promise<SttRequest> {
  const url = deepVariableReplacer(template.url ?? "", variables);
  const params = template.params
    ? Object.fromEntries(Object.entries(template.params).map(([key, value]) => [key, typeof value === "string" ? deepVariableReplacer(value, variables) : ""]))
    : undefined;
  const user = template.user === undefined ? undefined : deepVariableReplacer(template.user, variables);
  let headers = withUserAuthorization(deepVariableReplacer(template.header ?? {}, variables), user);

  let body: BodyInit;
  if (curl.includes("-F ") || curl.includes("--form")) {
    const form = encodeMultipart(formParts(template.formParts ?? [], variables, headers, audio));
    // One multipart type, with the boundary; a template's own would lack it.
    headers = { ...withoutHeader(headers, "Content-Type"), "Content-Type": form.contentType };
    body = form.body;
  } else if (curl.includes("--data-binary")) {
    body = audio;
  } else {
    const data = template.data !== null && typeof template.data === "object" ? structuredClone(template.data) : {};
    body = JSON.stringify(deepVariableReplacer(data, { ...variables, AUDIO: await encodeAudio(audio) }));
  }

  const method = template.method || "POST";
  return { address: withQuery(url, params), method, headers, body: method === "GET" ? undefined : body };
}
