// @vitest-environment node
// The engine against the loopback fake provider, sent through the HTTP plug-in (answered by Node's HTTP client) and streams.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { JSON_ANSWER, REPLY_ERROR, STREAM_PIECES, startFakeAiProvider } from "../../tests/fakes/fake-ai-provider.mjs";
import type { FakeServer } from "../../tests/fakes/fake-server.mjs";
import { deliverEvent } from "@/shell/bridge";
import { installFakeBridge } from "@/shell/fake-bridge";
import { installMemoryStorage } from "@/tests/memory-storage";
import { installHttpPlugin } from "@/tests/node-http-plugin";
import type { FakeBridge } from "@/shell/fake-bridge";
import { AI_PROVIDERS } from "./providers";
import {
  buildDynamicMessages,
  buildEnhancedSystemPrompt,
  deepVariableReplacer,
  fetchAIResponse,
  getStreamingContent,
  CHUNK_POLL_INTERVAL_MS,
  HOSTED_COMPLETION_GRACE_MS,
  type AIRequestOptions,
} from "./request-engine";
import type { CurlProvider } from "@/settings/provider-types";

let fake: FakeServer;
beforeAll(async () => {
  fake = await startFakeAiProvider();
});
afterAll(() => fake.close());
let plugin: FakeBridge;
beforeEach(() => {
  installMemoryStorage();
  fake.requests.length = 0;
  plugin = installHttpPlugin();
});
afterEach(() => {
  plugin.restore();
  vi.unstubAllGlobals();
});

const openai = AI_PROVIDERS.find((p) => p.id === "openai")!;

/** The openai row pointed at one scenario of the fake. */
function provider(scenario: string, changes: Partial<CurlProvider> = {}): CurlProvider {
  return { ...openai, curl: openai.curl.replace("https://api.openai.com", `${fake.url}/${scenario}`), ...changes };
}

const KEY = "sk-secret-123";
const selected = { provider: "openai", variables: { api_key: KEY, model: "gpt-test" } };

async function collect(options: Partial<AIRequestOptions> & { provider?: CurlProvider }): Promise<string[]> {
  const pieces: string[] = [];
  for await (const piece of fetchAIResponse({ selectedProvider: selected, userMessage: "Hi?", ...options })) pieces.push(piece);
  return pieces;
}

const sentBody = (index = 0) => JSON.parse(fake.requests[index].body);

