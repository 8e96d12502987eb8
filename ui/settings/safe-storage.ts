// Local storage that never fails its caller: reads give null, lost writes stay silent.
// Storage can throw (quota, a disabled store, no window in a test runner); a preference that
// cannot be read simply falls back to its default.

function store(): Storage | null {
  if (typeof window === "undefined") return null;
  return window.localStorage;
}

export const safeLocalStorage = {
  getItem(key: string): string | null {
    try {
      return store()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  setItem(key: string, value: string): void {
    try {
      store()?.setItem(key, value);
    } catch {
      // Lost on purpose: see above.
    }
  },
  removeItem(key: string): void {
    try {
      store()?.removeItem(key);
    } catch {
      // Lost on purpose: see above.
    }
  },
};
