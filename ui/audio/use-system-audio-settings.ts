// The assistant's own settings as the panel edits them: whether answers follow the system prompt
// or a custom context, the quick actions and the voice-activity configuration. Each is read from
// storage once when the assistant mounts and stored on every change.
import { useCallback, useRef, useState } from "react";
import { DEFAULT_SYSTEM_PROMPT } from "@/settings/defaults";
import { useSystemPrompt as useChosenSystemPrompt } from "@/settings/system-prompt";
import { invoke } from "@/shell/bridge";
import { loadContext, loadQuickActions, loadVadConfig, storeContext, storeQuickActions, storeVadConfig } from "./system-audio-settings";
import type { VadConfig } from "./vad-config";

export function useSystemAudioSettings() {
  const [systemPrompt] = useChosenSystemPrompt();
  const [initialContext] = useState(loadContext);
  const [useSystemPrompt, setUseSystemPromptState] = useState(initialContext.useSystemPrompt);
  const [contextContent, setContextContentState] = useState(initialContext.contextContent);
  const [quickActions, setQuickActions] = useState<string[]>(loadQuickActions);
  const [isManagingQuickActions, setIsManagingQuickActions] = useState(false);
  const [showQuickActions, setShowQuickActions] = useState(true);
  const [vadConfig, setVadConfig] = useState<VadConfig>(loadVadConfig);

  // What the long-lived callbacks read: always the latest render's values.
  const latest = useRef({ systemPrompt, useSystemPrompt, contextContent, vadConfig });
  latest.current = { systemPrompt, useSystemPrompt, contextContent, vadConfig };

  const setUseSystemPrompt = useCallback((on: boolean) => {
    setUseSystemPromptState(on);
    storeContext({ useSystemPrompt: on, contextContent: latest.current.contextContent });
  }, []);

  const setContextContent = useCallback((text: string) => {
    setContextContentState(text);
    latest.current.contextContent = text;
    storeContext({ useSystemPrompt: latest.current.useSystemPrompt, contextContent: text });
  }, []);

  /** A new conversation starts with the system prompt shown as chosen (the stored choice stays). */
  const showSystemPromptChosen = useCallback(() => setUseSystemPromptState(true), []);

  const addQuickAction = useCallback((action: string) => {
    setQuickActions((actions) => {
      if (!action || actions.includes(action)) return actions;
      const next = [...actions, action];
      storeQuickActions(next);
      return next;
    });
  }, []);

  const removeQuickAction = useCallback((action: string) => {
    setQuickActions((actions) => {
      const next = actions.filter((a) => a !== action);
      storeQuickActions(next);
      return next;
    });
  }, []);

  const updateVadConfiguration = useCallback(async (config: VadConfig) => {
    setVadConfig(config);
    latest.current.vadConfig = config;
    storeVadConfig(config);
    try {
      await invoke("update_vad_config", { config });
    } catch (updateError) {
      console.error("Failed to update VAD config:", updateError);
    }
  }, []);

  /** The prompt answers are asked with now: the system prompt or the custom context, else the default. */
  const systemPromptNow = useCallback(() => {
    const { systemPrompt: chosen, useSystemPrompt: followsSystem, contextContent: context } = latest.current;
    return (followsSystem ? chosen : context) || DEFAULT_SYSTEM_PROMPT;
  }, []);

  const vadConfigNow = useCallback(() => latest.current.vadConfig, []);

  return {
    useSystemPrompt,
    setUseSystemPrompt,
    showSystemPromptChosen,
    contextContent,
    setContextContent,
    quickActions,
    addQuickAction,
    removeQuickAction,
    isManagingQuickActions,
    setIsManagingQuickActions,
    showQuickActions,
    setShowQuickActions,
    vadConfig,
    vadConfigNow,
    updateVadConfiguration,
    systemPromptNow,
  };
}
