// What the bar sets up once per page: no browser tooltips, the stored global shortcuts sent to the
// native side and their events heard, a console warning when some of them could not be
// registered, moving old chat history into the database, the window's outline and opacity, and the
// system-audio assistant.
import { useEffect } from "react";
import { useTitles } from "@/kit/use-titles";
import { useSystemAudio } from "@/audio/use-system-audio";
import { safeLocalStorage } from "@/settings/safe-storage";
import { MIGRATION_DONE_KEY, migrateLocalStorageToSQLite } from "@/chat/legacy-migration";
import { invoke } from "@/shell/bridge";
import { SHORTCUT_REGISTRATION_ERROR_EVENT } from "@/shell/shortcut-events";
import { getShortcutsConfig } from "./shortcuts-config";
import { useGlobalShortcuts } from "./use-global-shortcuts";
import { useWindowSurfaces } from "./use-window-surfaces";

// The bar registers the stored shortcuts once per page, however often React runs its effects.
let shortcutsSent = false;

function sendStoredShortcuts() {
  if (shortcutsSent) return;
  shortcutsSent = true;
  invoke("update_shortcuts", { config: getShortcutsConfig() }).catch((error) => console.error("Failed to initialize shortcuts:", error));
}

export interface ShortcutFailure {
  action: string;
  key: string;
  error: string;
}

/** The failures worth reporting from the event's [name, shortcut, error] triples. */
export function shortcutFailures(detail: unknown): ShortcutFailure[] {
  if (!Array.isArray(detail)) return [];
  return detail
    .filter((entry): entry is unknown[] => Array.isArray(entry))
    .map(([action, key, error]) => ({ action: String(action ?? ""), key: String(key ?? ""), error: String(error ?? "") }))
    .filter((failure) => failure.action && failure.key);
}

/** Moves conversations an older version kept in local storage into the database, until done. */
async function migrateLegacyHistory(): Promise<void> {
  if (safeLocalStorage.getItem(MIGRATION_DONE_KEY) === "true") return;
  try {
    const result = await migrateLocalStorageToSQLite();
    if (result.migratedCount > 0) console.log(`Successfully migrated ${result.migratedCount} conversations to SQLite`);
    if (result.error) console.error("Migration error:", result.error);
  } catch (error) {
    console.error("Critical migration failure:", error);
  }
}

export function useOverlayApp() {
  const systemAudio = useSystemAudio();
  useTitles();
  useWindowSurfaces();
  useGlobalShortcuts();
  useEffect(sendStoredShortcuts, []);
  useEffect(() => {
    void migrateLegacyHistory();
  }, []);
  useEffect(() => {
    const onFailure = (event: Event) => {
      const failures = shortcutFailures((event as CustomEvent).detail);
      if (failures.length > 0) console.warn("Some shortcuts could not be registered:", failures);
    };
    window.addEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
    return () => window.removeEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
  }, []);
  return { systemAudio };
}
