// Turns one recorded utterance into text: through the hosted transcription command, or by
// filling the selected speech-to-text template and sending the audio as a multipart form, as
// raw bytes or inside JSON. Unlike answers, a provider's failures are raised as errors.
import { invoke } from "@/shell/bridge";
import { tryParseCurl } from "./curl-parser";
import { deepVariableReplacer, shouldUseDrobelAPI } from "./request-engine";
import { answerText, getByPath } from "./templates";
import { bytesToBase64 } from "@/shell/base64";
import { errorMessage } from "@/shell/error-message";
import { providerFetch, textOrEmpty, withQuery, withoutHeader } from "./transport";
import type { CurlProvider, SelectedProvider } from "./types";

export interface STTRequestOptions {
  provider?: CurlProvider;
  selectedProvider?: SelectedProvider;
  audio?: Blob;
}

export interface AudioResponse {
  success: boolean;
  transcription?: string;
  error?: string;
}

const AUDIO_FILE_NAME = "audio.wav";

export async function blobToBase64(blob: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

export async function fetchDrobelSTT(audio: Blob): Promise<string> {
  try {
    const audioBase64 = await blobToBase64(audio);
    const result = await invoke<AudioResponse>("transcribe_audio", { audioBase64 });
    if (result?.success && result.transcription) return result.transcription;
    return result?.error || "Transcription failed";
  } catch (error) {
    return `Hosted transcription error: ${errorMessage(error)}`;
  }
}

const headerKey = (name: string) => name.toUpperCase().replace(/[-_]/g, "");

/**
 * The multipart body. The audio travels as a file named "audio.wav": under the name of the
 * template's entry that holds "{{AUDIO}}" when that entry has a name of its own (such services
 * expect it there), else as "file". Entries that repeat a header or carry no value are left out.
 */
function multipartBody(form: string[], variables: Record<string, string>, headers: Record<string, string>, audio: Blob): FormData {
  const headerNames = new Set(Object.keys(headers).map(headerKey));
  const entries = form.map((entry) => {
    const eq = entry.indexOf("=");
    return eq < 0 ? { name: entry, value: "" } : { name: entry.slice(0, eq), value: entry.slice(eq + 1) };
  });
  const audioEntry = entries.find(({ name, value }) => value.includes("{{AUDIO}}") && name.toLowerCase() !== "file");
  const body = new FormData();
  body.append(audioEntry?.name ?? "file", audio, AUDIO_FILE_NAME);
  for (const entry of entries) {
    if (entry === audioEntry || entry.name.toLowerCase() === "file") continue;
    const value = deepVariableReplacer(entry.value, variables);
    if (value === "" || headerNames.has(headerKey(entry.name))) continue;
    body.append(entry.name, value);
  }
  return body;
}

function transcriptFrom(reply: unknown, responseContentPath: string | undefined): string {
  const path = responseContentPath || "text";
  const lowered = path.charAt(0).toLowerCase() + path.slice(1);
  let found = answerText(getByPath(reply, lowered)).trim();
  // Replies that spell the key as the template does ("DisplayText") are found too.
  if (!found && lowered !== path) found = answerText(getByPath(reply, path)).trim();
  return found || "No transcription found";
}

export async function fetchSTT(options: STTRequestOptions): Promise<string> {
  const { provider, selectedProvider, audio } = options;
  // The hosted branch reports every failure, a missing blob included, as the transcript.
  if (shouldUseDrobelAPI()) return fetchDrobelSTT(audio as Blob);
  if (!provider) throw new Error("Provider not provided");
  if (!selectedProvider) throw new Error("Selected provider not provided");
  if (!audio) throw new Error("Audio file is required");
  const parsed = tryParseCurl(provider.curl);
  if (!parsed.ok) throw new Error(`Failed to parse curl: ${parsed.message}`);
  if (audio.size === 0) throw new Error("Audio file is empty");

  const template = parsed.value;
  const variables: Record<string, string> = {};
  for (const [key, value] of Object.entries(selectedProvider.variables ?? {})) variables[key.toUpperCase()] = String(value);

  const url = deepVariableReplacer(template.url ?? "", variables);
  const params = template.params
    ? Object.fromEntries(
        Object.entries(template.params).map(([key, value]) => [key, typeof value === "string" ? deepVariableReplacer(value, variables) : ""]),
      )
    : undefined;
  const address = withQuery(url, params);
  let headers = deepVariableReplacer(template.header ?? {}, variables);

  let body: BodyInit;
  const curl = provider.curl;
  if (curl.includes("-F ") || curl.includes("--form")) {
    body = multipartBody(template.form ?? [], variables, headers, audio);
    // The transport writes the multipart type with its boundary; a template's own would lack it.
    headers = withoutHeader(headers, "Content-Type");
  } else if (curl.includes("--data-binary")) {
    body = audio;
  } else {
    const data = template.data !== null && typeof template.data === "object" ? structuredClone(template.data) : {};
    body = JSON.stringify(deepVariableReplacer(data, { ...variables, AUDIO: await blobToBase64(audio) }));
  }

  const method = template.method || "POST";
  let response: Response;
  try {
    response = await providerFetch(address, { method, headers, body: method === "GET" ? undefined : body });
  } catch (error) {
    throw new Error(`Network error: ${errorMessage(error, String(error))}`);
  }

  if (!response.ok) {
    const text = await textOrEmpty(response);
    let detail: string;
    try {
      const reply = JSON.parse(text);
      detail = typeof reply?.message === "string" && reply.message ? reply.message : text;
    } catch {
      detail = text || response.statusText;
    }
    throw new Error(`HTTP ${response.status}: ${detail}`);
  }

  const text = await response.text();
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    return text.trim();
  }
  return transcriptFrom(reply, provider.responseContentPath);
}
