// The hook through which the overlay's components use the shortcut event bridge and the shortcut
// commands. Every function it gives keeps its identity across renders.
import { useEffect } from "react";
import { invoke } from "@/shell/bridge";
import {
  installShortcutListeners,
  registerAudioCallback,
  registerCustomShortcutCallback,
  registerFocusCallback,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  unregisterCustomShortcutCallback,
} from "@/shell/shortcut-events";
import { getShortcutsConfig } from "./shortcuts-config";

async function checkShortcutsRegistered(): Promise<boolean> {
  try {
    return await invoke<boolean>("check_shortcuts_registered");
  } catch (error) {
    console.error("Failed to check shortcuts:", error);
    return false;
  }
}

async function getShortcuts(): Promise<Record<string, string> | null> {
  try {
    return await invoke<Record<string, string>>("get_registered_shortcuts");
  } catch (error) {
    console.error("Failed to get shortcuts:", error);
    return null;
  }
}

async function updateShortcuts(): Promise<boolean> {
  try {
    await invoke("update_shortcuts", { config: getShortcutsConfig() });
    return true;
  } catch (error) {
    console.error("Failed to update shortcuts:", error);
    return false;
  }
}

const api = {
  checkShortcutsRegistered,
  getShortcuts,
  updateShortcuts,
  registerFocusCallback,
  registerAudioCallback,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  registerCustomShortcutCallback,
  unregisterCustomShortcutCallback,
};

export function useGlobalShortcuts() {
  useEffect(() => {
    void installShortcutListeners();
  }, []);
  return api;
}
