import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MARKDOWN_FORMATTING_INSTRUCTIONS, buildEnhancedSystemPrompt } from "./request-engine";
import {
  DEFAULT_RESPONSE_SETTINGS,
  LANGUAGES,
  RESPONSE_LENGTHS,
  getResponseSettings,
  updateAutoScroll,
  updateLanguage,
  updateResponseLength,
} from "./response-settings";

const KEY = "response_settings";
const auto = RESPONSE_LENGTHS.find((r) => r.id === "auto")!.prompt;
const short = RESPONSE_LENGTHS.find((r) => r.id === "short")!.prompt;

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("response settings", () => {
  it.each([
    ["nothing stored", null, DEFAULT_RESPONSE_SETTINGS],
    ["only autoScroll", '{"autoScroll": false}', { responseLength: "auto", language: "english", autoScroll: false }],
    ["empty texts", '{"responseLength": "", "language": "", "autoScroll": true}', DEFAULT_RESPONSE_SETTINGS],
    ["full record", '{"responseLength": "short", "language": "thai", "autoScroll": false}', { responseLength: "short", language: "thai", autoScroll: false }],
  ])("read with %s", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(getResponseSettings()).toEqual(expected);
  });

  it("falls back to the defaults with a console line when the stored text is not JSON", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem(KEY, "{broken");
    expect(getResponseSettings()).toEqual(DEFAULT_RESPONSE_SETTINGS);
    expect(error).toHaveBeenCalledWith("Failed to get response settings:", expect.any(SyntaxError));
  });

  it("changes one field at a time and stores the whole record in field order", () => {
    expect(updateResponseLength("medium")).toEqual({ responseLength: "medium", language: "english", autoScroll: true });
    updateLanguage("german");
    updateAutoScroll(false);
    expect(localStorage.getItem(KEY)).toBe('{"responseLength":"medium","language":"german","autoScroll":false}');
  });

  it("has 29 languages with flag emoji made of the country letters", () => {
    expect(LANGUAGES).toHaveLength(29);
    expect(LANGUAGES[0]).toEqual({ id: "english", name: "English", flag: "🇺🇸", prompt: "Respond in English." });
    expect(LANGUAGES.find((l) => l.id === "japanese")!.flag).toBe("🇯🇵");
  });
});

describe("buildEnhancedSystemPrompt", () => {
  it("appends the length, the language and the formatting rules, each joined by one blank", () => {
    expect(buildEnhancedSystemPrompt("Be kind.")).toBe(`Be kind. ${auto} Respond in English. ${MARKDOWN_FORMATTING_INSTRUCTIONS}`);
    expect(buildEnhancedSystemPrompt("")).toBe(`${auto} Respond in English. ${MARKDOWN_FORMATTING_INSTRUCTIONS}`);
  });

  it("follows a change made just before, and skips ids that match no row", () => {
    updateResponseLength("short");
    updateLanguage("klingon");
    expect(buildEnhancedSystemPrompt("S")).toBe(`S ${short} ${MARKDOWN_FORMATTING_INSTRUCTIONS}`);
  });
});
