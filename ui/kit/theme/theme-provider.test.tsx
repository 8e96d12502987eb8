import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { ThemeProvider, useTheme, type ThemeContextValue } from "./theme-provider";

let theme: ThemeContextValue;
function Probe() {
  theme = useTheme();
  return null;
}

const root = document.documentElement;
const cssVar = (name: string) => root.style.getPropertyValue(name);

function storageEvent(key: string | null, newValue: string | null) {
  act(() => {
    window.dispatchEvent(new StorageEvent("storage", { key, newValue }));
  });
}

// A controllable system appearance.
function mockSystemDark(initial: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initial,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", () => query);
  return (dark: boolean) =>
    act(() => {
      query.matches = dark;
      listeners.forEach((fn) => fn());
    });
}

beforeEach(() => {
  localStorage.clear();
  root.className = "";
  root.removeAttribute("style");
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("ThemeProvider", () => {
  it.each([
    // stored transparency, --opacity, --backdrop-blur, value the page shows
    [null, "0.9", "blur(12px)", 10],
    ["0", "1", "none", 0],
    ["10", "0.9", "blur(12px)", 10],
    ["100", "0", "blur(12px)", 100],
    ["not a number", "0.9", "blur(12px)", 10],
    ["250", "0", "blur(12px)", 100],
    ["-5", "1", "none", 0],
  ])("transparency %s", (stored, opacity, blur, shown) => {
    if (stored !== null) localStorage.setItem("transparency", stored);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(cssVar("--opacity")).toBe(opacity);
    expect(cssVar("--backdrop-blur")).toBe(blur);
    expect(theme.transparency).toBe(shown);
  });

  it("starts light and stores what the page sets", () => {
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect([...root.classList]).toEqual(["light"]);
    act(() => theme.setTheme("dark"));
    act(() => theme.onSetTransparency(0));
    expect([...root.classList]).toEqual(["dark"]);
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(localStorage.getItem("transparency")).toBe("0");
    expect(cssVar("--opacity")).toBe("1");
  });

  it("follows another window's changes and ignores removed keys", () => {
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    storageEvent("theme", "dark");
    storageEvent("transparency", "40");
    expect([...root.classList]).toEqual(["dark"]);
    expect(cssVar("--opacity")).toBe("0.6");
    storageEvent("theme", null);
    storageEvent("transparency", null);
    storageEvent(null, null);
    expect([...root.classList]).toEqual(["dark"]);
    expect(theme.transparency).toBe(40);
  });

  it("'system' follows the system appearance while it is chosen", () => {
    const setSystemDark = mockSystemDark(false);
    localStorage.setItem("theme", "system");
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect([...root.classList]).toEqual(["light"]);
    setSystemDark(true);
    expect([...root.classList]).toEqual(["dark"]);
    act(() => theme.setTheme("light"));
    setSystemDark(false);
    setSystemDark(true);
    expect([...root.classList]).toEqual(["light"]);
  });
});
