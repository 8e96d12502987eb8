// The web UI's shared store of preferences and provider choices: one per routed window, kept in
// step with the other window through local storage's change event.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "@/shell/bridge";
import { STORAGE_KEYS } from "@/settings/storage-keys";
import { safeLocalStorage } from "@/settings/safe-storage";
import {
  getCustomizableState,
  setCustomizableState,
  updateAlwaysOnTop,
  updateAppIconVisibility,
  updateAutostart,
  type CustomizableState,
} from "@/settings/customizable";
import type { CurlProvider, ProviderCatalogue, SelectedProvider } from "./provider-catalogue";
import {
  DEFAULT_SCREENSHOT_CONFIG,
  EMPTY_AUDIO_DEVICES,
  parseScreenshotConfig,
  parseSelectedAudioDevices,
  parseSelectedProvider,
  type ScreenshotConfig,
  type SelectedAudioDevices,
} from "./stored-values";
import { hostedSupportsImages, providerSupportsImages } from "./image-support";
import { DEFAULT_SYSTEM_PROMPT } from "./defaults";

export const AUTOSTART_ENABLE = "plugin:autostart|enable";
export const AUTOSTART_DISABLE = "plugin:autostart|disable";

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

const AppContext = createContext<AppContextValue | null>(null);
const CatalogueContext = createContext<ProviderCatalogue | null>(null);

const EMPTY_SELECTION: SelectedProvider = { provider: "", variables: {} };

/** The native commands that apply the window preferences. */
type WindowPreference = "set_app_icon_visibility" | "set_always_on_top";

const preferenceArgs = (cmd: WindowPreference, value: boolean) => (cmd === "set_app_icon_visibility" ? { visible: value } : { enabled: value });

function readStoredFlag(key: string): boolean {
  return safeLocalStorage.getItem(key) === "true";
}

function readInitialAudioDevices(): SelectedAudioDevices {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES);
  if (text === null) return EMPTY_AUDIO_DEVICES;
  try {
    return parseSelectedAudioDevices(text) ?? EMPTY_AUDIO_DEVICES;
  } catch {
    return EMPTY_AUDIO_DEVICES;
  }
}

