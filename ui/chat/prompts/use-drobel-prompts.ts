// The hosted prompt gallery's state: the service's prompts and models, and choosing a prompt,
// which makes its text the active system prompt and its recommended model the hosted model.
import { useCallback, useEffect, useState } from "react";
import { useHostedEnabled } from "@/settings/hosted";
import { setSupportsImages } from "@/settings/image-support";
import { systemPromptSetting, useSystemPrompt } from "@/settings/system-prompt";
import { chosenHostedPromptSetting, chosenPromptIdSetting, type DrobelPrompt, storedHostedPrompt, storedPromptChosen } from "./prompt-choice";
import { missingHostedVariable } from "@/ai/hosted-access";
import { acceptsImages, type Model } from "@/ai/hosted-models";
import { saveHostedModel } from "@/ai/use-hosted-models";
import { invoke } from "@/shell/bridge";

export interface DrobelPromptsResponse {
  prompts: DrobelPrompt[];
  total: number;
  last_updated?: string | null;
}

const LOAD_FAILED = "Couldn’t load prompts from the hosted API";

export function isSameDrobelPrompt(a: DrobelPrompt | null, b: DrobelPrompt): boolean {
  return a !== null && a.title === b.title && a.modelId === b.modelId;
}

/** The recommended model: the first listed whose model identifier or entry id is the prompt's. */
function recommendedModel(models: Model[], prompt: DrobelPrompt): Model | undefined {
  return models.find((m) => m.model === prompt.modelId || m.id === prompt.modelId);
}

/**
 * `storedPromptId` is the stored prompt chosen in this window; `onChosen` tells the page that a
 * hosted prompt replaced it.
 */
export function useDrobelPrompts({ storedPromptId, onChosen }: { storedPromptId: number | null; onChosen: () => void }) {
  const drobelApiEnabled = useHostedEnabled();
  const [, setSystemPrompt] = useSystemPrompt();
  const [prompts, setPrompts] = useState<DrobelPrompt[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The service is not set up here at all: that is news only to a user who turned it on.
  const [notSetUp, setNotSetUp] = useState(false);
  const [lastUpdated, setLastUpdated] = useState<string | null>(null);
  const [chosen, setChosen] = useState<DrobelPrompt | null>(() => (storedPromptChosen() ? null : storedHostedPrompt()));
  const [models, setModels] = useState<Model[]>([]);

  useEffect(() => {
    let shown = true;
    void (async () => {
      setLoading(true);
      setError(null);
      try {
        const reply = await invoke<DrobelPromptsResponse>("fetch_prompts");
        if (!shown) return;
        setPrompts(Array.isArray(reply?.prompts) ? reply.prompts : []);
        if (typeof reply?.last_updated === "string") setLastUpdated(reply.last_updated);
      } catch (e) {
        console.error("Failed to fetch Drobel prompts:", e);
        if (!shown) return;
        setError(typeof e === "string" ? e : LOAD_FAILED);
        setNotSetUp(missingHostedVariable(e) !== null);
      } finally {
        if (shown) setLoading(false);
      }
    })();
    void (async () => {
      try {
        const list = await invoke<Model[]>("fetch_models");
        if (shown && Array.isArray(list)) setModels(list);
      } catch (e) {
        console.error("Failed to fetch models:", e);
      }
    })();
    return () => {
      shown = false;
    };
  }, []);

  // A stored prompt chosen here or in another window takes the place of the hosted one.
  useEffect(() => {
    if (storedPromptId !== null) setChosen(null);
  }, [storedPromptId]);
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === chosenPromptIdSetting.key && event.newValue !== null) setChosen(null);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  const choose = useCallback(
    async (prompt: DrobelPrompt) => {
      try {
        setSystemPrompt(prompt.prompt);
        setChosen(prompt);
        onChosen();
        chosenPromptIdSetting.clear();
        systemPromptSetting.write(prompt.prompt);
        chosenHostedPromptSetting.write(JSON.stringify(prompt));
        const model = recommendedModel(models, prompt);
        if (!model) return;
        if (drobelApiEnabled) setSupportsImages(acceptsImages(model));
        await saveHostedModel(model);
      } catch (e) {
        console.error("Failed to select Drobel prompt:", e);
      }
    },
    [models, drobelApiEnabled, onChosen, setSystemPrompt],
  );

  return { prompts, loading, error: notSetUp && !drobelApiEnabled ? null : error, lastUpdated, chosen, choose };
}
