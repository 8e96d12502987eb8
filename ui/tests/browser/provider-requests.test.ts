// Provider requests inside real Chromium: the page sends through the HTTP plug-in (answered
// here by Node's HTTP client, as the native one would), to fake providers that send no CORS
// headers at all; the page turns the plug-in's chunks into a stream and encodes a form.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { STREAM_PIECES, startFakeAiProvider } from "../../../tests/fakes/fake-ai-provider.mjs";
import type { FakeServer } from "../../../tests/fakes/fake-server.mjs";
import { startFakeSttProvider } from "../../../tests/fakes/fake-stt-provider.mjs";
import { type SourceHarness, openSourceHarness } from "./source-harness";
import { httpPluginHandlers } from "@/tests/node-http-plugin";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "@/ai/providers";

let fake: FakeServer;
let stt: FakeServer;
let harness: SourceHarness | undefined;
let page: Page;

beforeAll(async () => {
  fake = await startFakeAiProvider({ cors: false });
  stt = await startFakeSttProvider({ cors: false });
  const plugin = httpPluginHandlers();
  harness = await openSourceHarness((page) =>
    page.exposeFunction("__httpPlugin", async (cmd: string, args: string) => {
      const handler = plugin[cmd];
      if (!handler) throw new Error(`Command ${cmd} not found`);
      return JSON.stringify(await handler(JSON.parse(args)));
    }),
  );
  page = harness.page;
  await page.evaluate(`(async () => {
    const bridge = await import("/shell/bridge.ts");
    bridge.setTransport({ invoke: async (cmd, args) => JSON.parse(await window.__httpPlugin(cmd, JSON.stringify(args))) });
  })()`);
});

afterAll(async () => {
  await harness?.close();
  await fake?.close();
  await stt?.close();
});

it("streams a question's answer from a provider without CORS headers, in order and whole", async () => {
  const openai = AI_PROVIDERS.find((p) => p.id === "openai")!;
  const curl = openai.curl.replace("https://api.openai.com", `${fake.url}/stream`);
  // Written as page source: the test runner would rewrite a dynamic import in a function.
  const pieces = await page.evaluate<string[]>(`(async () => {
    const engine = await import("/ai/request-engine.ts");
    const received = [];
    for await (const piece of engine.fetchAIResponse({
      provider: { id: "openai", curl: ${JSON.stringify(curl)}, streaming: true, responseContentPath: "choices[0].message.content" },
      selectedProvider: { provider: "openai", variables: { api_key: "k", model: "m" } },
      userMessage: "Hello?",
    })) received.push(piece);
    return received;
  })()`);
  expect(pieces).toEqual(STREAM_PIECES);
  expect(fake.requests.map((r) => r.method)).toEqual(["POST"]);
  expect(fake.requests[0].headers.authorization).toBe("Bearer k");
  expect(fake.requests[0].headers.origin).toBeUndefined();
});

it("uploads recorded audio as a multipart form to a speech-to-text provider without CORS headers", async () => {
  const whisper = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === "openai-whisper")!;
  const curl = whisper.curl.replace("https://api.openai.com", `${stt.url}/openai`);
  const transcript = await page.evaluate<string>(`(async () => {
    const { fetchSTT } = await import("/ai/stt.ts");
    const audio = new Blob([new Uint8Array(2048)], { type: "audio/wav" });
    return fetchSTT({
      provider: { id: "openai-whisper", curl: ${JSON.stringify(curl)}, streaming: false, responseContentPath: "text" },
      selectedProvider: { provider: "openai-whisper", variables: { api_key: "k", model: "whisper-1" } },
      audio,
    });
  })()`);
  expect(transcript).toBe("heard 2048 bytes");
  expect(stt.requests.map((r) => r.method)).toEqual(["POST"]);
  const upload = stt.requests[0];
  expect(upload.form).toEqual([
    { name: "file", fileName: "audio.wav", type: "audio/wav", size: 2048 },
    { name: "model", value: "whisper-1" },
  ]);
});
