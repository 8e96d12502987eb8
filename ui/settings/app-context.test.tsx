import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { AppProvider, useApp, type AppContextValue } from "./app-context";
import type { CurlProvider, ProviderCatalogue } from "./provider-catalogue";
import { hostedModelSupportsImages, providerSupportsImages } from "./image-support";

// The catalogue the context reads; each test fills it as it needs.
const catalogue: ProviderCatalogue = {
  aiProviders: [],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

const WITH_IMAGE: CurlProvider = { id: "vision", curl: 'curl https://x -d \'{"img":"{{IMAGE}}","q":"{{TEXT}}"}\'' };
const TEXT_ONLY: CurlProvider = { id: "text", curl: 'curl https://x -d \'{"q":"{{TEXT}}"}\'' };

let app: AppContextValue;
function Probe() {
  app = useApp();
  return null;
}

let bridge: FakeBridge;
function fakeNative(extra: Parameters<typeof installAppNative>[0] = {}) {
  bridge = installAppNative(extra);
}

const callsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const mount = () =>
  render(
    <AppProvider catalogue={catalogue}>
      <Probe />
    </AppProvider>,
  );

beforeEach(() => {
  localStorage.clear();
  catalogue.aiProviders = [];
  fakeNative();
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

describe("AppProvider on a first start", () => {
  it("sends the defaults, switches launch at login on once and stores the defaults", async () => {
    mount();
    await waitFor(() => expect(localStorage.getItem("autostart_initialized")).toBe("true"));
    expect(callsOf("plugin:autostart|enable")).toHaveLength(1);
    expect(callsOf("set_app_icon_visibility")).toContainEqual({ visible: true });
    expect(callsOf("set_always_on_top")).toContainEqual({ enabled: false });
    expect(JSON.parse(localStorage.getItem("customizable")!)).toEqual({
      appIcon: { isVisible: true },
      alwaysOnTop: { isEnabled: false },
      autostart: { isEnabled: true },
    });
    expect(app.supportsImages).toBe(true);

    // A second window (or a restart) does not switch it again.
    cleanup();
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top").length).toBeGreaterThan(1));
    expect(callsOf("plugin:autostart|enable")).toHaveLength(1);
  });

  it("leaves the first-run flag unset when launch at login fails, so the next start retries", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    fakeNative({ "plugin:autostart|enable": () => Promise.reject("no autostart folder") });
    mount();
    await waitFor(() => expect(debug).toHaveBeenCalledWith("Autostart initialization skipped:", "no autostart folder"));
    expect(localStorage.getItem("autostart_initialized")).toBeNull();
  });
});

describe("AppProvider reading stored values", () => {
  it("uses the stored window toggles only when their flags are booleans", async () => {
    localStorage.setItem("customizable", '{"appIcon":{},"alwaysOnTop":{"isEnabled":true}}');
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top")).toContainEqual({ enabled: true }));
    for (const args of callsOf("set_app_icon_visibility")) expect(args).toEqual({ visible: true });
  });

  it("sends the stored window preferences once at start, not the defaults first", async () => {
    localStorage.setItem("customizable", '{"appIcon":{"isVisible":false},"alwaysOnTop":{"isEnabled":true},"autostart":{"isEnabled":false}}');
    localStorage.setItem("autostart_initialized", "true");
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top")).toHaveLength(1));
    // A reload of the same values (another window stored a key) sends nothing again.
    act(() => app.loadData());
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(callsOf("set_always_on_top")).toEqual([{ enabled: true }]);
    expect(callsOf("set_app_icon_visibility")).toEqual([{ visible: false }]);
  });

  it("treats malformed stored values as absent and loads the rest", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem("curl_selected_ai_provider", "[1,2]");
    localStorage.setItem("curl_selected_stt_provider", '{"provider":5}');
    localStorage.setItem("screenshot_config", "{oops");
    localStorage.setItem("selected_audio_devices", "not json");
    localStorage.setItem("system_prompt", "Be brief");
    localStorage.setItem("drobel_api_enabled", "false");
    mount();
    await waitFor(() => expect(app.systemPrompt).toBe("Be brief"));
    expect(app.selectedAIProvider).toEqual({ provider: "", variables: {} });
    expect(app.selectedSttProvider).toEqual({ provider: "", variables: {} });
    expect(app.screenshotConfiguration).toEqual({ mode: "manual", autoPrompt: "Analyze this screenshot and provide insights", enabled: true });
    expect(app.selectedAudioDevices).toEqual({ input: { id: "", name: "" }, output: { id: "", name: "" } });
    expect(console.warn).toHaveBeenCalledWith("Failed to parse screenshot configuration", expect.anything());
  });

  it("saves a cleared provider choice, so it stays cleared after a restart", async () => {
    catalogue.aiProviders = [TEXT_ONLY];
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "text", variables: { api_key: "k" } }));
    mount();
    await waitFor(() => expect(app.selectedAIProvider.provider).toBe("text"));
    act(() => app.onSetSelectedAIProvider({ provider: "", variables: {} }));
    cleanup();
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top").length).toBeGreaterThan(1));
    expect(app.selectedAIProvider).toEqual({ provider: "", variables: {} });
  });

  it("refuses a provider id that is not in the catalogue", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    catalogue.aiProviders = [TEXT_ONLY];
    mount();
    act(() => app.onSetSelectedAIProvider({ provider: "nope", variables: {} }));
    expect(warn).toHaveBeenCalledWith("Invalid AI provider ID: nope");
    expect(app.selectedAIProvider.provider).toBe("");
  });
});

