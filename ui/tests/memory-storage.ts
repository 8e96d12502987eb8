// An in-memory localStorage for tests that run in the Node environment (where the real fetch,
// FormData and streams are) and still read preferences.
import { vi } from "vitest";

export function installMemoryStorage(initial: Record<string, string> = {}): Map<string, string> {
  const data = new Map(Object.entries(initial));
  vi.stubGlobal("localStorage", {
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, String(value)),
    removeItem: (key: string) => void data.delete(key),
    clear: () => data.clear(),
    key: (index: number) => [...data.keys()][index] ?? null,
    get length() {
      return data.size;
    },
  });
  // The app reaches storage through the page's window; a Node test run has none of its own.
  if (typeof window === "undefined") vi.stubGlobal("window", globalThis);
  return data;
}
