import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { MemoryRouter } from "react-router";
import { deliverEvent } from "@/shell/bridge";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import {
  installShortcutListeners,
  registerCustomShortcutCallback,
  registerFocusCallback,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  shortcutCallbackSlots,
  SHORTCUT_REGISTRATION_ERROR_EVENT,
} from "@/shell/shortcut-events";
import { useGlobalShortcuts } from "./use-global-shortcuts";
import { Shortcuts } from "./shortcut-manager";
import { PROVIDER_CATALOGUE } from "@/ai/provider-catalogue";

function Listener() {
  useGlobalShortcuts();
  return null;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  Object.assign(shortcutCallbackSlots, { focus: null, audio: null, screenshot: null, systemAudio: null });
});

describe("shortcut event bridge", () => {
  it("installs one listener per event when several components ask at once, twice over", async () => {
    const focus = vi.fn();
    registerFocusCallback(focus);
    render(
      <StrictMode>
        <Listener />
        <Listener />
      </StrictMode>,
    );
    await act(() => installShortcutListeners());
    deliverEvent("focus-text-input", {});
    expect(focus).toHaveBeenCalledTimes(1);
  });

  it("tells the focus callback whether the toggle shortcut only showed the bar again", async () => {
    await installShortcutListeners();
    const focus = vi.fn();
    registerFocusCallback(focus);
    deliverEvent("focus-text-input", {});
    deliverEvent("focus-text-input", { action: "toggle_window" });
    expect(focus.mock.calls).toEqual([[{ shownAgain: false }], [{ shownAgain: true }]]);
  });

  it("calls the latest callback of a slot", async () => {
    await installShortcutListeners();
    const first = vi.fn();
    const second = vi.fn();
    registerSystemAudioCallback(first);
    registerSystemAudioCallback(second);
    deliverEvent("toggle-system-audio", {});
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    deliverEvent("start-audio-recording", {}); // no audio callback: nothing happens
  });

  it("lets screenshot presses through at most once per 300 ms", async () => {
    await installShortcutListeners();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
    const shot = vi.fn();
    registerScreenshotCallback(shot);
    deliverEvent("trigger-screenshot", {});
    vi.setSystemTime(1_000_299);
    deliverEvent("trigger-screenshot", {});
    expect(shot).toHaveBeenCalledTimes(1);
    vi.setSystemTime(1_000_599);
    deliverEvent("trigger-screenshot", {});
    expect(shot).toHaveBeenCalledTimes(2);
  });

  it("logs a screenshot callback's rejection", async () => {
    await installShortcutListeners();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    registerScreenshotCallback(() => Promise.reject("no screen"));
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(5_000_000);
    deliverEvent("trigger-screenshot", {});
    await waitFor(() => expect(error).toHaveBeenCalledWith("Screenshot shortcut callback failed:", "no screen"));
  });

  it("routes custom actions by id and warns about unknown ones", async () => {
    await installShortcutListeners();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const mine = vi.fn();
    registerCustomShortcutCallback("area_capture", mine);
    deliverEvent("custom-shortcut-triggered", { action: "area_capture" });
    deliverEvent("custom-shortcut-triggered", { action: "unknown_one" });
    expect(mine).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("No callback registered for custom shortcut: unknown_one");
  });

  it("turns a registration failure into the page event with the same triples", async () => {
    await installShortcutListeners();
    const seen: unknown[] = [];
    const onFailure = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
    const triples = [["toggle_window", "ctrl+backslash", "the combination is already taken by another application"]];
    deliverEvent("shortcut-registration-error", triples);
    window.removeEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
    expect(seen).toEqual([triples]);
  });
});