describe("a streamed answer", () => {
  it.each(["stream", "stream-crlf"])("arrives in order and whole from /%s", async (scenario) => {
    expect(await collect({ provider: provider(scenario) })).toEqual(STREAM_PIECES);
  });

  it("is requested with the template filled: key, model, enhanced prompt, history, question, stream flag", async () => {
    const history = [
      { role: "user", content: "first" },
      { role: "assistant", content: "second" },
      { role: "user", content: "third" },
    ];
    await collect({ provider: provider("stream"), systemPrompt: "Be brief.", history, userMessage: 'Say "hi"\nplease' });
    const [request] = fake.requests;
    expect(request.method).toBe("POST");
    expect(request.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(sentBody()).toEqual({
      model: "gpt-test",
      messages: [
        { role: "system", content: buildEnhancedSystemPrompt("Be brief.") },
        ...history,
        { role: "user", content: [{ type: "text", text: 'Say "hi"\nplease' }] },
      ],
      stream: true,
    });
  });

  it("places one image part per image, in order", async () => {
    await collect({ provider: provider("stream"), imagesBase64: ["AAAA", "BBBB"] });
    expect(sentBody().messages.at(-1).content).toEqual([
      { type: "text", text: "Hi?" },
      { type: "image_url", image_url: { url: "data:image/png;base64,AAAA" } },
      { type: "image_url", image_url: { url: "data:image/png;base64,BBBB" } },
    ]);
  });

  it("stops when the signal fires: no further piece, and the transfer is closed", async () => {
    const controller = new AbortController();
    const pieces: string[] = [];
    for await (const piece of fetchAIResponse({ provider: provider("slow"), selectedProvider: selected, userMessage: "x", signal: controller.signal })) {
      pieces.push(piece);
      if (pieces.length === 2) controller.abort();
    }
    expect(pieces).toEqual(["p0 ", "p1 "]);
    await vi.waitFor(() => expect(fake.requests[0].closedEarly).toBe(true));
  });

  it("sends nothing when the signal has already fired", async () => {
    const controller = new AbortController();
    controller.abort();
    expect(await collect({ provider: provider("stream"), signal: controller.signal })).toEqual([]);
    expect(fake.requests).toHaveLength(0);
  });
});

describe("text typed by the user is never read as a placeholder", () => {
  it("keeps placeholders in the question, the history and the system prompt literal", async () => {
    const typed = "{{API_KEY}} {{MODEL}} {{SYSTEM_PROMPT}} {{IMAGE}} $& $1";
    await collect({
      provider: provider("stream"),
      systemPrompt: "Prompt with {{TEXT}} and {{API_KEY}}",
      history: [{ role: "user", content: "old {{API_KEY}}" }],
      userMessage: typed,
      imagesBase64: ["IMG"],
    });
    const body = sentBody();
    expect(fake.requests[0].body).not.toContain(KEY);
    expect(body.messages[0].content.startsWith("Prompt with {{TEXT}} and {{API_KEY}} ")).toBe(true);
    expect(body.messages[1]).toEqual({ role: "user", content: "old {{API_KEY}}" });
    expect(body.messages[2].content).toEqual([
      { type: "text", text: typed },
      { type: "image_url", image_url: { url: "data:image/png;base64,IMG" } },
    ]);
  });

  it("deepVariableReplacer fills in one pass, inserting values literally", () => {
    const value = { a: ["{{A}} {{B}}", 3, null], b: "{{C}} {{lower}}" };
    expect(deepVariableReplacer(value, { A: "{{B}}", B: "$&$1", C: "x" })).toEqual({ a: ["{{B}} $&$1", 3, null], b: "x {{lower}}" });
  });
});

describe("the body of other template shapes", () => {
  it("sets a stream key of any case, keeps one Content-Type, fills the query", async () => {
    const curl = `curl '${fake.url}/stream/v1/chat?key={{API_KEY}}&v=1' -H 'content-type: text/plain' -H 'X-Model: {{MODEL}}' -d '{"Stream": false, "model": "{{MODEL}}", "messages": [{"role": "user", "content": "{{TEXT}}"}]}'`;
    await collect({ provider: { id: "c", curl, streaming: true, responseContentPath: "choices[0].message.content" } });
    const [request] = fake.requests;
    expect(request.path).toBe(`/stream/v1/chat?key=${KEY}&v=1`);
    expect(request.rawHeaders.filter((h) => h.toLowerCase() === "content-type")).toHaveLength(1);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers["x-model"]).toBe("gpt-test");
    expect(sentBody()).toEqual({ Stream: true, model: "gpt-test", messages: [{ role: "user", content: "Hi?" }] });
  });

  it("fills the prompt and question into a body without a message list", async () => {
    const curl = `curl ${fake.url}/json/generate -d '{"system": "{{SYSTEM_PROMPT}}", "prompt": "{{TEXT}}", "model": "{{MODEL}}"}'`;
    await collect({ provider: { id: "c", curl, streaming: false, responseContentPath: "" }, systemPrompt: "S" });
    expect(sentBody()).toEqual({ system: buildEnhancedSystemPrompt("S"), prompt: "Hi?", model: "gpt-test" });
  });

  it("puts the question after the history when the template's messages have no {{TEXT}}", () => {
    const history = [{ role: "assistant", content: "a" }];
    expect(buildDynamicMessages([{ role: "system", content: "s" }], history, "q", [])).toEqual([...history, { role: "user", content: "q" }]);
  });
});

describe("failures delivered as answer text", () => {
  it.each([
    ["unauthorized", true, "", ["API request failed: 401 Unauthorized - denied"]],
    ["unauthorized-empty", true, "", ["API request failed: 401 Unauthorized"]],
    ["json", false, "choices[0].message.content", [JSON_ANSWER]],
    ["json", false, "choices[0].message", [JSON.stringify({ role: "assistant", content: JSON_ANSWER })]],
    ["json", false, "usage.total_tokens", ["7"]],
  ])("/%s (streaming %s, path %j)", async (scenario, streaming, path, expected) => {
    expect(await collect({ provider: provider(scenario, { streaming, responseContentPath: path }) })).toEqual(expected);
  });

  it("a whole reply with an empty path is the reply itself", async () => {
    const [piece] = await collect({ provider: provider("json", { streaming: false, responseContentPath: "" }) });
    expect(JSON.parse(piece).choices[0].message.content).toBe(JSON_ANSWER);
  });

  it("a whole reply that is not JSON", async () => {
    const [piece] = await collect({ provider: provider("stream", { streaming: false }) });
    expect(piece).toMatch(/^Failed to parse non-streaming response: /);
  });

  it("a dropped connection ends the pieces with a read error", async () => {
    const pieces = await collect({ provider: provider("drop") });
    expect(pieces.slice(0, 2)).toEqual(["one ", "two "]);
    expect(pieces).toHaveLength(3);
    expect(pieces[2]).toMatch(/^Error reading stream: \S/);
  });

  it("a refused connection", async () => {
    const closed = await startFakeAiProvider();
    await closed.close();
    const curl = openai.curl.replace("https://api.openai.com", closed.url);
    const pieces = await collect({ provider: { ...openai, curl } });
    expect(pieces).toHaveLength(1);
    expect(pieces[0]).toMatch(/^Network error during API request: \S/);
  });
});

