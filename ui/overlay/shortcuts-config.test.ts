import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getShortcutsConfig,
  keyNameFromCode,
  keyNameOf,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  validateShortcutKey,
} from "./shortcuts-config";
import { readKeyDown } from "./shortcut-recorder";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("stored shortcut configuration", () => {
  it("gives the platform defaults until something is stored, the move action off", () => {
    const config = getShortcutsConfig();
    expect(config.bindings.toggle_window).toEqual({ action: "toggle_window", key: "ctrl+backslash", enabled: true });
    expect(config.bindings.move_window).toEqual({ action: "move_window", key: "ctrl", enabled: false });
    expect(Object.keys(config.bindings)).toEqual([
      "toggle_dashboard",
      "toggle_window",
      "focus_input",
      "move_window",
      "system_audio",
      "audio_recording",
      "screenshot",
    ]);
    expect(localStorage.getItem("shortcuts")).toBeNull();
  });

  it("lays stored bindings over the defaults, so a newer built-in action keeps its default", () => {
    localStorage.setItem("shortcuts", JSON.stringify({ bindings: { toggle_window: { action: "toggle_window", key: "alt+w", enabled: false } } }));
    const config = getShortcutsConfig();
    expect(config.bindings.toggle_window).toEqual({ action: "toggle_window", key: "alt+w", enabled: false });
    expect(config.bindings.screenshot.key).toBe("ctrl+shift+s");
    expect(config.customActions).toEqual([]);
  });

  it("falls back to the defaults for unreadable stored text and leaves it as it is", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("shortcuts", "{not json");
    expect(getShortcutsConfig().bindings.toggle_window.key).toBe("ctrl+backslash");
    expect(error).toHaveBeenCalledWith("Failed to get shortcuts config:", expect.anything());
    expect(localStorage.getItem("shortcuts")).toBe("{not json");
  });

  it("stores one changed binding and resets to the defaults", () => {
    updateShortcutBinding("screenshot", "alt+s", false);
    expect(JSON.parse(localStorage.getItem("shortcuts")!).bindings.screenshot).toEqual({
      action: "screenshot",
      key: "alt+s",
      enabled: false,
    });
    resetShortcutsToDefaults();
    expect(getShortcutsConfig().bindings.screenshot).toEqual({ action: "screenshot", key: "ctrl+shift+s", enabled: true });
  });

  it("lists custom actions after the built-in ones", () => {
    const custom = { id: "mine", name: "Mine", description: "", defaultKey: { macos: "", windows: "", linux: "" } };
    localStorage.setItem("shortcuts", JSON.stringify({ bindings: {}, customActions: [custom] }));
    expect(
      getAllShortcutActions()
        .map((a) => a.id)
        .at(-1),
    ).toBe("mine");
  });
});

describe("conflicts", () => {
  it.each([
    ["the same text", "ctrl+shift+s", "focus_input", ["screenshot"]],
    ["another spelling of the same keys", "Shift+Ctrl+S", "focus_input", ["screenshot"]],
    ["the action's own binding", "ctrl+shift+s", "screenshot", null],
    ["a free combination", "alt+k", "screenshot", null],
    ["an arrow the move action holds once it is on", "ctrl+up", "screenshot", ["move_window"]],
    ["the move action's arrows against a binding", "ctrl+shift", "move_window", null],
  ])("%s", (_, key, actionId, expected) => {
    updateShortcutBinding("move_window", "ctrl", true);
    const conflict = checkShortcutConflicts(key, actionId);
    expect(conflict?.actions ?? null).toEqual(expected);
  });

  it("ignores a combination used by a disabled action", () => {
    updateShortcutBinding("screenshot", "ctrl+shift+s", false);
    expect(checkShortcutConflicts("ctrl+shift+s", "focus_input")).toBeNull();
  });
});

