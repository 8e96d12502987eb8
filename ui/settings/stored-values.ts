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
  const variables: Record<string, string> = {};
  if (stored.variables !== undefined) {
    if (!isObject(stored.variables)) return null;
    for (const [key, value] of Object.entries(stored.variables)) {
      if (typeof value !== "string") return null;
      variables[key] = value;
    }
  }
  return { provider: stored.provider, variables };
}

/** Throws on text that is not JSON; null for JSON that is not an object. */
export function parseSelectedAudioDevices(text: string): SelectedAudioDevices | null {
  const stored: unknown = JSON.parse(text);
  return isObject(stored) ? (stored as unknown as SelectedAudioDevices) : null;
}
