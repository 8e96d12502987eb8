// The window toggles kept under "customizable": Dock/taskbar icon, always on top, launch at login.
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting } from "./stored-setting";
import { safeLocalStorage } from "./safe-storage";

export interface CustomizableState {
  appIcon: { isVisible: boolean };
  alwaysOnTop: { isEnabled: boolean };
  autostart: { isEnabled: boolean };
}

const DEFAULT_CUSTOMIZABLE_STATE: CustomizableState = {
  appIcon: { isVisible: true },
  alwaysOnTop: { isEnabled: false },
  autostart: { isEnabled: true },
};

type Part = keyof CustomizableState;
const FLAG: { [P in Part]: keyof CustomizableState[P] } = {
  appIcon: "isVisible",
  alwaysOnTop: "isEnabled",
  autostart: "isEnabled",
};

// A stored part is used only when its flag is a boolean: {"appIcon": {}} or {"appIcon": {"isVisible": "no"}}
// would otherwise send `undefined` to the native side on every start.
function storedPart<P extends Part>(stored: unknown, part: P): CustomizableState[P] {
  if (stored && typeof stored === "object") {
    const value = (stored as Record<string, unknown>)[part];
    if (value && typeof value === "object") {
      const flag = (value as Record<string, unknown>)[FLAG[part] as string];
      if (typeof flag === "boolean") return { [FLAG[part]]: flag } as CustomizableState[P];
    }
  }
  return { ...DEFAULT_CUSTOMIZABLE_STATE[part] };
}

/** The parsed stored record with each unusable part replaced by its default. Throws on bad JSON. */
function parseCustomizableState(text: string): CustomizableState {
  const stored: unknown = JSON.parse(text);
  return {
    appIcon: storedPart(stored, "appIcon"),
    alwaysOnTop: storedPart(stored, "alwaysOnTop"),
    autostart: storedPart(stored, "autostart"),
  };
}

export const customizableSetting = storedSetting<CustomizableState>(
  STORAGE_KEYS.CUSTOMIZABLE,
  (text) => {
    try {
      return parseCustomizableState(text);
    } catch (error) {
      console.error("Failed to get customizable state:", error);
      return null;
    }
  },
  (state) => JSON.stringify(state),
  DEFAULT_CUSTOMIZABLE_STATE,
);

export function getCustomizableState(): CustomizableState {
  return customizableSetting.read();
}

function setCustomizableState(state: CustomizableState): void {
  try {
    customizableSetting.writeOrThrow(state);
  } catch (error) {
    console.error("Failed to save customizable state:", error);
  }
}

/** Stores the whole record when nothing is stored or a part is missing (older versions had no autostart). */
export function completeStoredCustomizable(): void {
  const state = getCustomizableState();
  const text = safeLocalStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE);
  if (text === null) {
    setCustomizableState(state);
    return;
  }
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && !("autostart" in parsed)) setCustomizableState(state);
  } catch (error) {
    console.debug("Failed to check customizable state schema:", error);
  }
}

function update(change: Partial<CustomizableState>): CustomizableState {
  const next = { ...getCustomizableState(), ...change };
  setCustomizableState(next);
  return next;
}

export const updateAppIconVisibility = (visible: boolean) => update({ appIcon: { isVisible: visible } });
export const updateAlwaysOnTop = (enabled: boolean) => update({ alwaysOnTop: { isEnabled: enabled } });
export const updateAutostart = (enabled: boolean) => update({ autostart: { isEnabled: enabled } });
