import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  addCustomAiProvider,
  addCustomSttProvider,
  getCustomAiProviders,
  getCustomSttProviders,
  removeCustomAiProvider,
  removeCustomSttProvider,
  updateCustomAiProvider,
  updateCustomSttProvider,
  validateAndProcessCurlProviders,
} from "./custom-providers";

const AI_KEY = "curl_custom_ai_providers";
const STT_KEY = "curl_custom_speech_providers";
const TEMPLATE = 'curl https://a.example/v1 -d \'{"q":"{{TEXT}}"}\'';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("custom AI providers", () => {
  it("adds rows with their keys in stored order and a custom id, then updates and removes them", () => {
    const row = addCustomAiProvider({ curl: TEMPLATE, streaming: true, responseContentPath: "text" })!;
    expect(row.id).toMatch(/^custom-\d+-[0-9a-z]{1,9}$/);
    expect(Object.keys(JSON.parse(localStorage.getItem(AI_KEY)!)[0])).toEqual(["curl", "streaming", "responseContentPath", "id", "isCustom"]);

    const second = addCustomAiProvider({ curl: TEMPLATE, streaming: false, responseContentPath: "a" })!;
    expect(second.id).not.toBe(row.id);
    expect(updateCustomAiProvider(row.id, { responseContentPath: "choices[0].message.content" })).toBe(true);
    expect(updateCustomAiProvider("custom-unknown", { responseContentPath: "x" })).toBe(false);
    expect(getCustomAiProviders().map((r) => [r.id, r.responseContentPath])).toEqual([
      [row.id, "choices[0].message.content"],
      [second.id, "a"],
    ]);

    expect(removeCustomAiProvider(row.id)).toBe(true);
    expect(removeCustomAiProvider(row.id)).toBe(false);
    expect(getCustomAiProviders().map((r) => r.id)).toEqual([second.id]);
  });

  it("reads only well-formed custom rows, and survives a damaged list", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem(
      AI_KEY,
      JSON.stringify([
        { id: "a", isCustom: true, curl: TEMPLATE },
        { id: "b", isCustom: false, curl: TEMPLATE },
        { isCustom: true, curl: TEMPLATE },
        { id: "c", isCustom: true, curl: 5 },
        null,
      ]),
    );
    expect(getCustomAiProviders().map((r) => r.id)).toEqual(["a"]);
    localStorage.setItem(AI_KEY, '{"not": "a list"}');
    expect(getCustomAiProviders()).toEqual([]);
    localStorage.setItem(AI_KEY, "[not json");
    expect(getCustomAiProviders()).toEqual([]);
    expect(error).toHaveBeenCalledWith("Error retrieving custom AI providers:", expect.any(SyntaxError));
  });

  it("reports a failed write instead of claiming the row was added", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(addCustomAiProvider({ curl: TEMPLATE, streaming: true, responseContentPath: "x" })).toBeUndefined();
    expect(error).toHaveBeenCalledWith("Error adding custom AI provider:", expect.any(Error));
  });
});

describe("custom speech-to-text providers", () => {
  it("always store streaming off and use the stt id form", () => {
    const row = addCustomSttProvider({ curl: "curl https://a.example -F file={{AUDIO}}", streaming: true, responseContentPath: "text" })!;
    expect(row).toMatchObject({ streaming: false, isCustom: true });
    expect(row.id).toMatch(/^custom-stt-\d+$/);
    expect(updateCustomSttProvider(row.id, { streaming: true })).toBe(true);
    expect(getCustomSttProviders()[0].streaming).toBe(false);
  });

  it("keep rows without a text template when reading", () => {
    localStorage.setItem(STT_KEY, JSON.stringify([{ id: "s", isCustom: true }]));
    expect(getCustomSttProviders().map((r) => r.id)).toEqual(["s"]);
  });
});

describe("removing a custom provider", () => {
  it.each([
    ["AI", addCustomAiProvider, removeCustomAiProvider, "curl_ai_provider_variables", "curl_stt_provider_variables"],
    ["STT", addCustomSttProvider, removeCustomSttProvider, "curl_stt_provider_variables", "curl_ai_provider_variables"],
  ] as const)("%s: drops the values typed for it and keeps everyone else's", (_, add, remove, ownKey, otherKey) => {
    const row = add({ curl: "curl https://a.example -d '{{TEXT}}' -F file={{AUDIO}}", streaming: false, responseContentPath: "text" })!;
    const others = { openai: { api_key: "sk-kept" } };
    localStorage.setItem(ownKey, JSON.stringify({ ...others, [row.id]: { api_key: "sk-gone" } }));
    localStorage.setItem(otherKey, JSON.stringify({ [row.id]: { api_key: "other kind" } }));
    expect(remove(row.id)).toBe(true);
    expect(JSON.parse(localStorage.getItem(ownKey)!)).toEqual(others);
    expect(JSON.parse(localStorage.getItem(otherKey)!)).toEqual({ [row.id]: { api_key: "other kind" } });
  });
});

describe("validateAndProcessCurlProviders", () => {
  it("offers only rows whose template parses, marked custom; reads AUDIO_BASE64 as AUDIO for speech-to-text", () => {
    const stored = JSON.stringify([
      { id: "ok", curl: 'curl https://a.example -d \'{"audio":"{{AUDIO_BASE64}}"}\'' },
      { id: "broken", isCustom: true, curl: "curl /no-host" },
      { id: "no-curl" },
    ]);
    expect(validateAndProcessCurlProviders(stored, "STT")).toEqual([{ id: "ok", curl: 'curl https://a.example -d \'{"audio":"{{AUDIO}}"}\'', isCustom: true }]);
    expect(validateAndProcessCurlProviders(stored, "AI")[0].curl).toContain("{{AUDIO_BASE64}}");
  });

  it("gives an empty list for nothing stored, a non-list, or text that is not JSON", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(validateAndProcessCurlProviders(null, "AI")).toEqual([]);
    expect(validateAndProcessCurlProviders("{}", "AI")).toEqual([]);
    expect(validateAndProcessCurlProviders("[oops", "STT")).toEqual([]);
    expect(warn).toHaveBeenCalledWith("Failed to parse custom STT providers", expect.any(SyntaxError));
  });
});
