// The window preferences (taskbar icon, always on top, launch at login): applied on the native
// side when a window starts and whenever they change, here or in the other window.
import { createContext, useContext, useEffect, useRef } from "react";
import { invoke } from "@/shell/bridge";
import { STORAGE_KEYS } from "./storage-keys";
import { safeLocalStorage } from "./safe-storage";
import {
  completeStoredCustomizable,
  customizableSetting,
  updateAlwaysOnTop,
  updateAppIconVisibility,
  updateAutostart,
  type CustomizableState,
} from "./customizable";

const AUTOSTART_ENABLE = "plugin:autostart|enable";
const AUTOSTART_DISABLE = "plugin:autostart|disable";

/** The native commands that apply the window preferences. */
type WindowPreference = "set_app_icon_visibility" | "set_always_on_top";

const preferenceArgs = (cmd: WindowPreference, value: boolean) => (cmd === "set_app_icon_visibility" ? { visible: value } : { enabled: value });

export interface WindowPrefToggles {
  toggleAppIconVisibility: (visible: boolean) => Promise<void>;
  toggleAlwaysOnTop: (enabled: boolean) => Promise<void>;
  toggleAutostart: (enabled: boolean) => Promise<void>;
}

export const WindowPrefsContext = createContext<WindowPrefToggles | null>(null);

/**
 * Run once per window (by the application context): sends the preferences and gives the toggles,
 * which share with it the record of what the native side was last sent.
 */
export function useWindowPrefsOwner(): WindowPrefToggles {
  const customizable = customizableSetting.useValue();

  // A record from an older version lacks parts: it is completed once, at start.
  useEffect(() => completeStoredCustomizable(), []);

  // The window preferences go to the native side when this window starts and then only when one
  // of their values changes (a toggle, or the other window's change), each one alone: every call
  // re-applies the window's state natively. Read at once, so they go as stored; a default sent
  // first and the stored value after it would make the bar change level at every start.
  const sent = useRef<Partial<Record<WindowPreference, boolean>>>({});
  const appIconVisible = customizable.appIcon.isVisible;
  const alwaysOnTop = customizable.alwaysOnTop.isEnabled;
  useEffect(() => {
    const calls: Promise<unknown>[] = [];
    for (const [preference, value] of [
      ["set_app_icon_visibility", appIconVisible],
      ["set_always_on_top", alwaysOnTop],
    ] as const) {
      if (sent.current[preference] === value) continue;
      sent.current[preference] = value;
      calls.push(invoke(preference, preferenceArgs(preference, value)));
    }
    if (calls.length > 0) Promise.all(calls).catch((error) => console.error("Failed to apply customizable settings:", error));
  }, [appIconVisible, alwaysOnTop]);

  // First run: apply the launch-at-login default once; a failure leaves the flag unset so the
  // next start tries again.
  const autostartStarted = useRef(false);
  useEffect(() => {
    if (autostartStarted.current) return;
    autostartStarted.current = true;
    if (safeLocalStorage.getItem(STORAGE_KEYS.AUTOSTART_INITIALIZED) !== null) return;
    const enabled = customizableSetting.read().autostart?.isEnabled ?? true;
    invoke(enabled ? AUTOSTART_ENABLE : AUTOSTART_DISABLE)
      .then(() => safeLocalStorage.setItem(STORAGE_KEYS.AUTOSTART_INITIALIZED, "true"))
      .catch((error) => console.debug("Autostart initialization skipped:", error));
  }, []);

  // A window preference is stored first and kept even when the native side refuses it. The toggle
  // sends it itself, so the effect above does not send it again.
  const applyWindowToggle = async (store: () => CustomizableState, cmd: WindowPreference, value: boolean, failure: string) => {
    sent.current[cmd] = value;
    store();
    try {
      await invoke(cmd, preferenceArgs(cmd, value));
    } catch (error) {
      console.error(failure, error);
    }
  };

  const toggleAppIconVisibility = (visible: boolean) =>
    applyWindowToggle(() => updateAppIconVisibility(visible), "set_app_icon_visibility", visible, "Failed to toggle app icon visibility:");

  const toggleAlwaysOnTop = (enabled: boolean) =>
    applyWindowToggle(() => updateAlwaysOnTop(enabled), "set_always_on_top", enabled, "Failed to toggle always on top:");

  const toggleAutostart = async (enabled: boolean) => {
    updateAutostart(enabled);
    try {
      await invoke(enabled ? AUTOSTART_ENABLE : AUTOSTART_DISABLE);
    } catch (error) {
      console.error("Failed to toggle autostart:", error);
      updateAutostart(!enabled);
    }
  };

  return { toggleAppIconVisibility, toggleAlwaysOnTop, toggleAutostart };
}

/** The window preferences and their toggles. */
export function useWindowPrefs(): WindowPrefToggles & { customizable: CustomizableState } {
  const toggles = useContext(WindowPrefsContext);
  if (!toggles) throw new Error("useWindowPrefs must be used within a AppProvider");
  return { customizable: customizableSetting.useValue(), ...toggles };
}
