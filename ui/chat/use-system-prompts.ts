// The system-prompt library for the page that manages it: the list, its changes, and the choice
// of the prompt whose text every answer starts from.
import { useCallback, useEffect, useRef, useState } from "react";
import { systemPromptSetting, useSystemPrompt } from "@/settings/system-prompt";
import { chosenHostedPromptSetting, chosenPromptIdSetting, storedPromptId } from "./prompts/prompt-choice";
import { errorMessage } from "@/shell/error-message";
import { DEFAULT_SYSTEM_PROMPT } from "@/settings/defaults";
import { createSystemPrompt, deleteSystemPrompt, getAllSystemPrompts, updateSystemPrompt, type SystemPrompt, type SystemPromptFields } from "./system-prompts";

export function useSystemPrompts() {
  const [, setSystemPrompt] = useSystemPrompt();
  const [prompts, setPrompts] = useState<SystemPrompt[]>([]);
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selectedPromptId, setSelectedPromptId] = useState<number | null>(storedPromptId);
  // The newest list, so a prompt can be chosen right after the change that created it.
  const latestPrompts = useRef<SystemPrompt[]>([]);

  const fetchPrompts = useCallback(async () => {
    setIsLoading(true);
    setError(null);
    try {
      const list = await getAllSystemPrompts();
      latestPrompts.current = list;
      setPrompts(list);
    } catch (e) {
      console.error("Error fetching system prompts:", e);
      setError(errorMessage(e, "Failed to fetch system prompts", false));
    } finally {
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    void fetchPrompts();
  }, [fetchPrompts]);

  /** Runs one change and re-reads the list; a failure is kept for the page and rethrown. */
  const change = useCallback(
    async <T>(work: () => Promise<T>, fallback: string, logLine: string): Promise<T> => {
      setError(null);
      try {
        const result = await work();
        await fetchPrompts();
        return result;
      } catch (e) {
        console.error(logLine, e);
        setError(errorMessage(e, fallback, false));
        throw e;
      }
    },
    [fetchPrompts],
  );

  const createPrompt = useCallback(
    (data: { name: string; prompt: string }) => change(() => createSystemPrompt(data), "Failed to create system prompt", "Error creating system prompt:"),
    [change],
  );
  const updatePrompt = useCallback(
    (id: number, data: SystemPromptFields) => change(() => updateSystemPrompt(id, data), "Failed to update system prompt", "Error updating system prompt:"),
    [change],
  );
  const deletePrompt = useCallback(
    async (id: number) => {
      await change(() => deleteSystemPrompt(id), "Failed to delete system prompt", "Error deleting system prompt:");
    },
    [change],
  );

  /** Makes a text the active prompt in every window: the others hear of it through storage. */
  const activate = useCallback(
    (text: string) => {
      setSystemPrompt(text);
      systemPromptSetting.write(text);
    },
    [setSystemPrompt],
  );

  const handleSelectPrompt = useCallback(
    (id: number) => {
      const chosen = latestPrompts.current.find((p) => p.id === id);
      if (!chosen) return;
      activate(chosen.prompt);
      setSelectedPromptId(id);
      chosenPromptIdSetting.write(String(id));
      chosenHostedPromptSetting.clear();
    },
    [activate],
  );

  // The choice follows the list: the chosen prompt's text, edited or not, is the active prompt
  // everywhere; a deleted one is no longer chosen, and the default takes over only when no text
  // is left.
  useEffect(() => {
    if (selectedPromptId === null || prompts.length === 0) return;
    const chosen = prompts.find((p) => p.id === selectedPromptId);
    if (chosen) {
      if (systemPromptSetting.read() !== chosen.prompt) activate(chosen.prompt);
      else setSystemPrompt(chosen.prompt);
      return;
    }
    setSelectedPromptId(null);
    chosenPromptIdSetting.clear();
    if (systemPromptSetting.read() === null) {
      setSystemPrompt(DEFAULT_SYSTEM_PROMPT);
      systemPromptSetting.write(DEFAULT_SYSTEM_PROMPT);
    }
  }, [prompts, selectedPromptId, activate, setSystemPrompt]);

  const clearError = useCallback(() => setError(null), []);
  const clearSelectedPrompt = useCallback(() => setSelectedPromptId(null), []);

  return {
    prompts,
    isLoading,
    error,
    selectedPromptId,
    createPrompt,
    updatePrompt,
    deletePrompt,
    refreshPrompts: fetchPrompts,
    clearError,
    handleSelectPrompt,
    /** A hosted prompt took the stored prompt's place in this window. */
    clearSelectedPrompt,
  };
}