describe("a streaming provider that answers in one body", () => {
  it.each([
    ["a JSON body", "json", "choices[0].message.content"],
    ["a JSON body without a content type", "json-untyped", "choices[0].message.content"],
    ["a JSON body, read at the whole-reply form of a delta path", "json", "choices[0].delta.content"],
  ])("%s is read as a whole answer at the response path", async (_what, scenario, path) => {
    expect(await collect({ provider: provider(scenario, { responseContentPath: path }) })).toEqual([JSON_ANSWER]);
  });
});

describe("a reply without answer text raises an error that says why", () => {
  const quoting = (reply: string) =>
    `The provider's reply has no answer text at “choices[0].message.content” (the provider's response path). It answered: ${reply}`;
  it.each([
    ["a streamed JSON body without text", "json-error", true, quoting(`{"error":{"message":"${REPLY_ERROR}"}}`)],
    ["a whole JSON body without text", "json-error", false, quoting(`{"error":{"message":"${REPLY_ERROR}"}}`)],
    ["an event stream without text", "done-only", true, quoting(`data: {"choices":[{"index":0,"delta":{"role":"assistant"}}]} data: [DONE]`)],
    ["an empty event stream", "empty", true, "The provider sent an empty reply, so there is no answer."],
  ])("%s", async (_what, scenario, streaming, message) => {
    const pieces: string[] = [];
    const run = (async () => {
      for await (const piece of fetchAIResponse({ provider: provider(scenario, { streaming }), selectedProvider: selected, userMessage: "x" }))
        pieces.push(piece);
    })();
    await expect(run).rejects.toThrow(message);
    expect(pieces).toEqual([]);
  });

  it("a whole reply with nothing at the response path", async () => {
    await expect(collect({ provider: provider("json", { streaming: false, responseContentPath: "choices[0].missing" }) })).rejects.toThrow(
      /^The provider's reply has no answer text at “choices\[0\]\.missing” \(the provider's response path\)\. It answered: \{"id":"x",/,
    );
  });
});

