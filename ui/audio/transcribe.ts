// Transcription for the voice features. The shared request hands a failed hosted transcription
// back as if it were the transcript, and a provider reply without a transcript as a fixed
// sentence; answering either as the user's words would send the failure to the AI as a question,
// so here both are raised as errors and shown as such.
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { NO_TRANSCRIPTION_FOUND, blobToBase64, fetchSTT } from "@/ai/stt";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";
import { invoke } from "@/shell/bridge";

/** The hosted transcription command's reply. */
interface AudioResponse {
  success: boolean;
  transcription?: string;
  error?: string;
}

const HOSTED_TRANSCRIPTION_FAILED = "Transcription failed";

async function transcribeHosted(audio: Blob): Promise<string> {
  let result: AudioResponse | null;
  try {
    result = await invoke<AudioResponse>("transcribe_audio", { audioBase64: await blobToBase64(audio) });
  } catch (error) {
    throw new Error(`Hosted transcription error: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (result?.success && typeof result.transcription === "string") return result.transcription;
  throw new Error(result?.error || HOSTED_TRANSCRIPTION_FAILED);
}

export async function transcribe(audio: Blob, provider: CurlProvider | undefined, selectedProvider: SelectedProvider): Promise<string> {
  if (shouldUseDrobelAPI()) return transcribeHosted(audio);
  const text = await fetchSTT({ provider, selectedProvider, audio });
  if (text === NO_TRANSCRIPTION_FOUND) throw new Error(NO_TRANSCRIPTION_FOUND);
  return text;
}
