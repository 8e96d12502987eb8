import { describe, expect, it } from "vitest";
import { AI_PROVIDERS } from "./providers";
import { CURL_CHECKER_ADDRESS, answerText, extractVariables, getByPath, validateCurl } from "./templates";

describe("extractVariables", () => {
  const openai = AI_PROVIDERS[0].curl;

  it("gives each user variable once in order of first appearance; reserved names on request", () => {
    expect(extractVariables(openai)).toEqual([
      { key: "api_key", value: "API_KEY" },
      { key: "model", value: "MODEL" },
    ]);
    expect(extractVariables(openai, true).map((v) => v.key)).toEqual(["api_key", "model", "system_prompt", "text", "image"]);
    expect(extractVariables("{{MODEL}} {{REGION_ID}} {{MODEL}} {{AUDIO}}")).toEqual([
      { key: "model", value: "MODEL" },
      { key: "region_id", value: "REGION_ID" },
    ]);
  });

  it("ignores braces around anything but upper-case letters and underscores, and non-text", () => {
    expect(extractVariables("{{model}} {{MODEL2}} {{ MODEL }} {{}} {MODEL} {{A-B}}")).toEqual([]);
    expect(extractVariables(undefined)).toEqual([]);
    expect(extractVariables(42)).toEqual([]);
  });
});

describe("getByPath", () => {
  const reply = { choices: [{ message: { content: "hi" } }], results: { channels: [{ alternatives: [{ transcript: "t" }] }] } };

  it.each([
    ["choices[0].message.content", "hi"],
    ["results.channels[0].alternatives[0].transcript", "t"],
    ["choices[1].message.content", undefined],
    ["choices[0].missing.content", undefined],
    ["choices[0].message.content.more", undefined],
    ["", reply],
  ])("%j", (path, expected) => {
    expect(getByPath(reply, path)).toEqual(expected);
  });

  it("does not reach inherited properties", () => {
    expect(getByPath({}, "constructor")).toBeUndefined();
    expect(getByPath({ a: "x" }, "a.toString")).toBeUndefined();
  });
});

it("answerText writes objects and numbers as JSON, never as [object Object]", () => {
  expect(answerText({ a: 1 })).toBe('{"a":1}');
  expect(answerText(3)).toBe("3");
  expect(answerText("x")).toBe("x");
  expect(answerText(undefined)).toBe("");
});

describe("validateCurl", () => {
  it.each([
    ['  curl https://a.example -d \'{"q":"{{TEXT}}"}\'', ["TEXT"], undefined],
    ["wget https://a.example", [], "The command must start with 'curl'."],
    ["curl 'https://a.example", [], `Invalid cURL command syntax. Please check for typos or try validating it on an online tool like ${CURL_CHECKER_ADDRESS}.`],
    ["curl /relative", [], `Invalid cURL command syntax. Please check for typos or try validating it on an online tool like ${CURL_CHECKER_ADDRESS}.`],
    ["curl https://a.example -d '{}'", ["TEXT"], "The following required variables are missing: {{TEXT}}."],
    ["curl https://a.example", ["TEXT", "AUDIO"], "The following required variables are missing: {{TEXT}}, {{AUDIO}}."],
  ])("%j", (command, required, message) => {
    expect(validateCurl(command, required)).toEqual(message === undefined ? { isValid: true } : { isValid: false, message });
  });
});
