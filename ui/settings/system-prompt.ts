// The system prompt sent with every question. The stored text is the one chosen, and every window
// sends it; a text shown in one window alone (the application context's setSystemPrompt, which
// does not store) lasts there until the stored text changes.
import { createContext, useCallback, useContext, useRef, useState } from "react";
import { DEFAULT_SYSTEM_PROMPT } from "./defaults";
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting } from "./stored-setting";

/** The chosen text; null when none is stored (an empty text counts as none). */
export const systemPromptSetting = storedSetting<string | null>(
  STORAGE_KEYS.SYSTEM_PROMPT,
  (text) => text || null,
  (text) => text ?? "",
  null,
);

type SystemPrompt = [prompt: string, showInWindow: (prompt: string) => void];

export const SystemPromptContext = createContext<SystemPrompt | null>(null);

/** Run once per window (by the application context). */
export function useSystemPromptOwner(): SystemPrompt {
  const stored = systemPromptSetting.useValue();
  const latestStored = useRef(stored);
  latestStored.current = stored;
  // A text shown in this window only, and the stored text it stands over.
  const [local, setLocal] = useState<{ text: string; over: string | null } | null>(null);
  const show = useCallback((text: string) => setLocal({ text, over: latestStored.current }), []);
  const prompt = local !== null && local.over === stored ? local.text : (stored ?? DEFAULT_SYSTEM_PROMPT);
  return [prompt, show];
}

/** The prompt this window sends, and the way to show another text here without storing it. */
export function useSystemPrompt(): SystemPrompt {
  const value = useContext(SystemPromptContext);
  if (!value) throw new Error("useSystemPrompt must be used within a AppProvider");
  return value;
}
