// Readers for the JSON preferences the application context loads. Each gives null for a value
// it cannot use, so one bad entry never stops the rest of the load.
import type { SelectedProvider } from "./provider-catalogue";

type ScreenshotMode = "auto" | "manual";

export interface ScreenshotConfig {
  mode: ScreenshotMode | string;
  autoPrompt: string;
  enabled: boolean;
}

const DEFAULT_SCREENSHOT_PROMPT = "Analyze this screenshot and provide insights";

export const DEFAULT_SCREENSHOT_CONFIG: ScreenshotConfig = {
  mode: "manual",
  autoPrompt: DEFAULT_SCREENSHOT_PROMPT,
  enabled: true,
};

export interface AudioDeviceChoice {
  id: string;
  name: string;
}

export interface SelectedAudioDevices {
  input: AudioDeviceChoice;
  output: AudioDeviceChoice;
}

export const EMPTY_AUDIO_DEVICES: SelectedAudioDevices = {
  input: { id: "", name: "" },
  output: { id: "", name: "" },
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Throws on text that is not JSON; null for JSON that is not an object. */
export function parseScreenshotConfig(text: string): ScreenshotConfig | null {
  const stored: unknown = JSON.parse(text);
  if (!isObject(stored)) return null;
  return {
    mode: typeof stored.mode === "string" && stored.mode ? stored.mode : "manual",
    autoPrompt: typeof stored.autoPrompt === "string" && stored.autoPrompt ? stored.autoPrompt : DEFAULT_SCREENSHOT_PROMPT,
    enabled: "enabled" in stored ? Boolean(stored.enabled) : false,
  };
}

/**
 * A stored provider selection, or null when the text is not JSON or not of the selection's
 * shape (a provider id text and a map of text variables); such a value counts as absent.
 */
export function parseSelectedProvider(text: string): SelectedProvider | null {
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(stored) || typeof stored.provider !== "string") return null;
  if (stored.variables === undefined) return { provider: stored.provider, variables: {} };
  const variables = textMap(stored.variables);
  return variables && { provider: stored.provider, variables };
}

/** A map of texts, or null when the value is anything else. */
function textMap(value: unknown): Record<string, string> | null {
  if (!isObject(value)) return null;
  const entries = Object.entries(value);
  return entries.every((entry): entry is [string, string] => typeof entry[1] === "string") ? Object.fromEntries(entries) : null;
}

/**
 * The variable values kept for each provider, by provider id; null when the text is not JSON or
 * not an object. An entry that is not a map of texts is left out, so the others stay usable.
 */
export function parseProviderVariables(text: string): Record<string, Record<string, string>> | null {
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(stored)) return null;
  return Object.fromEntries(
    Object.entries(stored).flatMap(([id, value]) => {
      const variables = textMap(value);
      return variables ? [[id, variables]] : [];
    }),
  );
}

/** Throws on text that is not JSON; null for JSON that is not an object. */
export function parseSelectedAudioDevices(text: string): SelectedAudioDevices | null {
  const stored: unknown = JSON.parse(text);
  return isObject(stored) ? (stored as unknown as SelectedAudioDevices) : null;
}
