// @vitest-environment node
// -u/--user in a template becomes Basic authorization in both the answer and the transcription
// requests, with placeholders filled first and a template's own Authorization header winning.
import { Buffer } from "node:buffer";
import { describe, expect, it } from "vitest";
import { parseCurl } from "./curl-parser";
import { prepareProviderRequest } from "./request-engine";
import { buildSttRequest } from "./stt-request";

const basic = (credentials: string) => `Basic ${Buffer.from(credentials, "utf8").toString("base64")}`;

async function authorizationHeaders(options: string, apiKey: string): Promise<Record<string, string>[]> {
  const ai = `curl https://llm.example/v1/chat ${options} -d '{"model":"m","messages":[{"role":"user","content":"{{TEXT}}"}]}'`;
  const answer = prepareProviderRequest(
    { provider: { id: "custom-1", curl: ai }, selectedProvider: { provider: "custom-1", variables: { api_key: apiKey } }, userMessage: "hi" },
    "",
  );
  const stt = `curl -X POST https://stt.example/v1/recognize ${options} -H 'Content-Type: audio/wav' --data-binary @audio.wav`;
  const transcription = await buildSttRequest({
    curl: stt,
    template: parseCurl(stt),
    variables: { API_KEY: apiKey },
    audio: new Blob([new Uint8Array(4)]),
    encodeAudio: async () => "",
  });
  const auth = (headers: Record<string, string>) => Object.fromEntries(Object.entries(headers).filter(([name]) => /^authorization$/i.test(name)));
  return [auth(answer.headers), auth(transcription.headers)];
}

describe("-u and --user", () => {
  it.each([
    ["a name and a placeholder", `-u 'apikey:{{API_KEY}}'`, "s3cr:et", { Authorization: basic("apikey:s3cr:et") }],
    ["a key as the name, empty password", `--user '{{API_KEY}}:'`, "sk-1", { Authorization: basic("sk-1:") }],
    ["a name alone, as curl sends it with an empty password", "-u {{API_KEY}}", "sk-1", { Authorization: basic("sk-1:") }],
    ["UTF-8 text", `-u 'ünï:{{API_KEY}}'`, "cödé", { Authorization: basic("ünï:cödé") }],
    ["a value that looks like a placeholder, kept literally", `-u 'k:{{API_KEY}}'`, "{{MODEL}}", { Authorization: basic("k:{{MODEL}}") }],
    ["a template's own Authorization header, which wins", `-u 'a:b' -H 'authorization: Bearer {{API_KEY}}'`, "t", { authorization: "Bearer t" }],
  ])("%s", async (_, options, apiKey, expected) => {
    expect(await authorizationHeaders(options, apiKey)).toEqual([expected, expected]);
  });

  it("adds nothing without -u", async () => {
    expect(await authorizationHeaders("-H 'X-Key: {{API_KEY}}'", "k")).toEqual([{}, {}]);
  });
});
