// Which prompt gives the system prompt: one of the user's stored prompts (by id) or one from the
// hosted gallery. Choosing one forgets the other.
import { STORAGE_KEYS } from "@/settings/storage-keys";
import { storedText } from "@/settings/stored-setting";

/** A prompt of the hosted gallery, as it is chosen and stored. */
export interface DrobelPrompt {
  title: string;
  prompt: string;
  modelId: string;
  modelName: string;
}

export const chosenPromptIdSetting = storedText(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID);
export const chosenHostedPromptSetting = storedText(STORAGE_KEYS.SELECTED_DROBEL_PROMPT);

/** The id of the chosen stored prompt, or null when none (or no usable id) is stored. */
export function storedPromptId(): number | null {
  const text = chosenPromptIdSetting.read();
  if (text === null || text.trim() === "") return null;
  const id = Number(text);
  return Number.isInteger(id) ? id : null;
}

/** Whether a stored prompt was chosen at all: then the hosted choice does not count. */
export const storedPromptChosen = (): boolean => chosenPromptIdSetting.read() !== null;

export function storedHostedPrompt(): DrobelPrompt | null {
  const text = chosenHostedPromptSetting.read();
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? (value as DrobelPrompt) : null;
  } catch {
    return null;
  }
}
