// One stored preference: the only reader and writer of its local-storage key. Every window of
// the program shares local storage; a change made here reaches this window's readers at once,
// one made in the other window arrives as the storage event.
import { useSyncExternalStore } from "react";
import { safeLocalStorage } from "./safe-storage";

export interface StoredSetting<T> {
  readonly key: string;
  /** The stored value as it is now; the fallback when nothing usable is stored. */
  read(): T;
  /** Stores the value and tells this window's readers; a lost write (full, unavailable) stays silent. */
  write(value: T): void;
  /** Like write, but throws what the storage throws (full, unavailable). */
  writeOrThrow(value: T): void;
  /**
   * Stores the value without telling this window's readers: the other windows and `read` see it
   * at once, the readers here at the next write. For text typed key by key, where rendering each
   * key's value would slow the typing; the write that follows when the keys pause tells them.
   */
  storeQuietly(value: T): void;
  /** Forgets the stored value: readers get the fallback. */
  clear(): void;
  /** The value in a component, re-rendered when it changes here or in the other window. */
  useValue(): T;
}

interface Entry {
  key: string;
  reload(): void;
}
const settings: Entry[] = [];

/** Re-reads every setting from storage and tells the readers of those that changed. */
export function reloadStoredSettings(): void {
  for (const setting of settings) setting.reload();
}

/** How long the changes of a typed setting from the other window pause before its readers here follow. */
export const TYPED_CHANGES_PAUSE_MS = 150;

export interface StoredSettingOptions {
  /**
   * The other window stores it at every key typed into a field (`storeQuietly`): readers here
   * render its first change at once and the later ones once the changes pause, so that each key
   * there does not render this window too. `read` gets every change at once.
   */
  typed?: boolean;
}

/**
 * `parse` turns the stored text into a value, or null when the text is not one; `format` gives
 * the text to store. A value that is absent or unusable reads as `fallback`.
 */
export function storedSetting<T>(
  key: string,
  parse: (text: string) => T | null,
  format: (value: T) => string,
  fallback: T,
  { typed = false }: StoredSettingOptions = {},
): StoredSetting<T> {
  const listeners = new Set<() => void>();
  // The last text read and its value: readers get the same object until the text changes.
  let cache: { text: string | null; value: T } | null = null;

  const valueOfText = (text: string | null): T => {
    if (text === null) return fallback;
    try {
      return parse(text) ?? fallback;
    } catch {
      return fallback;
    }
  };
  // Reads the storage; true when the value changed since the last read.
  const load = (): boolean => {
    const text = safeLocalStorage.getItem(key);
    if (cache && cache.text === text) return false;
    cache = { text, value: valueOfText(text) };
    return true;
  };
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const reload = () => {
    if (load()) notify();
  };
  const remember = (value: T, text: string | null) => {
    cache = { text, value };
    notify();
  };
  // Throws what the storage throws (full, unavailable).
  const store = (text: string) => {
    if (typeof window === "undefined" || !window.localStorage) throw new Error("Local storage is not available");
    window.localStorage.setItem(key, text);
  };

  let following: ReturnType<typeof setTimeout> | undefined;
  const onStorage = (event: StorageEvent) => {
    // A null key: the other window cleared the whole store.
    if (event.key !== key && event.key !== null) return;
    if (!typed) return reload();
    if (following === undefined) reload();
    clearTimeout(following);
    // A read meanwhile may have taken the newest text already: the readers are told regardless.
    following = setTimeout(() => {
      following = undefined;
      load();
      notify();
    }, TYPED_CHANGES_PAUSE_MS);
  };
  const subscribe = (listener: () => void) => {
    if (listeners.size === 0 && typeof window !== "undefined") window.addEventListener("storage", onStorage);
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
      if (listeners.size === 0 && typeof window !== "undefined") window.removeEventListener("storage", onStorage);
    };
  };
  // While components read it, the value changes only through the notifications above, so a
  // render does not read every key it shows from storage; with no reader it is read afresh.
  const snapshot = (): T => {
    if (listeners.size === 0 || !cache) load();
    return cache!.value;
  };

  settings.push({ key, reload });
  return {
    key,
    read() {
      load();
      return cache!.value;
    },
    write(value) {
      const text = format(value);
      try {
        store(text);
      } catch {
        // A lost write is not shown here either: no other window will ever see the value.
        return;
      }
      remember(value, text);
    },
    storeQuietly(value) {
      safeLocalStorage.setItem(key, format(value));
    },
    writeOrThrow(value) {
      const text = format(value);
      store(text);
      remember(value, text);
    },
    clear() {
      safeLocalStorage.removeItem(key);
      remember(fallback, null);
    },
    useValue() {
      return useSyncExternalStore(subscribe, snapshot, snapshot);
    },
  };
}

/** A "true"/"false" flag. */
export function storedFlag(key: string, fallback: boolean): StoredSetting<boolean> {
  return storedSetting(key, (text) => (text === "true" ? true : text === "false" ? false : null), String, fallback);
}

/** A text kept as it is. */
export function storedText(key: string, fallback: string | null = null): StoredSetting<string | null> {
  return storedSetting<string | null>(
    key,
    (text) => text,
    (value) => value ?? "",
    fallback,
  );
}
