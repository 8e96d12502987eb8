// The shortcut event bridge of a page: the native side's shortcut events reach the callbacks the
// overlay's engines register (one slot of each kind per page, a registration replacing the
// previous one; custom actions by id), and a registration failure becomes the page event
// "shortcutRegistrationError". The listeners are one set per page, however many components ask
// for them and however often React runs their effects.
import { listen } from "@/shell/bridge";

export type ShortcutCallback = () => void | Promise<void>;

/**
 * Why the question field is asked for: by the focus shortcut, or by the toggle shortcut showing
 * the bar again (`shownAgain`), which leaves the bar as the user left it.
 */
export interface FocusRequest {
  shownAgain: boolean;
}
export type FocusCallback = (request: FocusRequest) => void | Promise<void>;

export interface ShortcutCallbackSlots {
  focus: FocusCallback | null;
  audio: ShortcutCallback | null;
  screenshot: ShortcutCallback | null;
  systemAudio: ShortcutCallback | null;
}

export const shortcutCallbackSlots: ShortcutCallbackSlots = {
  focus: null,
  audio: null,
  screenshot: null,
  systemAudio: null,
};

const customShortcutCallbacks = new Map<string, ShortcutCallback>();

/** Events of the native shortcut handler, by the action they come from. */
const SHORTCUT_EVENTS = {
  focus: "focus-text-input",
  audio: "start-audio-recording",
  screenshot: "trigger-screenshot",
  systemAudio: "toggle-system-audio",
  customShortcut: "custom-shortcut-triggered",
  registrationError: "shortcut-registration-error",
} as const;

export const SHORTCUT_REGISTRATION_ERROR_EVENT = "shortcutRegistrationError";
const SCREENSHOT_GUARD_MS = 300;

export const registerFocusCallback = (callback: FocusCallback) => void (shortcutCallbackSlots.focus = callback);
export const registerAudioCallback = (callback: ShortcutCallback) => void (shortcutCallbackSlots.audio = callback);
export const registerScreenshotCallback = (callback: ShortcutCallback) => void (shortcutCallbackSlots.screenshot = callback);
export const registerSystemAudioCallback = (callback: ShortcutCallback) => void (shortcutCallbackSlots.systemAudio = callback);
export const registerCustomShortcutCallback = (id: string, callback: ShortcutCallback) => void customShortcutCallbacks.set(id, callback);
export const unregisterCustomShortcutCallback = (id: string) => void customShortcutCallbacks.delete(id);

let lastScreenshotAt = 0;

function runScreenshot() {
  const now = Date.now();
  if (now - lastScreenshotAt < SCREENSHOT_GUARD_MS) return;
  lastScreenshotAt = now;
  const callback = shortcutCallbackSlots.screenshot;
  if (!callback) {
    console.warn("Screenshot shortcut triggered but no callback registered.");
    return;
  }
  try {
    const result = callback();
    if (result && typeof result.then === "function") result.catch((reason: unknown) => console.error("Screenshot shortcut callback failed:", reason));
  } catch (error) {
    console.error("Failed to run screenshot shortcut callback:", error);
  }
}

type ListenerName = keyof typeof SHORTCUT_EVENTS;

const CLEANUP_WARNINGS: Record<ListenerName, string> = {
  focus: "Error cleaning up focus listener:",
  audio: "Error cleaning up audio listener:",
  screenshot: "Error cleaning up screenshot listener:",
  systemAudio: "Error cleaning up system audio listener:",
  customShortcut: "Error cleaning up custom shortcut listener:",
  registrationError: "Error cleaning up shortcut registration error listener:",
};

const HANDLERS: Record<ListenerName, (payload: unknown) => void> = {
  focus: (payload) => void shortcutCallbackSlots.focus?.({ shownAgain: (payload as { action?: unknown } | null)?.action === "toggle_window" }),
  audio: () => void shortcutCallbackSlots.audio?.(),
  screenshot: runScreenshot,
  systemAudio: () => void shortcutCallbackSlots.systemAudio?.(),
  customShortcut: (payload) => {
    const action = (payload as { action?: unknown } | null)?.action;
    const id = typeof action === "string" ? action : String(action);
    const callback = customShortcutCallbacks.get(id);
    if (callback) void callback();
    else console.warn("No callback registered for custom shortcut: " + id);
  },
  registrationError: (payload) => void window.dispatchEvent(new CustomEvent(SHORTCUT_REGISTRATION_ERROR_EVENT, { detail: payload })),
};

const globalEventListeners: Partial<Record<ListenerName, () => void>> = {};

async function install(): Promise<void> {
  for (const name of Object.keys(SHORTCUT_EVENTS) as ListenerName[]) {
    const stop = globalEventListeners[name];
    delete globalEventListeners[name];
    try {
      stop?.();
    } catch (error) {
      console.warn(CLEANUP_WARNINGS[name], error);
    }
  }
  try {
    for (const name of Object.keys(SHORTCUT_EVENTS) as ListenerName[])
      globalEventListeners[name] = await listen(SHORTCUT_EVENTS[name], ({ payload }) => HANDLERS[name](payload));
  } catch (error) {
    console.error("Failed to setup event listeners:", error);
  }
}

// Installations run one after another: each removes the set the one before it installed, so two
// components that ask at once still leave exactly one listener per event.
let installation: Promise<void> = Promise.resolve();

export function installShortcutListeners(): Promise<void> {
  installation = installation.then(install);
  return installation;
}