describe("the request path", () => {
  it("reaches a provider that sends no CORS headers through the plug-in: no preflight, no Origin header", async () => {
    const bare = await startFakeAiProvider({ cors: false });
    try {
      const curl = openai.curl.replace("https://api.openai.com", `${bare.url}/stream`);
      expect(await collect({ provider: { ...openai, curl } })).toEqual(STREAM_PIECES);
      expect(bare.requests.map((r) => r.method)).toEqual(["POST"]);
      expect(bare.requests[0].headers.origin).toBeUndefined();
      expect(plugin.calls.filter((c) => c.cmd === "plugin:http|fetch")).toHaveLength(1);
    } finally {
      await bare.close();
    }
  });

  it("sends the question in the task that asks, to a provider and to the hosted service", async () => {
    const answer = fetchAIResponse({ provider: provider("stream"), selectedProvider: selected, userMessage: "Hi?" });
    const first = answer.next();
    expect(plugin.calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch"]);
    await first;
    await answer.return(undefined);

    installMemoryStorage({ drobel_api_enabled: "true" });
    const hosted = installFakeBridge({ chat_stream_response: () => new Promise(() => {}) });
    try {
      const controller = new AbortController();
      void fetchAIResponse({ userMessage: "Hi?", signal: controller.signal }).next();
      expect(hosted.calls.map((c) => c.cmd)).toEqual(["chat_stream_response"]);
      controller.abort();
    } finally {
      hosted.restore();
    }
  });

  describe("a silent stream", () => {
    const limit = "__zorvekStreamIdleLimitMs";
    afterEach(() => void delete (globalThis as Record<string, unknown>)[limit]);

    it.each([
      ["after its first piece", "stall-after-one", ["one "]],
      ["before its reply head", "stall-head", []],
    ])("%s ends with the idle error once the limit passes, and the transfer is closed", async (_what, scenario, before) => {
      (globalThis as Record<string, unknown>)[limit] = 500;
      const pieces: string[] = [];
      const run = (async () => {
        for await (const piece of fetchAIResponse({ provider: provider(scenario), selectedProvider: selected, userMessage: "x" })) pieces.push(piece);
      })();
      await expect(run).rejects.toThrow("The provider sent nothing for 0.5 seconds, so the answer was stopped. Send the question again to retry.");
      expect(pieces).toEqual(before);
      await vi.waitFor(() => expect(fake.requests[0].closedEarly).toBe(true));
    });

    it("a stream that keeps sending is never cut, however long it runs in total", async () => {
      (globalThis as Record<string, unknown>)[limit] = 500;
      // /slow sends a piece every 20 ms: 75 of them take three times the limit in total.
      const controller = new AbortController();
      const pieces: string[] = [];
      for await (const piece of fetchAIResponse({ provider: provider("slow"), selectedProvider: selected, userMessage: "x", signal: controller.signal })) {
        pieces.push(piece);
        if (pieces.length === 75) controller.abort();
      }
      expect(pieces).toEqual(Array.from({ length: 75 }, (_, i) => `p${i} `));
    });
  });
});

describe("configuration errors are raised", () => {
  const noImage = `curl ${"https://a.example"}/v1 -d '{"messages": [{"role": "user", "content": "{{TEXT}}"}]}'`;
  it.each([
    ["no provider", { provider: undefined }, "Provider not provided"],
    ["no selection", { selectedProvider: undefined }, "Selected provider not provided"],
    ["an unparsable template", { provider: { id: "x", curl: "curl /relative" } }, "Failed to parse curl: Invalid URL: /relative"],
    [
      "a blank variable",
      { selectedProvider: { provider: "openai", variables: { api_key: KEY, model: "  " } } },
      "Missing required variable: model. Please configure it in settings.",
    ],
    ["a missing variable", { selectedProvider: { provider: "openai", variables: {} } }, "Missing required variable: api_key. Please configure it in settings."],
    ["no question", { userMessage: "" }, "User message is required"],
    [
      "images for a template without {{IMAGE}}",
      { provider: { id: "custom-1", curl: noImage }, selectedProvider: { provider: "custom-1", variables: {} }, imagesBase64: ["A"] },
      "Provider custom-1 does not support image input",
    ],
  ] as [string, Partial<AIRequestOptions>, string][])("%s", async (_, options, message) => {
    await expect(collect({ provider: provider("stream"), ...options })).rejects.toThrow(`Error in fetchAIResponse: ${message}`);
    expect(fake.requests).toHaveLength(0);
  });
});

it("getStreamingContent finds the piece in the common event shapes", () => {
  const path = "choices[0].message.content";
  expect(getStreamingContent({ choices: [{ delta: { content: "a" } }] }, path)).toBe("a");
  expect(getStreamingContent({ type: "content_block_delta", delta: { type: "text_delta", text: "b" } }, "content[0].text")).toBe("b");
  expect(getStreamingContent({ candidates: [{ content: { parts: [{ text: "c" }] } }] }, path)).toBe("c");
  expect(getStreamingContent({ message: { content: [{ text: "d" }] } }, "message.content[0].text")).toBe("d");
  expect(getStreamingContent({ choices: [{ delta: { content: "" } }] }, path)).toBeUndefined();
  expect(getStreamingContent({ choices: [{ delta: { content: 5 } }] }, path)).toBeUndefined();
});

describe("the hosted branch", () => {
  beforeEach(() => {
    installMemoryStorage({ drobel_api_enabled: "true" });
  });

  it("relays the question with the enhanced prompt, history and images, and hands on the streamed pieces", async () => {
    const bridge = installFakeBridge({
      chat_stream_response: async ({ streamId }) => {
        for (const piece of ["Hosted ", "answer"]) {
          await new Promise((r) => setTimeout(r, 5));
          deliverEvent("chat_stream_chunk", piece, String(streamId));
        }
        deliverEvent("chat_stream_complete", "Hosted answer", String(streamId));
        return "Hosted answer";
      },
    });
    try {
      const history = [
        { role: "user", content: "a" },
        { role: "assistant", content: "b" },
      ];
      const pieces = await collect({ provider: undefined, selectedProvider: undefined, systemPrompt: "S", history, imagesBase64: ["I1", "I2"] });
      expect(pieces.join("")).toBe("Hosted answer");
      expect(bridge.calls).toEqual([
        {
          cmd: "chat_stream_response",
          args: {
            userMessage: "Hi?",
            systemPrompt: buildEnhancedSystemPrompt("S"),
            streamId: expect.stringMatching(/^hosted_/),
            imageBase64: ["I1", "I2"],
            history: JSON.stringify(history.map(({ role, content }) => ({ role, content: [{ type: "text", text: content }] }))),
          },
        },
      ]);
    } finally {
      bridge.restore();
    }
  });

  it("delivers a failed command as text after the pieces that came", async () => {
    const bridge = installFakeBridge({
      chat_stream_response: async ({ streamId }) => {
        deliverEvent("chat_stream_chunk", "partial ", String(streamId));
        throw "Rate limited";
      },
    });
    try {
      expect(await collect({ provider: undefined, imagesBase64: ["only"] })).toEqual(["partial ", "Hosted API error: Rate limited"]);
      expect(bridge.calls[0].args.imageBase64).toBe("only");
      expect(bridge.calls[0].args).not.toHaveProperty("history");
    } finally {
      bridge.restore();
    }
  });

  it("ends a short while after the command returned, even when the completion event is lost", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const bridge = installFakeBridge({
      chat_stream_response: async ({ streamId }) => {
        deliverEvent("chat_stream_chunk", "all of it", String(streamId));
        return "all of it";
      },
    });
    try {
      const run = collect({ provider: undefined });
      await vi.advanceTimersByTimeAsync(HOSTED_COMPLETION_GRACE_MS + 500);
      expect(await run).toEqual(["all of it"]);
    } finally {
      bridge.restore();
      vi.useRealTimers();
    }
  });

  it("takes only the pieces and the completion of its own stream while another answer streams", async () => {
    const bridge = installFakeBridge({
      chat_stream_response: async ({ streamId }) => {
        const own = String(streamId);
        deliverEvent("chat_stream_chunk", "other ", "hosted_someone_else");
        deliverEvent("chat_stream_chunk", "untagged ");
        deliverEvent("chat_stream_chunk", "mine", own);
        // Another answer completing must not end this one before its last piece.
        deliverEvent("chat_stream_complete", "other untagged", "hosted_someone_else");
        await new Promise((r) => setTimeout(r, 3 * CHUNK_POLL_INTERVAL_MS));
        deliverEvent("chat_stream_chunk", " too", own);
        deliverEvent("chat_stream_complete", "mine too", own);
        return "mine too";
      },
    });
    try {
      expect((await collect({ provider: undefined })).join("")).toBe("mine too");
    } finally {
      bridge.restore();
    }
  });

  it("raises when the answer completes without any text", async () => {
    const bridge = installFakeBridge({
      chat_stream_response: async ({ streamId }) => {
        deliverEvent("chat_stream_chunk", " ", String(streamId));
        deliverEvent("chat_stream_complete", " ", String(streamId));
        return " ";
      },
    });
    try {
      await expect(collect({ provider: undefined })).rejects.toThrow("The model sent an empty answer.");
    } finally {
      bridge.restore();
    }
  });

  it("stops listening when the signal fires, and hands on nothing more", async () => {
    const controller = new AbortController();
    let finish!: () => void;
    const bridge = installFakeBridge({ chat_stream_response: () => new Promise<void>((resolve) => (finish = resolve)) });
    try {
      const pieces: string[] = [];
      const run = (async () => {
        for await (const piece of fetchAIResponse({ userMessage: "q", signal: controller.signal })) {
          pieces.push(piece);
          controller.abort();
        }
      })();
      await vi.waitFor(() => expect(bridge.calls).toHaveLength(1));
      const streamId = String(bridge.calls[0].args.streamId);
      deliverEvent("chat_stream_chunk", "first", streamId);
      await run;
      deliverEvent("chat_stream_chunk", "late", streamId);
      finish();
      expect(pieces).toEqual(["first"]);
    } finally {
      bridge.restore();
    }
  });
});
