// What the provider pages and the screenshot page read and change.
import { useEffect, useState } from "react";
import { useCatalogue } from "./catalogue-context";
import { useProviderChoice } from "./provider-choice";
import { useScreenshotConfig } from "./screenshot";
import type { CurlProvider, TemplateVariable } from "./provider-catalogue";
import type { ScreenshotConfig } from "./stored-values";

// The variables of the selected template; an id that is empty or unknown keeps the last list.
function useTemplateVariables(providerId: string, providers: CurlProvider[]): TemplateVariable[] {
  const catalogue = useCatalogue();
  const [variables, setVariables] = useState<TemplateVariable[]>([]);
  const template = providerId ? providers.find((p) => p.id === providerId)?.curl : undefined;
  const found = template !== undefined;
  // Recomputed when the chosen id changes; the template of one id does not change under it.
  useEffect(() => {
    if (template !== undefined) setVariables(catalogue.extractVariables(template));
  }, [providerId, found]);
  return variables;
}

export function useSettings() {
  const [screenshotConfiguration, setScreenshotConfiguration] = useScreenshotConfig();
  const ai = useProviderChoice("AI");
  const stt = useProviderChoice("STT");

  // Written only when it changes: every write reaches the other windows as a storage event.
  const change = <K extends keyof ScreenshotConfig>(key: K, value: ScreenshotConfig[K]) => {
    if (Object.is(screenshotConfiguration[key], value)) return;
    setScreenshotConfiguration({ ...screenshotConfiguration, [key]: value });
  };

  const variables = useTemplateVariables(ai.selected.provider, ai.all);
  const sttVariables = useTemplateVariables(stt.selected.provider, stt.all);

  return {
    screenshotConfiguration,
    setScreenshotConfiguration,
    handleScreenshotModeChange: (mode: ScreenshotConfig["mode"]) => change("mode", mode),
    handleScreenshotPromptChange: (prompt: string) => change("autoPrompt", prompt),
    handleScreenshotEnabledChange: (enabled: boolean) => change("enabled", enabled),
    allAiProviders: ai.all,
    allSttProviders: stt.all,
    selectedAIProvider: ai.selected,
    selectedSttProvider: stt.selected,
    onSetSelectedAIProvider: ai.select,
    onSetSelectedSttProvider: stt.select,
    onChooseAIProvider: ai.choose,
    onChooseSttProvider: stt.choose,
    onTypeAIVariable: ai.storeTyped,
    onTypeSttVariable: stt.storeTyped,
    variables,
    sttVariables,
  };
}