describe("shortcuts page", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    localStorage.clear();
    bridge = installFakeBridge({ update_shortcuts: () => null, validate_shortcut_key: () => true });
    vi.spyOn(window, "focus").mockImplementation(() => {});
  });
  afterEach(() => bridge.restore());

  const card = (id: string) => document.querySelector(`[data-action="${id}"]`) as HTMLElement;
  const updates = () => bridge.calls.filter((c) => c.cmd === "update_shortcuts");

  it("shows every action with its platform default and the count", () => {
    renderPage();
    expect(screen.getByText("7 shortcuts configured")).toBeTruthy();
    expect(card("toggle_window").textContent).toContain("Ctrl + Backslash");
    expect(card("move_window").textContent).toContain("Ctrl + (← ↑ ↓ →)");
    expect(screen.getByRole("switch", { name: "Enable Move Overlay from Any App" }).getAttribute("aria-checked")).toBe("false");
  });

  it("records a combination from the keys, stores it and sends every binding", async () => {
    renderPage();
    fireEvent.click(card("toggle_window").querySelector("button[title='Change this shortcut']")!);
    fireEvent.keyDown(window, { code: "Digit1", key: "!", ctrlKey: true, shiftKey: true });
    fireEvent.click(screen.getByTitle("Save shortcut"));
    await waitFor(() => expect(updates()).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "validate_shortcut_key")?.args).toEqual({ key: "ctrl+shift+1" });
    const sent = updates()[0].args.config as { bindings: Record<string, { key: string }> };
    expect(sent.bindings.toggle_window.key).toBe("ctrl+shift+1");
    expect(sent.bindings.screenshot.key).toBe("ctrl+shift+s");
    expect(JSON.parse(localStorage.getItem("shortcuts")!).bindings.toggle_window.key).toBe("ctrl+shift+1");
    await waitFor(() => expect(card("toggle_window").textContent).toContain("Ctrl + Shift + 1"));
  });

  it("refuses a combination another enabled action has, naming it, and sends nothing", async () => {
    renderPage();
    fireEvent.click(card("focus_input").querySelector("button[title='Change this shortcut']")!);
    fireEvent.keyDown(window, { code: "KeyS", key: "S", ctrlKey: true, shiftKey: true });
    fireEvent.click(screen.getByTitle("Save shortcut"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe('Shortcut "ctrl+shift+s" is already used by: Screenshot'));
    expect(updates()).toHaveLength(0);
    expect(localStorage.getItem("shortcuts")).toBeNull();
    expect(screen.getByTestId("shortcut-recorder")).toBeTruthy();
  });

  it("refuses to enable an action whose combination another enabled action has", async () => {
    updateStored({ screenshot: { action: "screenshot", key: "ctrl+backslash", enabled: false } });
    renderPage();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Screenshot" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe('Shortcut "ctrl+backslash" is already used by: Toggle Window'));
    expect(updates()).toHaveLength(0);
    expect(screen.getByRole("switch", { name: "Enable Screenshot" }).getAttribute("aria-checked")).toBe("false");
  });

  it("sends the set with an action turned off, and shows a native refusal", async () => {
    bridge.handle("update_shortcuts", () => Promise.reject("Some shortcuts could not be registered: x"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Toggle Dashboard" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Failed to apply shortcuts: Some shortcuts could not be registered: x"));
    const sent = updates()[0].args.config as { bindings: Record<string, { enabled: boolean }> };
    expect(sent.bindings.toggle_dashboard.enabled).toBe(false);
    expect(sent.bindings.toggle_window.enabled).toBe(true);
  });

  it("checks each arrow of a move binding with the native side and says why one is refused", async () => {
    // As the native parser rules: a combination needs Ctrl, Alt or Cmd.
    bridge.handle("validate_shortcut_key", (args) => /(^|\+)(ctrl|alt|cmd)(\+|$)/.test(String(args.key)));
    renderPage();
    fireEvent.click(card("move_window").querySelector("button[title='Change this shortcut']")!);
    fireEvent.keyDown(window, { code: "ShiftLeft", key: "Shift", shiftKey: true });
    fireEvent.click(screen.getByTitle("Save shortcut"));
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "This shortcut combination is not supported: Shift with the arrow keys would take them from every other application. Add Ctrl, Alt or Cmd.",
      ),
    );
    expect(updates()).toHaveLength(0);
    expect(localStorage.getItem("shortcuts")).toBeNull();

    fireEvent.keyDown(window, { code: "AltLeft", key: "Alt", altKey: true, shiftKey: true });
    fireEvent.click(screen.getByTitle("Save shortcut"));
    await waitFor(() => expect(updates()).toHaveLength(1));
    const checked = bridge.calls.filter((c) => c.cmd === "validate_shortcut_key").map((c) => c.args.key);
    expect(checked).toEqual(["shift+up", "alt+shift+up", "alt+shift+down", "alt+shift+left", "alt+shift+right"]);
    expect(JSON.parse(localStorage.getItem("shortcuts")!).bindings.move_window.key).toBe("alt+shift");
  });

  it("keeps a combination the native side does not support out of storage", async () => {
    bridge.handle("validate_shortcut_key", () => false);
    renderPage();
    fireEvent.click(card("screenshot").querySelector("button[title='Change this shortcut']")!);
    fireEvent.keyDown(window, { code: "KeyJ", key: "j", altKey: true });
    fireEvent.click(screen.getByTitle("Save shortcut"));
    await waitFor(() => expect(screen.getByText("This shortcut combination is not supported")).toBeTruthy());
    expect(updates()).toHaveLength(0);
  });
});

function renderPage() {
  render(
    <MemoryRouter>
      <Shortcuts />
    </MemoryRouter>,
  );
}

function updateStored(bindings: Record<string, { action: string; key: string; enabled: boolean }>) {
  localStorage.setItem("shortcuts", JSON.stringify({ bindings, customActions: [] }));
}

describe("the bar at start", () => {
  it("sends the stored configuration once, however often React runs its effects", async () => {
    vi.resetModules();
    const { useOverlayApp } = await import("./use-overlay-app");
    const { installAppNative } = await import("@/tests/app-native");
    const { AppProvider } = await import("@/settings/app-context");
    localStorage.setItem("shortcuts", JSON.stringify({ bindings: { screenshot: { action: "screenshot", key: "alt+s", enabled: true } } }));
    const bridge = installAppNative({ update_shortcuts: () => null, stop_system_audio_capture: () => null });
    function Bar() {
      useOverlayApp();
      return null;
    }
    const first = render(
      <StrictMode>
        <AppProvider catalogue={PROVIDER_CATALOGUE}>
          <Bar />
        </AppProvider>
      </StrictMode>,
    );
    first.unmount();
    render(
      <AppProvider catalogue={PROVIDER_CATALOGUE}>
        <Bar />
      </AppProvider>,
    );
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "update_shortcuts")).toBe(true));
    const sent = bridge.calls.filter((c) => c.cmd === "update_shortcuts");
    expect(sent).toHaveLength(1);
    const config = sent[0].args.config as { bindings: Record<string, { key: string }> };
    expect(config.bindings.screenshot.key).toBe("alt+s");
    expect(config.bindings.toggle_window.key).toBe("ctrl+backslash");
    bridge.restore();
    localStorage.clear();
  });
});
