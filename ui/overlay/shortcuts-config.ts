// The keyboard-shortcut configuration: the built-in actions with their default combinations per
// platform, the user's bindings in local storage, and the key-name rules the native side shares.
import { getPlatform } from "@/shell/platform";
import { STORAGE_KEYS } from "@/settings/storage-keys";

export interface ShortcutAction {
  id: string;
  name: string;
  description: string;
  defaultKey: { macos: string; windows: string; linux: string };
}

export interface ShortcutBinding {
  action: string;
  key: string;
  enabled: boolean;
}

export interface ShortcutsConfig {
  bindings: Record<string, ShortcutBinding>;
  customActions: ShortcutAction[];
}

export const MOVE_WINDOW_ACTION = "move_window";

const DEFAULT_SHORTCUT_ACTIONS: ShortcutAction[] = [
  {
    id: "toggle_dashboard",
    name: "Toggle Dashboard",
    description: "Open/Close the dashboard window",
    defaultKey: { macos: "cmd+shift+d", windows: "ctrl+shift+d", linux: "ctrl+shift+d" },
  },
  {
    id: "toggle_window",
    name: "Toggle Window",
    description: "Show/Hide the main window",
    defaultKey: { macos: "cmd+backslash", windows: "ctrl+backslash", linux: "ctrl+backslash" },
  },
  {
    id: "focus_input",
    name: "Refocus Input Box",
    description: "Bring Zorvek forward and place the cursor in the input area",
    defaultKey: { macos: "cmd+shift+i", windows: "ctrl+shift+i", linux: "ctrl+shift+i" },
  },
  {
    id: MOVE_WINDOW_ACTION,
    name: "Move Overlay from Any App",
    description: "Enable the move shortcut while another app has focus",
    defaultKey: { macos: "cmd", windows: "ctrl", linux: "ctrl" },
  },
  {
    id: "system_audio",
    name: "System Audio",
    description: "Toggle system audio capture",
    defaultKey: { macos: "cmd+shift+m", windows: "ctrl+shift+m", linux: "ctrl+shift+m" },
  },
  {
    id: "audio_recording",
    name: "Voice Input",
    description: "Start voice recording",
    defaultKey: { macos: "cmd+shift+a", windows: "ctrl+shift+a", linux: "ctrl+shift+a" },
  },
  {
    id: "screenshot",
    name: "Screenshot",
    description: "Capture screenshot",
    defaultKey: { macos: "cmd+shift+s", windows: "ctrl+shift+s", linux: "ctrl+shift+s" },
  },
];

const MODIFIER_NAMES = ["cmd", "ctrl", "alt", "shift"] as const;

const KEY_NAMES = new Set<string>([
  ..."abcdefghijklmnopqrstuvwxyz0123456789",
  ...Array.from({ length: 12 }, (_, i) => `f${i + 1}`),
  ...["space", "return", "enter", "tab", "backspace", "delete", "esc", "escape", "up", "down", "left", "right"],
  ...["backslash", "slash", "comma", "period", "minus", "equal", "plus", "bracketleft", "bracketright"],
  ...["semicolon", "quote", "grave"],
]);

export function getPlatformDefaultKey(action: ShortcutAction): string {
  return action.defaultKey[getPlatform()];
}

function getDefaultShortcutsConfig(): ShortcutsConfig {
  const bindings: Record<string, ShortcutBinding> = {};
  for (const action of DEFAULT_SHORTCUT_ACTIONS)
    bindings[action.id] = { action: action.id, key: getPlatformDefaultKey(action), enabled: action.id !== MOVE_WINDOW_ACTION };
  return { bindings, customActions: [] };
}

export function getShortcutsConfig(): ShortcutsConfig {
  try {
    const stored = localStorage.getItem(STORAGE_KEYS.SHORTCUTS);
    if (stored === null) return getDefaultShortcutsConfig();
    const parsed = JSON.parse(stored) as Partial<ShortcutsConfig>;
    const defaults = getDefaultShortcutsConfig();
    return {
      bindings: { ...defaults.bindings, ...(parsed.bindings ?? {}) },
      customActions: parsed.customActions ?? [],
    };
  } catch (error) {
    console.error("Failed to get shortcuts config:", error);
    return getDefaultShortcutsConfig();
  }
}

function setShortcutsConfig(config: ShortcutsConfig): void {
  try {
    localStorage.setItem(STORAGE_KEYS.SHORTCUTS, JSON.stringify(config));
  } catch (error) {
    console.error("Failed to save shortcuts config:", error);
  }
}

export function updateShortcutBinding(actionId: string, key: string, enabled = true): ShortcutsConfig {
  const config = getShortcutsConfig();
  config.bindings[actionId] = { action: actionId, key, enabled };
  setShortcutsConfig(config);
  return config;
}

export function resetShortcutsToDefaults(): ShortcutsConfig {
  const defaults = getDefaultShortcutsConfig();
  setShortcutsConfig(defaults);
  return defaults;
}

