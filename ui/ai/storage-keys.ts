// Local-storage keys read and written by the provider and request code. These are the app-wide
// key strings; keep them equal to the shared key table of the application.
export const AI_STORAGE_KEYS = {
  SELECTED_AI_PROVIDER: "curl_selected_ai_provider",
  SELECTED_STT_PROVIDER: "curl_selected_stt_provider",
  CUSTOM_AI_PROVIDERS: "curl_custom_ai_providers",
  CUSTOM_SPEECH_PROVIDERS: "curl_custom_speech_providers",
  RESPONSE_SETTINGS: "response_settings",
  HOSTED_API_ENABLED: "drobel_api_enabled",
} as const;

/** Reads a local-storage value; a storage that cannot be read counts as empty. */
export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a local-storage value; throws what the storage throws (full, unavailable). */
export function writeStored(key: string, value: string): void {
  if (!globalThis.localStorage) throw new Error("Local storage is not available");
  globalThis.localStorage.setItem(key, value);
}
