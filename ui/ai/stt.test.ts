// @vitest-environment node
// Speech-to-text requests against the loopback fake, sent through the HTTP plug-in (answered by Node's HTTP client) and FormData.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startFakeSttProvider } from "../../tests/fakes/fake-stt-provider.mjs";
import type { FakeServer } from "../../tests/fakes/fake-server.mjs";
import { installHttpPlugin } from "@/tests/node-http-plugin";
import type { FakeBridge } from "@/shell/fake-bridge";
import { SPEECH_TO_TEXT_PROVIDERS } from "./providers";
import { blobToBase64, fetchSTT, type STTRequestOptions } from "./stt";
import type { CurlProvider } from "@/settings/provider-types";

let fake: FakeServer;
beforeAll(async () => {
  fake = await startFakeSttProvider();
});
afterAll(() => fake.close());
let plugin: FakeBridge;
beforeEach(() => {
  fake.requests.length = 0;
  plugin = installHttpPlugin();
});
afterEach(() => {
  plugin.restore();
  vi.unstubAllGlobals();
});

const AUDIO = new Blob([new Uint8Array(1000).map((_, i) => i % 251)], { type: "audio/wav" });

/** A built-in row with its host replaced by one scenario of the fake. */
function row(id: string, scenario: string): CurlProvider {
  const provider = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === id)!;
  return { ...provider, curl: provider.curl.replace(/https:\/\/[^/]+/, `${fake.url}/${scenario}`) };
}

function transcribe(provider: CurlProvider, variables: Record<string, string>, options: Partial<STTRequestOptions> = {}) {
  return fetchSTT({ provider, selectedProvider: { provider: provider.id, variables }, audio: AUDIO, ...options });
}

describe("multipart bodies", () => {
  it("openai-whisper sends the audio as file audio.wav and the model as a text field", async () => {
    expect(await transcribe(row("openai-whisper", "openai"), { api_key: "k", model: "whisper-1" })).toBe("heard 1000 bytes");
    const [request] = fake.requests;
    expect(request.headers.authorization).toBe("Bearer k");
    expect(request.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(request.form).toEqual([
      { name: "file", fileName: "audio.wav", type: "audio/wav", size: 1000 },
      { name: "model", value: "whisper-1" },
    ]);
  });

  it("groq's text reply is returned trimmed, with every form field sent", async () => {
    expect(await transcribe(row("groq", "text"), { api_key: "k", model: "m" })).toBe("heard 1000 bytes");
    expect(fake.requests[0].form!.map((f) => f.name)).toEqual(["file", "model", "temperature", "response_format", "language"]);
  });

  it("puts the audio under the template's own field name, drops header copies and values a variable left empty", async () => {
    const curl = `curl -X POST ${fake.url}/openai/jobs -H 'X-Api-Key: {{API_KEY}}' -H 'content-type: multipart/form-data' -F 'media={{AUDIO}}' -F 'options={{OPTIONS}}' -F 'x_api_key=leak' -F 'prompt={{PROMPT}}' -F 'empty='`;
    await transcribe({ id: "custom-stt-1", curl, responseContentPath: "text" }, { api_key: "k", options: '{"a":1}', prompt: "" });
    const [request] = fake.requests;
    // An entry written empty is sent empty, as curl sends it.
    expect(request.form).toEqual([
      { name: "media", fileName: "audio.wav", type: "audio/wav", size: 1000 },
      { name: "options", value: '{"a":1}' },
      { name: "empty", value: "" },
    ]);
    // The template's own multipart type is replaced by one with the boundary.
    expect(request.rawHeaders.filter((h) => h.toLowerCase() === "content-type")).toHaveLength(1);
    expect(request.headers["content-type"]).toMatch(/boundary=/);
  });
});

describe("templates copied from a provider's documentation", () => {
  it("unquotes form values and authorizes -u as curl does", async () => {
    const curl = `curl ${fake.url}/openai/v1/audio/transcriptions -u 'apikey:{{API_KEY}}' \\
      --form 'file=@/path/to/audio.mp3' --form 'model="{{MODEL}}"' --form 'language=""'`;
    expect(await transcribe({ id: "custom-stt-2", curl, responseContentPath: "text" }, { api_key: "k", model: "whisper-1" })).toBe("heard 1000 bytes");
    const [request] = fake.requests;
    expect(request.headers.authorization).toBe(`Basic ${Buffer.from("apikey:k").toString("base64")}`);
    expect(request.form).toEqual([
      { name: "file", fileName: "audio.wav", type: "audio/wav", size: 1000 },
      { name: "model", value: "whisper-1" },
      { name: "language", value: "" },
    ]);
  });
});

describe("raw and JSON bodies", () => {
  it("deepgram sends the raw audio with its query filled", async () => {
    expect(await transcribe(row("deepgram-stt", "deepgram"), { api_key: "k", model: "nova 2" })).toBe("heard 1000 bytes");
    const [request] = fake.requests;
    expect(request.path).toBe("/deepgram/v1/listen?model=nova+2");
    expect(request.headers).toMatchObject({ authorization: "TOKEN k", "content-type": "audio/wav" });
    expect(Buffer.from(request.bodyBase64, "base64")).toEqual(Buffer.from(await AUDIO.arrayBuffer()));
  });

  it("google sends JSON with the base64 audio and the project header", async () => {
    expect(await transcribe(row("google-stt", "google"), { api_key: "k", project_id: "proj-7" })).toBe("heard 1000 bytes");
    const [request] = fake.requests;
    expect(request.headers["x-goog-user-project"]).toBe("proj-7");
    expect(JSON.parse(request.body)).toEqual({
      config: { encoding: "LINEAR16", sampleRateHertz: 16000, languageCode: "en-US" },
      audio: { content: await blobToBase64(AUDIO) },
    });
  });

  it("azure's DisplayText is found although the path is tried lower-cased first", async () => {
    const azure = row("azure-stt", "azure");
    expect(await transcribe({ ...azure, curl: azure.curl.replace("{{REGION}}.", "") }, { api_key: "k", region: "x" })).toBe("heard 1000 bytes");
  });
});

describe("outcomes", () => {
  it.each([
    ["error-json", "HTTP 400: bad audio"],
    ["error-empty", "HTTP 400: Bad Request"],
  ])("/%s raises %j", async (scenario, message) => {
    await expect(transcribe(row("openai-whisper", scenario), { api_key: "k", model: "m" })).rejects.toThrow(message);
  });

  it("an empty transcript gives the fixed text", async () => {
    expect(await transcribe(row("openai-whisper", "empty"), { api_key: "k", model: "m" })).toBe("No transcription found");
  });

  it("a refused connection raises a network error", async () => {
    const closed = await startFakeSttProvider();
    await closed.close();
    const provider = row("openai-whisper", "openai");
    await expect(transcribe({ ...provider, curl: provider.curl.replace(fake.url, closed.url) }, { api_key: "k", model: "m" })).rejects.toThrow(
      /^Network error: \S/,
    );
  });

  it.each([
    ["no provider", { provider: undefined }, "Provider not provided"],
    ["no selection", { selectedProvider: undefined }, "Selected provider not provided"],
    ["no audio", { audio: undefined }, "Audio file is required"],
    ["an unparsable template", { provider: { id: "x", curl: "curl nowhere" } }, "Failed to parse curl: Invalid URL: nowhere"],
    ["empty audio", { audio: new Blob([]) }, "Audio file is empty"],
  ] as [string, Partial<STTRequestOptions>, string][])("%s raises %j", async (_, options, message) => {
    await expect(transcribe(row("openai-whisper", "openai"), {}, options)).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });
});
