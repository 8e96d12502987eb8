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
  sttProviders: [
    { id: "s", curl: "curl -H 'Authorization: {{API_KEY}}' -F file=@{{AUDIO}}" },
    { id: "t", curl: "curl -F project={{PROJECT}} -F file=@{{AUDIO}}" },
  ],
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

describe("each provider keeps the values typed for it", () => {
  const kinds = [
    {
      kind: "AI",
      key: "curl_selected_ai_provider",
      first: "a",
      second: "b",
      choose: (id: string) => settings.onChooseAIProvider(id),
      type: (variables: Record<string, string>) => settings.onSetSelectedAIProvider({ provider: settings.selectedAIProvider.provider, variables }),
      selected: () => settings.selectedAIProvider,
    },
    {
      kind: "STT",
      key: "curl_selected_stt_provider",
      first: "s",
      second: "t",
      choose: (id: string) => settings.onChooseSttProvider(id),
      type: (variables: Record<string, string>) => settings.onSetSelectedSttProvider({ provider: settings.selectedSttProvider.provider, variables }),
      selected: () => settings.selectedSttProvider,
    },
  ] as const;

  it.each(kinds)(
    "$kind: choosing a provider again gives its values back; the selection keeps its stored shape",
    ({ key, first, second, choose, type, selected }) => {
      act(() => choose(first));
      expect(selected()).toEqual({ provider: first, variables: {} });
      act(() => type({ api_key: "sk-1" }));
      act(() => type({ api_key: "sk-1", model: "m-1" }));
      act(() => choose(second));
      expect(selected()).toEqual({ provider: second, variables: {} });
      act(() => type({ token: "t-2" }));

      act(() => choose(first));
      expect(selected()).toEqual({ provider: first, variables: { api_key: "sk-1", model: "m-1" } });
      expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ provider: first, variables: { api_key: "sk-1", model: "m-1" } });
      act(() => choose(second));
      expect(selected()).toEqual({ provider: second, variables: { token: "t-2" } });

      // An emptied field stays empty when its provider comes back.
      act(() => type({ token: "" }));
      act(() => choose(first));
      act(() => choose(second));
      expect(selected().variables).toEqual({ token: "" });
    },
  );

  it("values chosen before each provider kept its own are kept when another provider is chosen", () => {
    cleanup();
    localStorage.clear();
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "a", variables: { api_key: "sk-old" } }));
    render(
      <AppProvider catalogue={catalogue}>
        <Probe />
      </AppProvider>,
    );
    act(() => settings.onChooseAIProvider("b"));
    act(() => settings.onChooseAIProvider("a"));
    expect(settings.selectedAIProvider).toEqual({ provider: "a", variables: { api_key: "sk-old" } });
  });

  it("kept values that cannot be read give empty fields, and an unknown id is refused", () => {
    localStorage.setItem("curl_ai_provider_variables", JSON.stringify({ a: { api_key: 5 }, b: { token: "kept" } }));
    act(() => settings.onChooseAIProvider("a"));
    expect(settings.selectedAIProvider.variables).toEqual({});
    act(() => settings.onChooseAIProvider("b"));
    expect(settings.selectedAIProvider.variables).toEqual({ token: "kept" });
    localStorage.setItem("curl_ai_provider_variables", "not json");
    act(() => settings.onChooseAIProvider("a"));
    expect(settings.selectedAIProvider).toEqual({ provider: "a", variables: {} });

    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    act(() => settings.onChooseAIProvider("gone"));
    expect(warn).toHaveBeenCalledWith("Invalid AI provider ID: gone");
    expect(settings.selectedAIProvider.provider).toBe("a");
    warn.mockRestore();
  });
});