describe("image support", () => {
  it.each([
    ["template with an image placeholder", "vision", true],
    ["template without one", "text", false],
    ["unknown provider", "gone", true],
    ["nothing chosen", "", true],
  ])("with the hosted service off: %s", (_name, id, expected) => {
    expect(providerSupportsImages(id, [WITH_IMAGE, TEXT_ONLY])).toBe(expected);
  });

  it.each([
    ["a model with image input", JSON.stringify({ modality: "text+image" }), true],
    ["a text model", JSON.stringify({ modality: "text" }), false],
    ["no stored model", null, false],
    ["a stored text that is not JSON", "{bad", false],
    ["a model without modality", JSON.stringify({ name: "m" }), false],
    ["JSON null", "null", false],
  ])("with the hosted service on: %s", (_name, stored, expected) => {
    expect(hostedModelSupportsImages(stored)).toBe(expected);
  });

  it("follows the chosen provider and stores the result for the other window", async () => {
    catalogue.aiProviders = [WITH_IMAGE, TEXT_ONLY];
    mount();
    act(() => app.onSetSelectedAIProvider({ provider: "text", variables: {} }));
    await waitFor(() => expect(localStorage.getItem("supports_images")).toBe("false"));
    expect(app.supportsImages).toBe(false);
    act(() => app.onSetSelectedAIProvider({ provider: "vision", variables: {} }));
    await waitFor(() => expect(app.supportsImages).toBe(true));
    expect(localStorage.getItem("supports_images")).toBe("true");
  });

  it("with the hosted switch on and no stored model gives false", async () => {
    mount();
    await act(() => app.setDrobelApiEnabled(true));
    expect(app.supportsImages).toBe(false);
    expect(localStorage.getItem("drobel_api_enabled")).toBe("true");
  });

  it("a late settings-file reply does not overwrite a newer answer", async () => {
    let answerLate: (value: unknown) => void = () => {};
    fakeNative({ secure_storage_get: () => new Promise((resolve) => (answerLate = resolve)) });
    localStorage.setItem("drobel_api_enabled", "true");
    mount();
    await waitFor(() => expect(callsOf("secure_storage_get").length).toBeGreaterThan(0));
    // The switch goes off before the hosted check answers: the provider rule (nothing chosen) says true.
    await act(() => app.setDrobelApiEnabled(false));
    expect(app.supportsImages).toBe(true);
    await act(async () => answerLate({ selected_drobel_model: JSON.stringify({ modality: "text" }) }));
    expect(app.supportsImages).toBe(true);
    expect(localStorage.getItem("supports_images")).toBe("true");
  });
});

describe("toggles", () => {
  it("a failed launch-at-login change puts the switch back", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mount();
    await waitFor(() => expect(localStorage.getItem("autostart_initialized")).toBe("true"));
    bridge.handle("plugin:autostart|disable", () => Promise.reject("permission denied"));
    await act(() => app.toggleAutostart(false));
    expect(error).toHaveBeenCalledWith("Failed to toggle autostart:", "permission denied");
    expect(app.customizable.autostart.isEnabled).toBe(true);
    expect(JSON.parse(localStorage.getItem("customizable")!).autostart).toEqual({ isEnabled: true });
  });

  it("always on top is sent to the native side and kept when the native side fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mount();
    await act(() => app.toggleAlwaysOnTop(true));
    expect(callsOf("set_always_on_top")).toContainEqual({ enabled: true });
    bridge.handle("set_always_on_top", () => Promise.reject("no window"));
    await act(() => app.toggleAlwaysOnTop(false));
    expect(error).toHaveBeenCalledWith("Failed to toggle always on top:", "no window");
    expect(app.customizable.alwaysOnTop.isEnabled).toBe(false);
    expect(JSON.parse(localStorage.getItem("customizable")!).alwaysOnTop).toEqual({ isEnabled: false });
  });

  it("another window's change of a listed key reloads the preferences", async () => {
    mount();
    localStorage.setItem("customizable", JSON.stringify({ appIcon: { isVisible: false }, alwaysOnTop: { isEnabled: true }, autostart: { isEnabled: true } }));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "customizable", newValue: localStorage.getItem("customizable") }));
    });
    await waitFor(() => expect(app.customizable.appIcon.isVisible).toBe(false));
    expect(callsOf("set_app_icon_visibility")).toContainEqual({ visible: false });
  });
});

