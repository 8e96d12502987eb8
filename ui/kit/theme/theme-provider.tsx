// Light/dark/system palette and window transparency, kept in local storage and followed by
// every window through the storage event.
import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from "react";
import { STORAGE_KEYS } from "@/settings/storage-keys";
import { DEFAULT_THEME, DEFAULT_TRANSPARENCY, parseTheme, parseTransparency, themeClass, transparencyVariables, type Theme } from "./appearance";

export interface ThemeContextValue {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  isSystemThemeDark: boolean;
  transparency: number;
  onSetTransparency: (value: number) => void;
}

const ThemeProviderContext = createContext<ThemeContextValue>({
  theme: DEFAULT_THEME,
  setTheme: () => {},
  isSystemThemeDark: false,
  transparency: DEFAULT_TRANSPARENCY,
  onSetTransparency: () => {},
});

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

// The provider reads and writes storage directly and catches errors itself, so a broken store
// still leaves a usable palette.
function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.error(`Failed to store ${key}:`, error);
  }
}

export function ThemeProvider({
  children,
  defaultTheme = DEFAULT_THEME,
  storageKey = STORAGE_KEYS.THEME,
}: {
  children: ReactNode;
  defaultTheme?: Theme;
  storageKey?: string;
}) {
  const [theme, setThemeState] = useState<Theme>(() => parseTheme(readStored(storageKey), defaultTheme));
  const [transparency, setTransparencyState] = useState(() => parseTransparency(readStored(STORAGE_KEYS.TRANSPARENCY)));

  useEffect(() => {
    const root = document.documentElement;
    const apply = () => {
      root.classList.remove("light", "dark");
      root.classList.add(themeClass(theme, systemPrefersDark()));
    };
    apply();
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    query.addEventListener("change", apply);
    return () => query.removeEventListener("change", apply);
  }, [theme]);

  useEffect(() => {
    const style = document.documentElement.style;
    for (const [name, value] of Object.entries(transparencyVariables(transparency))) style.setProperty(name, value);
  }, [transparency]);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (!event.newValue) return;
      if (event.key === STORAGE_KEYS.TRANSPARENCY) setTransparencyState(parseTransparency(event.newValue));
      else if (event.key === storageKey) setThemeState(parseTheme(event.newValue, defaultTheme));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [storageKey, defaultTheme]);

  const setTheme = useCallback(
    (next: Theme) => {
      writeStored(storageKey, next);
      setThemeState(next);
    },
    [storageKey],
  );

  const onSetTransparency = useCallback((value: number) => {
    const next = parseTransparency(String(value));
    writeStored(STORAGE_KEYS.TRANSPARENCY, String(next));
    setTransparencyState(next);
  }, []);

  const value = { theme, setTheme, isSystemThemeDark: systemPrefersDark(), transparency, onSetTransparency };
  return <ThemeProviderContext.Provider value={value}>{children}</ThemeProviderContext.Provider>;
}

export const useTheme = () => useContext(ThemeProviderContext);
