// The context with the real provider catalogue: built-in rows, the user's stored rows and the
// variables the chosen templates ask for.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { AppProvider, useApp } from "@/settings/app-context";
import { useSettings } from "@/settings/use-settings";
import { PROVIDER_CATALOGUE } from "./provider-catalogue";

let settings: ReturnType<typeof useSettings>;
let app: ReturnType<typeof useApp>;
function Probe() {
  settings = useSettings();
  app = useApp();
  return null;
}

const TEXT_ONLY = { curl: 'curl https://text.example/v1 -d \'{"q":"{{TEXT}}"}\'', streaming: true, responseContentPath: "a", id: "custom-1-a", isCustom: true };
const BROKEN = { curl: "curl not-an-address", streaming: true, responseContentPath: "a", id: "custom-2-b", isCustom: true };
const LEGACY_STT = {
  curl: "curl https://stt.example/v1 --data-binary {{AUDIO_BASE64}}",
  streaming: false,
  responseContentPath: "text",
  id: "custom-stt-3",
  isCustom: true,
};

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installAppNative();
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

const mount = () =>
  render(
    <AppProvider catalogue={PROVIDER_CATALOGUE}>
      <Probe />
    </AppProvider>,
  );

describe("the context's providers", () => {
  it("offers the built-in rows, then the stored rows whose templates parse", () => {
    localStorage.setItem("curl_custom_ai_providers", JSON.stringify([TEXT_ONLY, BROKEN]));
    localStorage.setItem("curl_custom_speech_providers", JSON.stringify([LEGACY_STT]));
    mount();
    expect(app.allAiProviders.map((p) => p.id)).toEqual([
      "openai",
      "claude",
      "grok",
      "gemini",
      "mistral",
      "cohere",
      "groq",
      "perplexity",
      "openrouter",
      "ollama",
      "custom-1-a",
    ]);
    expect(app.allSttProviders).toHaveLength(10);
    // An older template's audio placeholder is read under its current name.
    expect(app.allSttProviders[9].curl).toContain("--data-binary {{AUDIO}}");
  });

  it.each([
    ["openai", "AI", ["api_key", "model"]],
    ["google-stt", "STT", ["api_key", "project_id"]],
    ["azure-stt", "STT", ["region", "api_key"]],
    ["rev-ai-stt", "STT", ["api_key", "options"]],
  ])("choosing %s lists the variables its template asks for", async (id, kind, expected) => {
    mount();
    act(() => (kind === "AI" ? settings.onSetSelectedAIProvider : settings.onSetSelectedSttProvider)({ provider: id, variables: {} }));
    const list = () => (kind === "AI" ? settings.variables : settings.sttVariables).map((v) => v.key);
    await waitFor(() => expect(list()).toEqual(expected));
  });

  it("image support follows the chosen template: built-in rows take images, a text-only row does not", async () => {
    localStorage.setItem("curl_custom_ai_providers", JSON.stringify([TEXT_ONLY]));
    mount();
    act(() => app.onSetSelectedAIProvider({ provider: "custom-1-a", variables: {} }));
    await waitFor(() => expect(localStorage.getItem("supports_images")).toBe("false"));
    act(() => app.onSetSelectedAIProvider({ provider: "claude", variables: { api_key: "k" } }));
    await waitFor(() => expect(app.supportsImages).toBe(true));
    expect(JSON.parse(localStorage.getItem("curl_selected_ai_provider")!)).toEqual({ provider: "claude", variables: { api_key: "k" } });
  });

  it("a stored row that no longer parses cannot be chosen", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    localStorage.setItem("curl_custom_ai_providers", JSON.stringify([BROKEN]));
    mount();
    act(() => app.onSetSelectedAIProvider({ provider: "custom-2-b", variables: {} }));
    expect(warn).toHaveBeenCalledWith("Invalid AI provider ID: custom-2-b");
    expect(app.selectedAIProvider.provider).toBe("");
  });
});
