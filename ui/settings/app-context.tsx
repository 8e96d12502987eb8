// The application context: what every routed window sets up once (the provider catalogue the
// entry hands in, the window preferences, the image rule) and, for the answer engines, all the
// preferences in one value. Each preference has its own hook and stored setting; a component that
// needs one uses that hook.
import { useContext, useEffect, useRef, type ReactNode } from "react";
import { CatalogueContext } from "./catalogue-context";
import type { CurlProvider, ProviderCatalogue, SelectedProvider } from "./provider-catalogue";
import type { ScreenshotConfig, SelectedAudioDevices } from "./stored-values";
import type { CustomizableState } from "./customizable";
import { SystemPromptContext, useSystemPrompt, useSystemPromptOwner } from "./system-prompt";
import { useProviderChoice } from "./provider-choice";
import { useScreenContextOnSend, useScreenshotConfig } from "./screenshot";
import { useAudioDevices } from "./audio-devices";
import { applyImageSupport, setSupportsImages, useSupportsImages } from "./image-support";
import { useHostedEnabled } from "./hosted";
import { useHostedSwitch } from "./use-hosted-switch";
import { useWindowPrefs, useWindowPrefsOwner, WindowPrefsContext } from "./window-prefs";
import { reloadStoredSettings } from "./stored-setting";

export interface AppContextValue {
  systemPrompt: string;
  setSystemPrompt: (prompt: string) => void;
  allAiProviders: CurlProvider[];
  customAiProviders: CurlProvider[];
  selectedAIProvider: SelectedProvider;
  onSetSelectedAIProvider: (selection: SelectedProvider) => void;
  allSttProviders: CurlProvider[];
  customSttProviders: CurlProvider[];
  selectedSttProvider: SelectedProvider;
  onSetSelectedSttProvider: (selection: SelectedProvider) => void;
  screenshotConfiguration: ScreenshotConfig;
  setScreenshotConfiguration: (config: ScreenshotConfig) => void;
  screenContextOnSend: boolean;
  setScreenContextOnSend: (enabled: boolean) => void;
  customizable: CustomizableState;
  toggleAppIconVisibility: (visible: boolean) => Promise<void>;
  toggleAlwaysOnTop: (enabled: boolean) => Promise<void>;
  toggleAutostart: (enabled: boolean) => Promise<void>;
  loadData: () => void;
  drobelApiEnabled: boolean;
  setDrobelApiEnabled: (enabled: boolean) => Promise<void>;
  selectedAudioDevices: SelectedAudioDevices;
  setSelectedAudioDevices: (devices: SelectedAudioDevices) => void;
  supportsImages: boolean;
  setSupportsImages: (supported: boolean) => void;
}

// The window's start-up work; it sits inside the catalogue so it can read the provider choice.
function WindowStartup({ children }: { children: ReactNode }) {
  const toggles = useWindowPrefsOwner();
  const systemPrompt = useSystemPromptOwner();

  // The image rule follows the hosted switch and the chosen provider.
  const hosted = useHostedEnabled();
  const ai = useProviderChoice("AI");
  const providers = useRef(ai.all);
  providers.current = ai.all;
  useEffect(() => {
    void applyImageSupport(hosted, ai.selected.provider, providers.current);
  }, [hosted, ai.selected.provider]);

  return (
    <WindowPrefsContext.Provider value={toggles}>
      <SystemPromptContext.Provider value={systemPrompt}>{children}</SystemPromptContext.Provider>
    </WindowPrefsContext.Provider>
  );
}

/** `catalogue`: the providers the program offers, handed in by the entry (the AI floor builds it). */
export function AppProvider({ catalogue, children }: { catalogue: ProviderCatalogue; children: ReactNode }) {
  return (
    <CatalogueContext.Provider value={catalogue}>
      <WindowStartup>{children}</WindowStartup>
    </CatalogueContext.Provider>
  );
}

/** Every preference in one value, for the answer engines. */
export function useApp(): AppContextValue {
  if (!useContext(CatalogueContext)) throw new Error("useApp must be used within a AppProvider");
  const [systemPrompt, setSystemPrompt] = useSystemPrompt();
  const ai = useProviderChoice("AI");
  const stt = useProviderChoice("STT");
  const [screenshotConfiguration, setScreenshotConfiguration] = useScreenshotConfig();
  const [screenContextOnSend, setScreenContextOnSend] = useScreenContextOnSend();
  const windowPrefs = useWindowPrefs();
  const [drobelApiEnabled, setDrobelApiEnabled] = useHostedSwitch();
  const [selectedAudioDevices, setSelectedAudioDevices] = useAudioDevices();
  const supportsImages = useSupportsImages();
  return {
    systemPrompt,
    setSystemPrompt,
    allAiProviders: ai.all,
    customAiProviders: ai.custom,
    selectedAIProvider: ai.selected,
    onSetSelectedAIProvider: ai.select,
    allSttProviders: stt.all,
    customSttProviders: stt.custom,
    selectedSttProvider: stt.selected,
    onSetSelectedSttProvider: stt.select,
    screenshotConfiguration,
    setScreenshotConfiguration,
    screenContextOnSend,
    setScreenContextOnSend,
    ...windowPrefs,
    loadData: reloadStoredSettings,
    drobelApiEnabled,
    setDrobelApiEnabled,
    selectedAudioDevices,
    setSelectedAudioDevices,
    supportsImages,
    setSupportsImages,
  };
}
