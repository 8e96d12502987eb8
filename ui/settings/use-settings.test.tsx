import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { AppProvider } from "./app-context";
import { useSettings } from "./use-settings";
import type { ProviderCatalogue } from "./provider-catalogue";

const catalogue: ProviderCatalogue = {
  aiProviders: [
    { id: "a", curl: "curl -H 'Authorization: {{API_KEY}}' -d '{{MODEL}}'" },
    { id: "b", curl: "curl -d '{{TOKEN}}'" },
  ],
  sttProviders: [],
  readCustomProviders: () => [],
  // Upper-case placeholder names, each once; enough for the hook's bookkeeping.
  extractVariables: (template) => [...new Set([...template.matchAll(/\{\{([A-Z_]+)\}\}/g)].map((m) => m[1]))].map((v) => ({ key: v.toLowerCase(), value: v })),
};

let settings: ReturnType<typeof useSettings>;
function Probe() {
  settings = useSettings();
  return null;
}

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installAppNative();
  render(
    <AppProvider catalogue={catalogue}>
      <Probe />
    </AppProvider>,
  );
});
afterEach(() => {
  cleanup();
  bridge.restore();
});

describe("useSettings", () => {
  it("each screenshot handler stores the whole configuration", () => {
    act(() => settings.handleScreenshotModeChange("auto"));
    act(() => settings.handleScreenshotPromptChange("Describe it"));
    act(() => settings.handleScreenshotEnabledChange(false));
    const expected = { mode: "auto", autoPrompt: "Describe it", enabled: false };
    expect(settings.screenshotConfiguration).toEqual(expected);
    expect(JSON.parse(localStorage.getItem("screenshot_config")!)).toEqual(expected);
  });

  it("a handler given the value already there stores nothing", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    act(() => settings.handleScreenshotEnabledChange(true));
    act(() => settings.handleScreenshotModeChange("manual"));
    expect(setItem.mock.calls.filter(([key]) => key === "screenshot_config")).toEqual([]);
    act(() => settings.handleScreenshotModeChange("auto"));
    act(() => settings.handleScreenshotModeChange("auto"));
    expect(setItem.mock.calls.filter(([key]) => key === "screenshot_config")).toHaveLength(1);
    setItem.mockRestore();
  });

  it("lists the chosen template's variables and keeps them while nothing valid is chosen", async () => {
    expect(settings.variables).toEqual([]);
    act(() => settings.onSetSelectedAIProvider({ provider: "a", variables: {} }));
    await waitFor(() => expect(settings.variables.map((v) => v.key)).toEqual(["api_key", "model"]));
    act(() => settings.onSetSelectedAIProvider({ provider: "b", variables: {} }));
    await waitFor(() => expect(settings.variables.map((v) => v.key)).toEqual(["token"]));
    act(() => settings.onSetSelectedAIProvider({ provider: "", variables: {} }));
    expect(settings.variables.map((v) => v.key)).toEqual(["token"]);
  });
});
