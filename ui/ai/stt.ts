// Turns one recorded utterance into text through the selected speech-to-text provider: its
// template is filled and the audio sent as a multipart form, as raw bytes or inside JSON.
// Unlike answers, a provider's failures are raised as errors. (Hosted transcription is the
// voice features' own: audio/transcribe.ts.)
import { tryParseCurl } from "./curl-parser";
import { buildSttRequest } from "./stt-request";
import { answerText, getByPath } from "./templates";
import { bytesToBase64 } from "@/shell/base64";
import { errorMessage } from "@/shell/error-message";
import { providerFetch, textOrEmpty } from "./transport";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";

export interface STTRequestOptions {
  provider?: CurlProvider;
  selectedProvider?: SelectedProvider;
  audio?: Blob;
}

export async function blobToBase64(blob: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

/** What a provider's reply without a transcript at its path reads as. */
export const NO_TRANSCRIPTION_FOUND = "No transcription found";

function transcriptFrom(reply: unknown, responseContentPath: string | undefined): string {
  const path = responseContentPath || "text";
  const lowered = path.charAt(0).toLowerCase() + path.slice(1);
  let found = answerText(getByPath(reply, lowered)).trim();
  // Replies that spell the key as the template does ("DisplayText") are found too.
  if (!found && lowered !== path) found = answerText(getByPath(reply, path)).trim();
  return found || NO_TRANSCRIPTION_FOUND;
}

export async function fetchSTT(options: STTRequestOptions): Promise<string> {
  const { provider, selectedProvider, audio } = options;
  if (!provider) throw new Error("Provider not provided");
  if (!selectedProvider) throw new Error("Selected provider not provided");
  if (!audio) throw new Error("Audio file is required");
  const parsed = tryParseCurl(provider.curl);
  if (!parsed.ok) throw new Error(`Failed to parse curl: ${parsed.message}`);
  if (audio.size === 0) throw new Error("Audio file is empty");

  const variables: Record<string, string> = {};
  for (const [key, value] of Object.entries(selectedProvider.variables ?? {})) variables[key.toUpperCase()] = String(value);
  const { address, method, headers, body } = await buildSttRequest({
    curl: provider.curl,
    template: parsed.value,
    variables,
    audio,
    encodeAudio: blobToBase64,
  });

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
