// What the bar sets up once per page: no browser tooltips, and a console warning when some
// global shortcuts could not be registered. Sending the stored shortcut set at start, moving old
// chat history into the database and the system-audio assistant are added here with their features.
import { useEffect } from "react";
import { useTitles } from "@/app/kit/use-titles";

export const SHORTCUT_REGISTRATION_ERROR_EVENT = "shortcutRegistrationError";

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

export function useOverlayApp() {
  useTitles();
  useEffect(() => {
    const onFailure = (event: Event) => {
      const failures = shortcutFailures((event as CustomEvent).detail);
      if (failures.length > 0) console.warn("Some shortcuts could not be registered:", failures);
    };
    window.addEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
    return () => window.removeEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onFailure);
  }, []);
}
