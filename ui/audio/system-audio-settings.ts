// The assistant's stored settings: the voice-activity configuration, the AI context and the quick
// actions, each read once when the assistant starts and written on every change.
import { safeLocalStorage } from "@/settings/safe-storage";
import { STORAGE_KEYS } from "@/settings/storage-keys";
import { DEFAULT_VAD_CONFIG, type VadConfig } from "./vad-config";

export const VAD_CONFIG_KEY = "vad_config";
export const DEFAULT_QUICK_ACTIONS: readonly string[] = ["What should I say?", "Follow-up questions", "Fact-check", "Recap"];

export interface SystemAudioContext {
  useSystemPrompt: boolean;
  contextContent: string;
}

export function loadVadConfig(): VadConfig {
  const text = safeLocalStorage.getItem(VAD_CONFIG_KEY);
  if (text === null) return DEFAULT_VAD_CONFIG;
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) throw new Error("not a record");
    return stored as VadConfig;
  } catch (error) {
    console.error("Failed to load VAD config:", error);
    return DEFAULT_VAD_CONFIG;
  }
}

export function storeVadConfig(config: VadConfig): void {
  safeLocalStorage.setItem(VAD_CONFIG_KEY, JSON.stringify(config));
}

export function loadContext(): SystemAudioContext {
  const fallback = { useSystemPrompt: true, contextContent: "" };
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_AUDIO_CONTEXT);
  if (text === null) return fallback;
  try {
    const stored = JSON.parse(text) as Partial<SystemAudioContext> | null;
    return {
      useSystemPrompt: stored?.useSystemPrompt ?? fallback.useSystemPrompt,
      contextContent: stored?.contextContent ?? fallback.contextContent,
    };
  } catch (error) {
    console.error("Failed to load system audio context:", error);
    return fallback;
  }
}

export function storeContext(context: SystemAudioContext): void {
  try {
    localStorage.setItem(STORAGE_KEYS.SYSTEM_AUDIO_CONTEXT, JSON.stringify(context));
  } catch (error) {
    console.error("Failed to save context settings:", error);
  }
}

export function loadQuickActions(): string[] {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS);
  if (text === null) return [...DEFAULT_QUICK_ACTIONS];
  try {
    const stored: unknown = JSON.parse(text);
    if (!Array.isArray(stored) || !stored.every((a) => typeof a === "string")) throw new Error("not a list of texts");
    return stored;
  } catch (error) {
    console.error("Failed to load quick actions:", error);
    storeQuickActions([...DEFAULT_QUICK_ACTIONS]);
    return [...DEFAULT_QUICK_ACTIONS];
  }
}

export function storeQuickActions(actions: string[]): void {
  try {
    localStorage.setItem(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS, JSON.stringify(actions));
  } catch (error) {
    console.error("Failed to save quick actions:", error);
  }
}
