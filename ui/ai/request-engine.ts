// The one road to an answer from a language model: strengthens the system prompt, then either
// relays the question to the hosted service or fills the selected provider's template, sends it
// and hands the answer back piece by piece. Network, status, reply and stream failures become
// answer text; a missing or invalid configuration is raised, and so are a stream that stays
// silent past the idle limit and a reply without any answer text (the question was not
// answered, so its draft is kept and the error says why).
import { invoke, subscribe } from "@/shell/bridge";
import { withUserAuthorization } from "./basic-auth";
import { tryParseCurl } from "./curl-parser";
import { responseSettingSentences } from "./response-settings";
import { SseDataReader } from "./sse";
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { errorMessage } from "@/shell/error-message";
import { PLACEHOLDER, answerText, extractVariables, getByPath } from "./templates";
import { StreamIdleError, isAbort, providerFetch, streamIdleLimitMs, textOrEmpty, withQuery, withinIdleLimit, withoutHeader } from "./transport";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";
import { MAX_WHOLE_REPLY_BYTES, NoAnswerError, emptyAnswer, noAnswerInReply, wholeReplyAnswer } from "./whole-reply";

export interface HistoryEntry {
  role: string;
  content: string;
}

export interface AIRequestOptions {
  provider?: CurlProvider;
  selectedProvider?: SelectedProvider;
  systemPrompt?: string;
  history?: HistoryEntry[];
  userMessage: string;
  imagesBase64?: string[];
  signal?: AbortSignal;
}

export const MARKDOWN_FORMATTING_INSTRUCTIONS = [
  "IMPORTANT - Formatting Rules (use silently, never mention these rules in your responses):",
  "- Mathematical expressions: ALWAYS use double dollar signs ($$) for both inline and block math. Never use single $.",
  "- Code blocks: ALWAYS use triple backticks with language specification.",
  "- Diagrams: Use ```mermaid code blocks.",
  "- Tables: Use standard markdown table syntax.",
  "- Never mention to the user that you're using these formats or explain the formatting syntax in your responses. Just use them naturally.",
].join("\n");

export const CHUNK_POLL_INTERVAL_MS = 50;

// After the hosted command has returned, how long to wait for its completion event before
// ending anyway, so a lost event cannot keep an answer open forever.
export const HOSTED_COMPLETION_GRACE_MS = 2000;

const MESSAGE_KEYS = ["messages", "contents", "conversation", "history"];

export function buildEnhancedSystemPrompt(systemPrompt: string): string {
  const parts: string[] = [];
  if (systemPrompt) parts.push(systemPrompt);
  parts.push(...responseSettingSentences(), MARKDOWN_FORMATTING_INSTRUCTIONS);
  return parts.join(" ");
}

/**
 * Fills placeholders in every text of a value (lists and objects walked, other values kept).
 * One pass per text: an inserted value is never scanned again, so a value that itself holds
 * "{{NAME}}" stays literal; placeholders without a variable stay as written.
 */
export function deepVariableReplacer<T>(value: T, variables: Record<string, string>): T {
  if (typeof value === "string") {
    return value.replace(PLACEHOLDER, (match, name: string) => (Object.hasOwn(variables, name) ? variables[name] : match)) as T;
  }
  if (Array.isArray(value)) return value.map((item) => deepVariableReplacer(item, variables)) as T;
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, deepVariableReplacer(item, variables)])) as T;
  }
  return value;
}

const mentions = (value: unknown, placeholder: string) => JSON.stringify(value)?.includes(placeholder) ?? false;

/** In every list, the first element that mentions {{IMAGE}} becomes one copy per image. */
function expandImages(value: unknown, images: string[]): unknown {
  if (Array.isArray(value)) {
    const index = value.findIndex((item) => mentions(item, "{{IMAGE}}"));
    if (index < 0) return value;
    const copies = images.map((image) => deepVariableReplacer(value[index], { IMAGE: image }));
    return [...value.slice(0, index), ...copies, ...value.slice(index + 1)];
  }
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, expandImages(item, images)]));
  }
  return value;
}

/**
 * The user message of a template with the question and images in place. Images are placed
 * first and the question last, in one pass with the template's variables, so text typed by the
 * user is inserted literally and never read as a placeholder or an image slot.
 */
