// How the provider and request code reaches local storage. Reads go through the app's safe
// wrapper (an unreadable store counts as empty). Writes whose failure the caller must report
// (a custom provider that did not save must not look saved) use storeOrThrow.
import { safeLocalStorage } from "@/settings/safe-storage";

export { STORAGE_KEYS } from "@/settings/storage-keys";

export function readStored(key: string): string | null {
  return safeLocalStorage.getItem(key);
}

/** Writes a local-storage value; throws what the storage throws (full, unavailable). */
export function storeOrThrow(key: string, value: string): void {
  if (typeof window === "undefined" || !window.localStorage) throw new Error("Local storage is not available");
  window.localStorage.setItem(key, value);
}