const parts = (key: string) =>
  key
    .toLowerCase()
    .split("+")
    .map((part) => part.trim());
const isModifier = (name: string) => (MODIFIER_NAMES as readonly string[]).includes(name);

// One spelling per combination: "shift+ctrl+D" and "ctrl+shift+d" are the same keys.
function normalise(key: string): string {
  const names = parts(key).map((part) => ({ cmd: "cmd", super: "cmd", control: "ctrl", option: "alt", enter: "return", escape: "esc" })[part] ?? part);
  const modifiers = MODIFIER_NAMES.filter((m) => names.includes(m));
  return [...modifiers, ...names.filter((n) => !isModifier(n)).sort()].join("+");
}

// The combinations a binding takes: the move action holds its modifiers with each arrow key.
function combinations(actionId: string, key: string): string[] {
  if (actionId === MOVE_WINDOW_ACTION) return ["up", "down", "left", "right"].map((arrow) => normalise(`${key}+${arrow}`));
  return [normalise(key)];
}

/** The other enabled actions that already use one of the combinations of `key` for `actionId`. */
export function checkShortcutConflicts(key: string, actionId: string): { key: string; actions: string[] } | null {
  const wanted = new Set(combinations(actionId, key));
  const actions = Object.entries(getShortcutsConfig().bindings)
    .filter(([id, binding]) => id !== actionId && binding.enabled && binding.key)
    .filter(([id, binding]) => combinations(id, binding.key).some((c) => wanted.has(c)))
    .map(([id]) => id);
  return actions.length > 0 ? { key, actions } : null;
}

export function validateShortcutKey(key: string): boolean {
  const list = parts(key);
  if (list.length < 2) return false;
  if (!list.some(isModifier)) return false;
  return list.every((part) => isModifier(part) || KEY_NAMES.has(part));
}

export function formatShortcutKeyForDisplay(key: string): string {
  return key
    .split("+")
    .map((part) => part.trim())
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join(" + ");
}

export function getAllShortcutActions(): ShortcutAction[] {
  return [...DEFAULT_SHORTCUT_ACTIONS, ...getShortcutsConfig().customActions];
}

const CODE_NAMES: Record<string, string> = {
  Space: "space",
  Enter: "return",
  NumpadEnter: "return",
  Tab: "tab",
  Backspace: "backspace",
  Delete: "delete",
  Escape: "esc",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  Backslash: "backslash",
  Slash: "slash",
  Comma: "comma",
  Period: "period",
  Minus: "minus",
  Equal: "equal",
  NumpadAdd: "plus",
  BracketLeft: "bracketleft",
  BracketRight: "bracketright",
  Semicolon: "semicolon",
  Quote: "quote",
  Backquote: "grave",
};

const MODIFIER_CODES = /^(Control|Shift|Alt|Meta|OS)(Left|Right)?$/;

/**
 * The key name of a physical key, from `KeyboardEvent.code` (its place, named as on a US
 * keyboard): the key itself, not what the held modifiers make of it (Shift+1 is "1", not "!").
 * "modifier" for a modifier key, null for a key that has no name here.
 */
export function keyNameFromCode(code: string): string | "modifier" | null {
  if (MODIFIER_CODES.test(code)) return "modifier";
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  const fn = /^F([1-9]|1[0-2])$/.exec(code);
  if (fn) return `f${fn[1]}`;
  return CODE_NAMES[code] ?? null;
}

// Key values named when no place names the key. Punctuation typed by a key without a place name
// (the keypad's slash, the key beside the left Shift) is not named: the punctuation names are
// places on the main block, and naming such a key after what it types would grab another key.
const VALUE_NAMES: Record<string, string> = {
  arrowup: "up",
  arrowdown: "down",
  arrowleft: "left",
  arrowright: "right",
  " ": "space",
  escape: "esc",
  enter: "return",
  "+": "plus",
};

/**
 * The key name of a pressed key on the user's layout, as the native side grabs it: a letter is
 * the letter the key types (Z on a German keyboard is the key a US keyboard has Y on), a digit or
 * a punctuation key is its place (Shift+1 is "1"; AZERTY types 1 only with Shift). A key of the
 * letter block that types a letter of another script is named by its place too; one that types
 * punctuation there (AZERTY's comma) has no name and is taken as it comes, so saving refuses it.
 */
export function keyNameOf(event: Pick<KeyboardEvent, "code" | "key">): string {
  const typed = event.key.toLowerCase();
  if (/^[a-z]$/.test(typed)) return typed;
  const place = keyNameFromCode(event.code);
  if (place === "modifier") return place;
  const letterPlace = /^Key([A-Z])$/.exec(event.code);
  if (letterPlace) return /^\p{L}$/u.test(event.key) && !/^\p{Script=Latin}$/u.test(event.key) ? letterPlace[1].toLowerCase() : typed;
  return place ?? VALUE_NAMES[typed] ?? typed;
}