describe("key texts", () => {
  it.each([
    ["ctrl+shift+k", true],
    ["shift+k", true],
    ["ctrl+alt+shift", true],
    ["cmd+f12", true],
    ["ctrl+grave", true],
    ["k", false],
    ["ctrl", false],
    ["a+b", false],
    ["ctrl+hello", false],
    ["ctrl+!", false],
  ])("%s valid: %s", (key, valid) => expect(validateShortcutKey(key)).toBe(valid));

  it("formats for display", () => {
    expect(formatShortcutKeyForDisplay("cmd+shift+d")).toBe("Cmd + Shift + D");
    expect(formatShortcutKeyForDisplay("ctrl+backslash")).toBe("Ctrl + Backslash");
  });

  it.each([
    ["KeyK", "k"],
    ["Digit1", "1"],
    ["Numpad7", "7"],
    ["F5", "f5"],
    ["F12", "f12"],
    ["Space", "space"],
    ["Enter", "return"],
    ["Escape", "esc"],
    ["ArrowLeft", "left"],
    ["Backslash", "backslash"],
    ["BracketRight", "bracketright"],
    ["Backquote", "grave"],
    ["Quote", "quote"],
    ["NumpadAdd", "plus"],
    ["ShiftLeft", "modifier"],
    ["ControlRight", "modifier"],
    ["MetaLeft", "modifier"],
    ["F13", null],
  ])("the key at %s is %s", (code, name) => expect(keyNameFromCode(code)).toBe(name));
});

describe("the name of a pressed key on the user's layout", () => {
  it.each([
    // [layout, what the key is, KeyboardEvent.code, KeyboardEvent.key, name]
    ["us", "Z", "KeyZ", "Z", "z"],
    ["de", "Z (where US has Y)", "KeyY", "z", "z"],
    ["de", "Y (where US has Z)", "KeyZ", "y", "y"],
    ["fr", "A (where US has Q)", "KeyQ", "a", "a"],
    ["fr", "M (where US has the semicolon)", "Semicolon", "m", "m"],
    ["fr", "the 1 key unshifted: &", "Digit1", "&", "1"],
    ["fr", "the 1 key with Shift", "Digit1", "1", "1"],
    ["us", "Shift+1", "Digit1", "!", "1"],
    ["de", "ß, at the US minus", "Minus", "ß", "minus"],
    ["de", "minus, at the US slash", "Slash", "-", "slash"],
    ["de", "Shift with the same key", "Slash", "_", "slash"],
    ["fr", "a dead key", "BracketLeft", "Dead", "bracketleft"],
    ["fr", "the comma where US has M: no name", "KeyM", ",", ","],
    ["ru", "a Cyrillic letter: its place", "KeyZ", "я", "z"],
    ["us", "the keypad's plus", "NumpadAdd", "+", "plus"],
    ["us", "the keypad's slash: no name", "NumpadDivide", "/", "/"],
    ["us", "an arrow", "ArrowUp", "ArrowUp", "up"],
    ["us", "a modifier", "ShiftLeft", "Shift", "modifier"],
  ])("%s layout, %s: code %s with key %s is named %s", (_layout, _what, code, key, name) => expect(keyNameOf({ code, key })).toBe(name));
});

describe("recording a key press", () => {
  const press = (code: string, key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    code,
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });

  it.each([
    [
      "Shift+1 records the digit, not what Shift makes of it",
      press("Digit1", "!", { ctrlKey: true, shiftKey: true }),
      false,
      { parts: ["ctrl", "shift", "1"] },
    ],
    ["on a German layout Z is the key a US keyboard has Y on", press("KeyY", "Z", { ctrlKey: true, shiftKey: true }), false, { parts: ["ctrl", "shift", "z"] }],
    ["Meta and Control together are one platform modifier", press("KeyK", "k", { ctrlKey: true, metaKey: true }), false, { parts: ["ctrl", "k"] }],
    ["a key alone is refused", press("KeyK", "k"), false, { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" }],
    [
      "a modifier alone waits",
      press("ShiftLeft", "Shift", { shiftKey: true }),
      false,
      { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" },
    ],
    // Holding Ctrl and then Shift on the way to Ctrl+Shift+Z: no key yet, nothing to save.
    [
      "modifiers without a key wait",
      press("ShiftLeft", "Shift", { ctrlKey: true, shiftKey: true }),
      false,
      { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" },
    ],
    ["the move action takes modifiers only", press("KeyX", "x", { ctrlKey: true, shiftKey: true }), true, { parts: ["ctrl", "shift"] }],
    [
      "the move action refuses arrows",
      press("ArrowUp", "ArrowUp", { ctrlKey: true }),
      true,
      { message: "Arrow keys are automatic for Move Window. Only set modifiers." },
    ],
    ["the move action needs a modifier", press("KeyX", "x"), true, { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift)" }],
  ])("%s", (_, event, move, expected) => expect(readKeyDown(event, move, false)).toEqual(expected));

  it("writes cmd for the platform modifier on macOS", () => {
    expect(readKeyDown(press("KeyK", "k", { metaKey: true, shiftKey: true }), false, true)).toEqual({ parts: ["cmd", "shift", "k"] });
  });
});