/** `catalogue`: the providers the program offers, handed in by the entry (the AI floor builds it). */
export function AppProvider({ catalogue, children }: { catalogue: ProviderCatalogue; children: ReactNode }) {
  // The stored-value readers are made once and read the catalogue of the newest render.
  const catalogueRef = useRef(catalogue);
  catalogueRef.current = catalogue;

  const [systemPrompt, setSystemPrompt] = useState(
    () => safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT) || DEFAULT_SYSTEM_PROMPT,
  );
  const [customAiProviders, setCustomAiProviders] = useState<CurlProvider[]>([]);
  const [selectedAIProvider, setSelectedAIProvider] = useState<SelectedProvider>(EMPTY_SELECTION);
  const [customSttProviders, setCustomSttProviders] = useState<CurlProvider[]>([]);
  const [selectedSttProvider, setSelectedSttProvider] = useState<SelectedProvider>(EMPTY_SELECTION);
  const [screenshotConfiguration, setScreenshotConfiguration] = useState<ScreenshotConfig>(DEFAULT_SCREENSHOT_CONFIG);
  const [screenContextOnSend, setScreenContextOnSendState] = useState(() =>
    readStoredFlag(STORAGE_KEYS.SCREEN_CONTEXT_ON_SEND),
  );
  // Read at once, so the window preferences go to the native side once, as stored; a default
  // sent first and the stored value after it would make the bar change level at every start.
  const [customizable, setCustomizable] = useState<CustomizableState>(getCustomizableState);
  const [drobelApiEnabled, setDrobelApiEnabledState] = useState(() => readStoredFlag(STORAGE_KEYS.DROBEL_API_ENABLED));
  const [selectedAudioDevices, setSelectedAudioDevices] = useState<SelectedAudioDevices>(readInitialAudioDevices);
  const [supportsImages, setSupportsImagesState] = useState(() => {
    const stored = safeLocalStorage.getItem(STORAGE_KEYS.SUPPORTS_IMAGES);
    return stored === null || stored === "true";
  });

  const allAiProviders = [...catalogue.aiProviders, ...customAiProviders];
  const allSttProviders = [...catalogue.sttProviders, ...customSttProviders];

  // Async callbacks read the newest values through these, not the values of the render that
  // created them.
  const latest = useRef({ allAiProviders, selectedAIProvider, customizable });
  latest.current = { allAiProviders, selectedAIProvider, customizable };

  const setSupportsImages = useCallback((supported: boolean) => {
    setSupportsImagesState(supported);
    safeLocalStorage.setItem(STORAGE_KEYS.SUPPORTS_IMAGES, String(supported));
  }, []);

  // Every application of the image rule takes a ticket; a result is used only while its ticket is
  // the newest, so a slow settings-file reply cannot overwrite a later answer.
  const imageCheck = useRef(0);
  const applyImageSupport = useCallback(
    async (hosted: boolean, providerId: string) => {
      const ticket = ++imageCheck.current;
      const supported = hosted
        ? await hostedSupportsImages()
        : providerSupportsImages(providerId, latest.current.allAiProviders);
      if (ticket === imageCheck.current) setSupportsImages(supported);
    },
    [setSupportsImages],
  );

  // One reader per stored key, in the order of a whole load. A change stored by the other window
  // re-reads only its own key: a keystroke in a provider field there must not reload (and re-send)
  // everything here.
  const readers = useMemo((): [string, () => void][] => {
    const stored = (key: string) => safeLocalStorage.getItem(key);
    return [
      [
        STORAGE_KEYS.SYSTEM_PROMPT,
        () => {
          const prompt = stored(STORAGE_KEYS.SYSTEM_PROMPT);
          if (prompt) setSystemPrompt(prompt);
        },
      ],
      [
        STORAGE_KEYS.SCREENSHOT_CONFIG,
        () => {
          const screenshot = stored(STORAGE_KEYS.SCREENSHOT_CONFIG);
          if (screenshot === null) return;
          try {
            const config = parseScreenshotConfig(screenshot);
            if (config) setScreenshotConfiguration(config);
          } catch (error) {
            console.warn("Failed to parse screenshot configuration", error);
          }
        },
      ],
      [
        STORAGE_KEYS.CUSTOM_AI_PROVIDERS,
        () => {
          const customAi = stored(STORAGE_KEYS.CUSTOM_AI_PROVIDERS);
          setCustomAiProviders(customAi !== null ? catalogueRef.current.readCustomProviders(customAi, "AI") : []);
        },
      ],
      [
        STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS,
        () => {
          const customStt = stored(STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS);
          setCustomSttProviders(customStt !== null ? catalogueRef.current.readCustomProviders(customStt, "STT") : []);
        },
      ],
      // A stored selection that is not a selection counts as absent: the current one stays.
      [
        STORAGE_KEYS.SELECTED_AI_PROVIDER,
        () => {
          const selectedAi = stored(STORAGE_KEYS.SELECTED_AI_PROVIDER);
          const ai = selectedAi !== null ? parseSelectedProvider(selectedAi) : null;
          if (ai) setSelectedAIProvider(ai);
        },
      ],
      [
        STORAGE_KEYS.SELECTED_STT_PROVIDER,
        () => {
          const selectedStt = stored(STORAGE_KEYS.SELECTED_STT_PROVIDER);
          const stt = selectedStt !== null ? parseSelectedProvider(selectedStt) : null;
          if (stt) setSelectedSttProvider(stt);
        },
      ],
      [
        STORAGE_KEYS.CUSTOMIZABLE,
        () => {
          const state = getCustomizableState();
          setCustomizable(state);
          const storedState = stored(STORAGE_KEYS.CUSTOMIZABLE);
          if (storedState === null) {
            setCustomizableState(state);
          } else {
            try {
              const parsed: unknown = JSON.parse(storedState);
              if (parsed && typeof parsed === "object" && !("autostart" in parsed)) setCustomizableState(state);
            } catch (error) {
              console.debug("Failed to check customizable state schema:", error);
            }
          }
        },
      ],
      [
        STORAGE_KEYS.DROBEL_API_ENABLED,
        () => {
          const drobel = stored(STORAGE_KEYS.DROBEL_API_ENABLED);
          if (drobel !== null) setDrobelApiEnabledState(drobel === "true");
        },
      ],
      [
        STORAGE_KEYS.SELECTED_AUDIO_DEVICES,
        () => {
          const devices = stored(STORAGE_KEYS.SELECTED_AUDIO_DEVICES);
          if (devices === null) return;
          try {
            const parsed = parseSelectedAudioDevices(devices);
            if (parsed) setSelectedAudioDevices(parsed);
          } catch {
            console.warn("Failed to parse selected audio devices");
          }
        },
      ],
    ];
  }, []);

  const loadData = useCallback(() => {
    for (const [, read] of readers) read();
  }, [readers]);

  useEffect(() => {
    loadData();
  }, [loadData]);

  // The window preferences go to the native side when this window starts and then only when one
  // of their values changes here (a toggle, or the other window's change), each one alone: every
  // call re-applies the window's state natively.
  const sent = useRef<Partial<Record<WindowPreference, boolean>>>({});
  const appIconVisible = customizable.appIcon.isVisible;
  const alwaysOnTop = customizable.alwaysOnTop.isEnabled;
  useEffect(() => {
    const calls: Promise<unknown>[] = [];
    for (const [preference, value] of [
      ["set_app_icon_visibility", appIconVisible],
      ["set_always_on_top", alwaysOnTop],
    ] as const) {
      if (sent.current[preference] === value) continue;
      sent.current[preference] = value;
      calls.push(invoke(preference, preferenceArgs(preference, value)));
    }
    if (calls.length > 0) Promise.all(calls).catch((error) => console.error("Failed to apply customizable settings:", error));
  }, [appIconVisible, alwaysOnTop]);

  // First run: apply the launch-at-login default once; a failure leaves the flag unset so the
  // next start tries again.
  const autostartStarted = useRef(false);
  useEffect(() => {
    if (autostartStarted.current) return;
    autostartStarted.current = true;
    if (safeLocalStorage.getItem(STORAGE_KEYS.AUTOSTART_INITIALIZED) !== null) return;
    const enabled = latest.current.customizable.autostart?.isEnabled ?? true;
    invoke(enabled ? AUTOSTART_ENABLE : AUTOSTART_DISABLE)
      .then(() => safeLocalStorage.setItem(STORAGE_KEYS.AUTOSTART_INITIALIZED, "true"))
      .catch((error) => console.debug("Autostart initialization skipped:", error));
  }, []);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === STORAGE_KEYS.SCREEN_CONTEXT_ON_SEND || event.key === null) {
        setScreenContextOnSendState(event.newValue === "true");
      } else if (event.key === STORAGE_KEYS.SUPPORTS_IMAGES) {
        if (event.newValue !== null) setSupportsImagesState(event.newValue === "true");
      } else {
        readers.find(([key]) => key === event.key)?.[1]();
      }
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [readers]);

  useEffect(() => {
    void applyImageSupport(drobelApiEnabled, selectedAIProvider.provider);
  }, [drobelApiEnabled, selectedAIProvider.provider, applyImageSupport]);

  // A choice is stored where it is made, never from the state: the state also takes what the
  // other window stored, and writing that back could overwrite a newer value typed there since
  // (a fast typist lost characters of the API key that way).
  const onSetSelectedAIProvider = ({ provider, variables }: SelectedProvider) => {
    if (provider && !allAiProviders.some((p) => p.id === provider)) {
      console.warn(`Invalid AI provider ID: ${provider}`);
      return;
    }
    if (!drobelApiEnabled) void applyImageSupport(false, provider);
    const next = { ...selectedAIProvider, provider, variables };
    // A cleared choice is stored too, or the old one would come back at the next load.
    safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_AI_PROVIDER, JSON.stringify(next));
    setSelectedAIProvider(next);
  };

  const onSetSelectedSttProvider = ({ provider, variables }: SelectedProvider) => {
    if (provider && !allSttProviders.some((p) => p.id === provider)) {
      console.warn(`Invalid STT provider ID: ${provider}`);
      return;
    }
    const next = { ...selectedSttProvider, provider, variables };
    safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_STT_PROVIDER, JSON.stringify(next));
    setSelectedSttProvider(next);
  };

  const setScreenContextOnSend = (enabled: boolean) => {
    safeLocalStorage.setItem(STORAGE_KEYS.SCREEN_CONTEXT_ON_SEND, String(enabled));
    setScreenContextOnSendState(enabled);
  };

  // A window preference is stored first and kept even when the native side refuses it. The toggle
  // sends it itself, so the effect above does not send it again.
  const applyWindowToggle = async (stored: CustomizableState, cmd: WindowPreference, value: boolean, failure: string) => {
    sent.current[cmd] = value;
    setCustomizable(stored);
    try {
      await invoke(cmd, preferenceArgs(cmd, value));
      loadData();
    } catch (error) {
      console.error(failure, error);
    }
  };

  const toggleAppIconVisibility = (visible: boolean) =>
    applyWindowToggle(updateAppIconVisibility(visible), "set_app_icon_visibility", visible, "Failed to toggle app icon visibility:");

  const toggleAlwaysOnTop = (enabled: boolean) =>
    applyWindowToggle(updateAlwaysOnTop(enabled), "set_always_on_top", enabled, "Failed to toggle always on top:");

  const toggleAutostart = async (enabled: boolean) => {
    setCustomizable(updateAutostart(enabled));
    try {
      await invoke(enabled ? AUTOSTART_ENABLE : AUTOSTART_DISABLE);
      loadData();
    } catch (error) {
      console.error("Failed to toggle autostart:", error);
      setCustomizable(updateAutostart(!enabled));
    }
  };

  const setDrobelApiEnabled = async (enabled: boolean) => {
    setDrobelApiEnabledState(enabled);
    safeLocalStorage.setItem(STORAGE_KEYS.DROBEL_API_ENABLED, String(enabled));
    await applyImageSupport(enabled, latest.current.selectedAIProvider.provider);
    loadData();
  };

  const value: AppContextValue = {
    systemPrompt,
    setSystemPrompt,
    allAiProviders,
    customAiProviders,
    selectedAIProvider,
    onSetSelectedAIProvider,
    allSttProviders,
    customSttProviders,
    selectedSttProvider,
    onSetSelectedSttProvider,
    screenshotConfiguration,
    setScreenshotConfiguration,
    screenContextOnSend,
    setScreenContextOnSend,
    customizable,
    toggleAppIconVisibility,
    toggleAlwaysOnTop,
    toggleAutostart,
    loadData,
    drobelApiEnabled,
    setDrobelApiEnabled,
    selectedAudioDevices,
    setSelectedAudioDevices,
    supportsImages,
    setSupportsImages,
  };
  return (
    <CatalogueContext.Provider value={catalogue}>
      <AppContext.Provider value={value}>{children}</AppContext.Provider>
    </CatalogueContext.Provider>
  );
}

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used within a AppProvider");
  return value;
}

/** The provider catalogue handed to the context. */
export function useCatalogue(): ProviderCatalogue {
  const value = useContext(CatalogueContext);
  if (!value) throw new Error("useCatalogue must be used within a AppProvider");
  return value;
}