describe("the window preferences on the native side", () => {
  const storeFromOtherWindow = (key: string, value: string) => {
    localStorage.setItem(key, value);
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key, newValue: value })));
  };
  const stored = (visible: boolean, onTop: boolean) =>
    JSON.stringify({ appIcon: { isVisible: visible }, alwaysOnTop: { isEnabled: onTop }, autostart: { isEnabled: true } });

  it("are sent once at start, as stored, and not again while the other window stores other values", async () => {
    catalogue.aiProviders = [TEXT_ONLY];
    localStorage.setItem("customizable", stored(false, true));
    mount();
    await waitFor(() => expect(app.customizable.alwaysOnTop.isEnabled).toBe(true));
    await waitFor(() => expect(callsOf("set_always_on_top")).toContainEqual({ enabled: true }));
    const before = bridge.calls.length;
    // A key typed into a Dev space field there, one at a time; the same preferences stored again.
    for (const typed of ["s", "sk", "sk-", "sk-1"])
      storeFromOtherWindow("curl_selected_ai_provider", JSON.stringify({ provider: "text", variables: { api_key: typed } }));
    storeFromOtherWindow("system_prompt", "Be brief");
    storeFromOtherWindow("customizable", stored(false, true));
    await waitFor(() => expect(app.selectedAIProvider.variables).toEqual({ api_key: "sk-1" }));
    expect(app.systemPrompt).toBe("Be brief");
    expect(bridge.calls.slice(before).map((c) => c.cmd)).toEqual([]);
    expect(callsOf("set_always_on_top")).toEqual([{ enabled: true }]);
    expect(callsOf("set_app_icon_visibility")).toEqual([{ visible: false }]);
  });

  it("a toggle sends its own preference once; the other window's change sends only what changed", async () => {
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top")).toEqual([{ enabled: false }]));
    await act(() => app.toggleAlwaysOnTop(true));
    expect(callsOf("set_always_on_top")).toEqual([{ enabled: false }, { enabled: true }]);
    expect(callsOf("set_app_icon_visibility")).toEqual([{ visible: true }]);

    storeFromOtherWindow("customizable", stored(false, true));
    await waitFor(() => expect(callsOf("set_app_icon_visibility")).toEqual([{ visible: true }, { visible: false }]));
    expect(callsOf("set_always_on_top")).toHaveLength(2);
  });

  it("a change stored by the other window re-reads only its own key", async () => {
    catalogue.aiProviders = [TEXT_ONLY];
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top")).toHaveLength(1));
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    storeFromOtherWindow("curl_selected_ai_provider", JSON.stringify({ provider: "text", variables: {} }));
    await waitFor(() => expect(app.selectedAIProvider.provider).toBe("text"));
    expect(new Set(getItem.mock.calls.map(([key]) => key))).toEqual(new Set(["curl_selected_ai_provider"]));
  });
});

describe("provider choices across windows", () => {
  it.each([
    ["curl_selected_ai_provider", () => app.selectedAIProvider],
    ["curl_selected_stt_provider", () => app.selectedSttProvider],
  ])("a %s change received from the other window is taken, never written back", async (key, selected) => {
    catalogue.aiProviders = [TEXT_ONLY];
    catalogue.sttProviders = [{ id: "whisper", curl: "curl https://x -F file=@{{AUDIO}}" }];
    mount();
    await waitFor(() => expect(callsOf("set_always_on_top").length).toBeGreaterThan(0));
    const id = key.includes("_ai_") ? "text" : "whisper";
    const received = JSON.stringify({ provider: id, variables: { api_key: "sk-te" } });
    localStorage.setItem(key, received);
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key, newValue: received })));
    await waitFor(() => expect(selected().variables).toEqual({ api_key: "sk-te" }));
    // Writing it back would overwrite what the other window typed since, losing keystrokes.
    expect(setItem.mock.calls.filter(([name]) => name === key)).toEqual([]);
  });

  it("a choice made in this window is stored at once, each keystroke in turn", async () => {
    catalogue.aiProviders = [TEXT_ONLY];
    mount();
    for (const typed of ["s", "sk", "sk-", "sk-t"]) {
      act(() => app.onSetSelectedAIProvider({ provider: "text", variables: { api_key: typed } }));
      expect(JSON.parse(localStorage.getItem("curl_selected_ai_provider")!)).toEqual({ provider: "text", variables: { api_key: typed } });
    }
  });
});

describe("useApp", () => {
  it("outside a provider names the mistake", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useApp must be used within a AppProvider");
  });
});