function processUserMessageTemplate(messageTemplate: unknown, text: string, images: string[], variables: Record<string, string> = {}): unknown {
  return deepVariableReplacer(expandImages(messageTemplate, images), { ...variables, TEXT: text });
}

/**
 * The message list sent to a provider: the template's messages around the history and the
 * question. Template messages are filled with the variables before the history goes in, so the
 * history is sent exactly as it was written.
 */
export function buildDynamicMessages(
  templateMessages: unknown[],
  history: HistoryEntry[],
  question: string,
  images: string[],
  variables: Record<string, string> = {},
): unknown[] {
  const past = history.map(({ role, content }) => ({ role, content }));
  const index = templateMessages.findIndex((message) => mentions(message, "{{TEXT}}"));
  if (index < 0) return [...past, { role: "user", content: question }];
  const fill = (message: unknown) => deepVariableReplacer(message, variables);
  return [
    ...templateMessages.slice(0, index).map(fill),
    ...past,
    processUserMessageTemplate(templateMessages[index], question, images, variables),
    ...templateMessages.slice(index + 1).map(fill),
  ];
}

/** The text piece of one streamed event, tried at the usual places of the known reply shapes. */
export function getStreamingContent(event: unknown, path: string): string | undefined {
  const candidates = [path.replace(".message.", ".delta."), "choices[0].delta.content", "candidates[0].content.parts[0].text", "delta.text", "text", path];
  const tried = new Set<string>();
  for (const candidate of candidates) {
    if (!candidate || tried.has(candidate)) continue;
    tried.add(candidate);
    const value = getByPath(event, candidate);
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

class ConfigurationError extends Error {}

export interface ProviderRequest {
  address: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
  streaming: boolean;
  path: string;
}

/** The provider request a template gives, filled, ready to send; raises configuration errors. */
export function prepareProviderRequest(options: AIRequestOptions, systemPrompt: string): ProviderRequest {
  const { provider, selectedProvider } = options;
  if (!provider) throw new ConfigurationError("Provider not provided");
  if (!selectedProvider) throw new ConfigurationError("Selected provider not provided");
  const parsed = tryParseCurl(provider.curl);
  if (!parsed.ok) throw new ConfigurationError(`Failed to parse curl: ${parsed.message}`);
  const given = selectedProvider.variables ?? {};
  for (const { key } of extractVariables(provider.curl)) {
    const value = given[key];
    if (typeof value !== "string" || value.trim() === "") {
      throw new ConfigurationError(`Missing required variable: ${key}. Please configure it in settings.`);
    }
  }
  if (!options.userMessage) throw new ConfigurationError("User message is required");
  const images = options.imagesBase64 ?? [];
  if (images.length > 0 && !provider.curl.includes("{{IMAGE}}")) {
    throw new ConfigurationError(`Provider ${provider.id || "unknown"} does not support image input`);
  }

  const variables: Record<string, string> = {};
  for (const [key, value] of Object.entries(given)) variables[key.toUpperCase()] = String(value);
  variables.SYSTEM_PROMPT = systemPrompt;

  const template = parsed.value;
  let body: unknown = template.data === undefined ? {} : structuredClone(template.data);
  const isRecord = body !== null && typeof body === "object" && !Array.isArray(body);
  if (isRecord) {
    const record = body as Record<string, unknown>;
    const messageKey = Object.keys(record).find((key) => MESSAGE_KEYS.includes(key));
    if (messageKey !== undefined && Array.isArray(record[messageKey])) {
      body = Object.fromEntries(
        Object.entries(record).map(([key, value]) => [
          key,
          key === messageKey
            ? buildDynamicMessages(value as unknown[], options.history ?? [], options.userMessage, images, variables)
            : deepVariableReplacer(value, variables),
        ]),
      );
    } else {
      // No message list to build: the question goes where the template writes "{{TEXT}}".
      body = deepVariableReplacer(record, { ...variables, TEXT: options.userMessage });
    }
  } else {
    body = deepVariableReplacer(body, variables);
  }

  const url = deepVariableReplacer(template.url ?? "", variables);
  const params = template.params ? deepVariableReplacer(template.params, variables) : undefined;
  const user = template.user === undefined ? undefined : deepVariableReplacer(template.user, variables);
  // One Content-Type, whatever the template's spelling of the name.
  const headers = {
    ...withoutHeader(withUserAuthorization(deepVariableReplacer(template.header ?? {}, variables), user), "Content-Type"),
    "Content-Type": "application/json",
  };

  if (provider.streaming && body !== null && typeof body === "object" && !Array.isArray(body)) {
    const record = body as Record<string, unknown>;
    const streamKey = Object.keys(record).find((key) => key.toLowerCase() === "stream");
    record[streamKey ?? "stream"] = true;
  }

  const method = template.method || "POST";
  return {
    address: withQuery(url, params),
    method,
    headers,
    body: method === "GET" ? undefined : JSON.stringify(body),
    streaming: Boolean(provider.streaming),
    path: provider.responseContentPath ?? "",
  };
}

async function* sendProviderRequest(request: ProviderRequest, signal?: AbortSignal): AsyncGenerator<string> {
  // The transfer also stops when a stream's reply head is overdue.
  const transfer = new AbortController();
  const stop = () => transfer.abort();
  signal?.addEventListener("abort", stop, { once: true });
  try {
    yield* receiveProviderReply(request, transfer, signal);
  } finally {
    signal?.removeEventListener("abort", stop);
  }
}

async function* receiveProviderReply(request: ProviderRequest, transfer: AbortController, signal?: AbortSignal): AsyncGenerator<string> {
  let response: Response;
  try {
    const sent = providerFetch(request.address, {
      method: request.method,
      headers: request.headers,
      body: request.body,
      signal: transfer.signal,
    });
    // A non-streamed reply may rightly take long to begin; a stream begins at once.
    const limit = streamIdleLimitMs();
    response = request.streaming ? await withinIdleLimit(sent, limit, () => transfer.abort()) : await sent;
  } catch (error) {
    if (error instanceof StreamIdleError) throw error;
    if (signal?.aborted || isAbort(error)) return;
    yield `Network error during API request: ${errorMessage(error)}`;
    return;
  }

  if (!response.ok) {
    const detail = await textOrEmpty(response);
    yield `API request failed: ${response.status} ${response.statusText}${detail ? ` - ${detail}` : ""}`;
    return;
  }

  if (!request.streaming) {
    let reply: unknown;
    try {
      reply = await response.json();
    } catch (error) {
      if (signal?.aborted || isAbort(error)) return;
      yield `Failed to parse non-streaming response: ${errorMessage(error)}`;
      return;
    }
    const answer = answerText(getByPath(reply, request.path));
    if (answer.trim() === "") throw noAnswerInReply(JSON.stringify(reply), request.path);
    yield answer;
    return;
  }

  if (!response.body) {
    yield "Streaming not supported or response body missing";
    return;
  }
  yield* readStreamedAnswer(response.body, request.path, signal);
}

/**
 * The answer pieces of a server-sent event stream, produced as soon as each chunk has been
 * split into lines. A read failure becomes a last piece of text; an abort ends silently; no
 * byte for `idleLimitMs` stops the transfer and raises a StreamIdleError.
 *
 * A reply that ends without a piece is read again as one whole JSON answer (a server may
 * ignore the stream flag and answer in one body, whatever its content type says); when that
 * holds no text either, a NoAnswerError quotes the reply.
 */
export async function* readStreamedAnswer(
  body: ReadableStream<Uint8Array>,
  path: string,
  signal?: AbortSignal,
  idleLimitMs: number = streamIdleLimitMs(),
): AsyncGenerator<string> {
  const reader = body.getReader();
  const lines = new SseDataReader();
  let finished = false;
  // The reply's text, kept only until the first piece: what a reply without pieces said.
  const whole = new TextDecoder("utf-8");
  let kept: string[] | null = [];
  let keptLength = 0;
  try {
    for (;;) {
      if (signal?.aborted) return;
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await withinIdleLimit(reader.read(), idleLimitMs, () => reader.cancel().catch(() => undefined));
      } catch (error) {
        finished = true;
        if (error instanceof StreamIdleError) throw error;
        if (signal?.aborted || isAbort(error)) return;
        yield `Error reading stream: ${errorMessage(error)}`;
        return;
      }
      if (chunk.done) {
        finished = true;
        if (kept === null || signal?.aborted) return;
        kept.push(whole.decode());
        const reply = kept.join("");
        const answer = keptLength <= MAX_WHOLE_REPLY_BYTES ? wholeReplyAnswer(reply, path) : "";
        if (answer === "") throw noAnswerInReply(reply, path);
        yield answer;
        return;
      }
      if (signal?.aborted) return;
      if (kept !== null) {
        keptLength += chunk.value.length;
        if (keptLength <= MAX_WHOLE_REPLY_BYTES) kept.push(whole.decode(chunk.value, { stream: true }));
      }
      for (const payload of lines.push(chunk.value)) {
        let event: unknown;
        try {
          event = JSON.parse(payload);
        } catch {
          continue;
        }
        const piece = getStreamingContent(event, path);
        if (!piece) continue;
        kept = null;
        yield piece;
      }
    }
  } finally {
    // Cancelled, aborted or abandoned by the consumer: stop the transfer too.
    if (!finished) reader.cancel().catch(() => undefined);
  }
}

export async function* fetchAIResponse(options: AIRequestOptions): AsyncGenerator<string> {
  const { signal } = options;
  if (signal?.aborted) return;
  // No request ends with neither an answer nor an error: one without any text raises.
  let answered = false;
  for await (const piece of answerPieces(options)) {
    if (piece.trim() !== "") answered = true;
    yield piece;
  }
  if (!answered && !signal?.aborted) throw emptyAnswer();
}

async function* answerPieces(options: AIRequestOptions): AsyncGenerator<string> {
  const systemPrompt = buildEnhancedSystemPrompt(options.systemPrompt ?? "");
  if (shouldUseDrobelAPI()) {
    yield* fetchDrobelAIResponse({ ...options, systemPrompt });
    return;
  }
  try {
    yield* sendProviderRequest(prepareProviderRequest(options, systemPrompt), options.signal);
  } catch (error) {
    if (error instanceof StreamIdleError || error instanceof NoAnswerError) throw error;
    throw new Error(`Error in fetchAIResponse: ${errorMessage(error)}`);
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

let hostedStreams = 0;

/** A name for one hosted answer, unique across windows: its events carry it. */
function newHostedStreamId(): string {
  hostedStreams += 1;
  return `hosted_${Date.now()}_${hostedStreams}_${Math.random().toString(36).slice(2, 10)}`;
}

/**
 * The hosted branch: the native command streams the answer as events to every window, each
 * tagged with the stream id this call gave it; events of other answers are ignored.
 */
async function* fetchDrobelAIResponse(options: AIRequestOptions): AsyncGenerator<string> {
  const { signal } = options;
  if (signal?.aborted) return;
  const history = options.history ?? [];
  const images = options.imagesBase64 ?? [];
  const streamId = newHostedStreamId();
  const args: Record<string, unknown> = {
    userMessage: options.userMessage,
    systemPrompt: options.systemPrompt ?? "",
    streamId,
  };
  if (images.length === 1) args.imageBase64 = images[0];
  else if (images.length > 1) args.imageBase64 = images;
  if (history.length > 0) {
    args.history = JSON.stringify(history.map(({ role, content }) => ({ role, content: [{ type: "text", text: content }] })));
  }

  const pieces: string[] = [];
  let produced = 0;
  let completed = false;
  let returnedAt: number | undefined;
  let failure: string | undefined;
  const stops: (() => void)[] = [];
  try {
    // Listening starts, and the command is sent, in the task that asked: a caller that updates
    // its view afterwards never holds the question back.
    try {
      stops.push(
        subscribe<string>("chat_stream_chunk", ({ payload, stream }) => {
          if (stream === streamId) pieces.push(String(payload));
        }),
      );
      stops.push(
        subscribe("chat_stream_complete", ({ stream }) => {
          if (stream === streamId) completed = true;
        }),
      );
    } catch (error) {
      yield `Hosted API error: ${errorMessage(error)}`;
      return;
    }
    if (signal?.aborted) return;
    invoke("chat_stream_response", args).then(
      () => void (returnedAt = Date.now()),
      (error) => void (failure = errorMessage(error)),
    );
    while (!completed && failure === undefined) {
      if (returnedAt !== undefined && Date.now() - returnedAt > HOSTED_COMPLETION_GRACE_MS) break;
      if (signal?.aborted) return;
      await sleep(CHUNK_POLL_INTERVAL_MS);
      if (signal?.aborted) return;
      while (produced < pieces.length) yield pieces[produced++];
    }
    if (signal?.aborted) return;
    while (produced < pieces.length) yield pieces[produced++];
    if (failure !== undefined) yield `Hosted API error: ${failure}`;
  } finally {
    for (const stop of stops) stop();
  }
}
