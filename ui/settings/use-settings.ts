// The provider pages' and the screenshot page's view of the application context.
import { useEffect, useState } from "react";
import { STORAGE_KEYS } from "@/settings/storage-keys";
import { safeLocalStorage } from "@/settings/safe-storage";
import { useApp, useCatalogue } from "./app-context";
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
  const app = useApp();
  const { screenshotConfiguration, setScreenshotConfiguration } = app;

  // Written only when it changes: every write reaches the other windows as a storage event.
  const change = <K extends keyof ScreenshotConfig>(key: K, value: ScreenshotConfig[K]) => {
    if (Object.is(screenshotConfiguration[key], value)) return;
    const next = { ...screenshotConfiguration, [key]: value };
    setScreenshotConfiguration(next);
    safeLocalStorage.setItem(STORAGE_KEYS.SCREENSHOT_CONFIG, JSON.stringify(next));
  };

  const variables = useTemplateVariables(app.selectedAIProvider.provider, app.allAiProviders);
  const sttVariables = useTemplateVariables(app.selectedSttProvider.provider, app.allSttProviders);

  return {
    screenshotConfiguration,
    setScreenshotConfiguration,
    handleScreenshotModeChange: (mode: ScreenshotConfig["mode"]) => change("mode", mode),
    handleScreenshotPromptChange: (prompt: string) => change("autoPrompt", prompt),
    handleScreenshotEnabledChange: (enabled: boolean) => change("enabled", enabled),
    allAiProviders: app.allAiProviders,
    allSttProviders: app.allSttProviders,
    selectedAIProvider: app.selectedAIProvider,
    selectedSttProvider: app.selectedSttProvider,
    onSetSelectedAIProvider: app.onSetSelectedAIProvider,
    onSetSelectedSttProvider: app.onSetSelectedSttProvider,
    variables,
    sttVariables,
  };
}
