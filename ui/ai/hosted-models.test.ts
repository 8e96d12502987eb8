import { describe, expect, it } from "vitest";
import { formatNumber, groupModels, modelsDescription, modelsTitle, parseStoredModel, type Model } from "./hosted-models";

const model = (provider: string, name: string, extra: Partial<Model> = {}): Model => ({
  provider,
  name,
  id: `${provider}-${name}`,
  model: `${name}-1`,
  description: `${name} by ${provider}`,
  modality: "text",
  isAvailable: true,
  ...extra,
});

describe("the section's heading", () => {
  it.each([
    ["one provider, one model", [model("openai", "A")], "1 hosted model", "Browse hosted models from Openai."],
    [
      "two providers",
      [model("openai", "A"), model("anthropic", "B"), model("openai", "C")],
      "3 hosted models",
      "Browse hosted models from Openai and Anthropic.",
    ],
    [
      "three providers in order of first appearance",
      [model("openai", "A"), model("anthropic", "B"), model("google", "C"), model("anthropic", "D")],
      "4 hosted models",
      "Browse hosted models from Openai, Anthropic, and Google.",
    ],
    ["no models", [], "0 hosted models", "Browse the models available through the hosted API."],
  ])("%s", (_name, models, title, description) => {
    expect(modelsTitle(models, false)).toBe(title);
    expect(modelsDescription(models, false)).toBe(description);
  });

  it("says it is loading while the list is on its way", () => {
    expect(modelsTitle([model("openai", "A")], true)).toBe("Loading Models...");
    expect(modelsDescription([], true)).toBe("Fetching the list of supported models...");
  });
});

describe("the picker's filter and grouping", () => {
  const models = [
    model("openai", "Swift", { modality: "text+image" }),
    model("anthropic", "Poet", { description: "Writes verse" }),
    model("openai", "Steady", { isAvailable: false }),
    model("google", "Lens", { modality: "image" }),
  ];
  const shown = (filter: string) => groupModels(models, filter).map((g) => [g.provider, g.models.map((m) => m.name)]);

  it.each([
    [
      "no filter: every model, by provider in order of first appearance",
      "",
      [
        ["openai", ["Swift", "Steady"]],
        ["anthropic", ["Poet"]],
        ["google", ["Lens"]],
      ],
    ],
    [
      "blanks count as no filter",
      "   ",
      [
        ["openai", ["Swift", "Steady"]],
        ["anthropic", ["Poet"]],
        ["google", ["Lens"]],
      ],
    ],
    ["a name, ignoring case", "sWiFt", [["openai", ["Swift"]]]],
    ["a provider keeps its whole group", "OpenAI", [["openai", ["Swift", "Steady"]]]],
    [
      "the modality",
      "image",
      [
        ["openai", ["Swift"]],
        ["google", ["Lens"]],
      ],
    ],
    ["the description", "verse", [["anthropic", ["Poet"]]]],
    ["the model identifier", "lens-1", [["google", ["Lens"]]]],
    ["nothing matches", "nonesuch", []],
  ])("%s", (_name, filter, expected) => {
    expect(shown(filter)).toEqual(expected);
  });
});

describe("formatNumber", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1K"],
    [1500, "1.5K"],
    [999999, "1000K"],
    [2500000, "2.5M"],
    [1000000000, "1B"],
    [1250000000, "1.3B"],
  ])("%d gives %s", (n, text) => {
    expect(formatNumber(n)).toBe(text);
  });
});

describe("parseStoredModel", () => {
  const stored = model("openai", "A");
  it("reads a complete record", () => {
    expect(parseStoredModel(JSON.stringify(stored))).toEqual(stored);
  });
  it.each([
    ["not JSON", "{"],
    ["null", "null"],
    ["a list", "[]"],
    ["without modality", JSON.stringify({ ...stored, modality: undefined })],
    ["with a text for isAvailable", JSON.stringify({ ...stored, isAvailable: "yes" })],
  ])("refuses %s", (_name, text) => {
    expect(() => parseStoredModel(text)).toThrow();
  });
});
