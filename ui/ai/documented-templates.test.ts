// @vitest-environment node
// Curl commands as providers document them for their chat and speech-to-text APIs, written as
// templates (the documentation's key, model and texts replaced by placeholders), sent twice to a
// loopback echo server: once by the installed curl with the placeholders written in, once through
// our parser and request builders. Both requests must match: method, path and query, headers,
// and body (JSON as a value, multipart part by part, anything else byte for byte).
//
// What differs on purpose: the recording stands for the file a template uploads, so its part
// carries the name "audio.wav" and the recording's own type where curl would use the file's
// base name and its guess of a type; where the template sets either, both send the same.
import { execFile } from "node:child_process";
import { Buffer } from "node:buffer";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeServer, type FakeServer, type RecordedRequest } from "../../tests/fakes/fake-server.mjs";
import { readMultipart } from "@/tests/multipart-reader";
import { parseCurl } from "./curl-parser";
import { prepareProviderRequest } from "./request-engine";
import { buildSttRequest } from "./stt-request";

const run = promisify(execFile);

interface Row {
  name: string;
  kind: "chat" | "stt";
  curl: string;
  variables: Record<string, string>;
  /** Files the command names, relative to the directory curl runs in (each holds the recording). */
  files?: string[];
  /** Whether the template's body asks for a stream (the program then sets "stream": true). */
  streaming?: boolean;
}

const SYSTEM_PROMPT = "You are a helpful assistant. Answer briefly.";
const TEXT = "What is on my screen right now?";
const KEY = "sk-test-4f9a2B7c";

// Bytes that look like multipart framing, so a sloppy encoder or reader shows.
const RECORDING = Buffer.concat([
  Buffer.from("RIFF\x24\x08\x00\x00WAVEfmt \r\n--boundary\r\n", "latin1"),
  Buffer.from(Array.from({ length: 2048 }, (_, i) => (i * 31 + 7) % 256)),
]);
const RECORDING_TYPE = "audio/wav";

const ROWS: Row[] = [
  {
    name: "OpenAI chat completions, streamed",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "gpt-4o" },
    curl: `curl https://api.openai.com/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d '{
    "model": "{{MODEL}}",
    "messages": [
      {"role": "developer", "content": "{{SYSTEM_PROMPT}}"},
      {"role": "user", "content": "{{TEXT}}"}
    ],
    "stream": true
  }'`,
  },
  {
    name: "Anthropic messages, body on a continued line",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "claude-sonnet-4-5" },
    curl: `curl https://api.anthropic.com/v1/messages \\
     --header "x-api-key: {{API_KEY}}" \\
     --header "anthropic-version: 2023-06-01" \\
     --header "content-type: application/json" \\
     --data \\
'{
    "model": "{{MODEL}}",
    "max_tokens": 1024,
    "system": "{{SYSTEM_PROMPT}}",
    "messages": [
        {"role": "user", "content": "{{TEXT}}"}
    ],
    "stream": true
}'`,
  },
  {
    name: "Groq chat completions with sampling settings",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "llama-3.3-70b-versatile" },
    curl: `curl "https://api.groq.com/openai/v1/chat/completions" \\
  -X POST \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d '{
         "messages": [
           {"role": "system", "content": "{{SYSTEM_PROMPT}}"},
           {"role": "user", "content": "{{TEXT}}"}
         ],
         "model": "{{MODEL}}",
         "temperature": 1,
         "max_completion_tokens": 1024,
         "top_p": 1,
         "stream": true,
         "stop": null
       }'`,
  },
  {
    name: "Mistral chat with --location and an Accept header",
    kind: "chat",
    variables: { API_KEY: KEY, MODEL: "mistral-large-latest" },
    curl: `curl --location "https://api.mistral.ai/v1/chat/completions" \\
     --header 'Content-Type: application/json' \\
     --header 'Accept: application/json' \\
     --header "Authorization: Bearer {{API_KEY}}" \\
     --data '{
    "model": "{{MODEL}}",
    "messages": [{"role": "user", "content": "{{TEXT}}"}]
  }'`,
  },
  {
    name: "Cohere chat with --request and --url",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "command-a-03-2025" },
    curl: `curl --request POST \\
  --url https://api.cohere.com/v2/chat \\
  --header 'accept: application/json' \\
  --header 'content-type: application/json' \\
  --header "Authorization: bearer {{API_KEY}}" \\
  --data '{
    "model": "{{MODEL}}",
    "messages": [
      {"role": "system", "content": "{{SYSTEM_PROMPT}}"},
      {"role": "user", "content": "{{TEXT}}"}
    ],
    "stream": true
  }'`,
  },
  {
    // Read whole here: the program adds "stream": true to a streamed body that lacks it.
    name: "Gemini generateContent, key in the query",
    kind: "chat",
    variables: { API_KEY: KEY, MODEL: "gemini-2.5-flash" },
    curl: `curl "https://generativelanguage.googleapis.com/v1beta/models/{{MODEL}}:streamGenerateContent?alt=sse&key={{API_KEY}}" \\
  -H 'Content-Type: application/json' \\
  --no-buffer \\
  -d '{
    "system_instruction": {"parts": [{"text": "{{SYSTEM_PROMPT}}"}]},
    "contents": [{"role": "user", "parts": [{"text": "{{TEXT}}"}]}]
  }'`,
  },
  {
    name: "OpenRouter chat completions",
    kind: "chat",
    variables: { API_KEY: KEY, MODEL: "openai/gpt-4o" },
    curl: `curl https://openrouter.ai/api/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d '{
  "model": "{{MODEL}}",
  "messages": [{"role": "user", "content": "{{TEXT}}"}]
}'`,
  },
  {
    name: "xAI chat completions, body in escaped double quotes",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "grok-4" },
    curl: `curl -X POST "https://api.x.ai/v1/chat/completions" -H "Content-Type: application/json" -H "Authorization: Bearer {{API_KEY}}" -d "{\\"messages\\": [{\\"role\\": \\"system\\", \\"content\\": \\"{{SYSTEM_PROMPT}}\\"}, {\\"role\\": \\"user\\", \\"content\\": \\"{{TEXT}}\\"}], \\"model\\": \\"{{MODEL}}\\", \\"stream\\": true}"`,
  },
  {
    name: "a local OpenAI-compatible server behind basic authentication (--user)",
    kind: "chat",
    streaming: true,
    variables: { API_KEY: KEY, MODEL: "llama3.2" },
    curl: `curl -sS http://localhost:11434/v1/chat/completions --user "zorvek:{{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -d '{"model": "{{MODEL}}", "messages": [{"role": "user", "content": "{{TEXT}}"}], "stream": true}'`,
  },
  {
    name: "OpenAI transcription with --url and --form",
    kind: "stt",
    variables: { API_KEY: KEY, MODEL: "gpt-4o-transcribe" },
    files: ["audio.mp3"],
    curl: `curl --request POST \\
  --url https://api.openai.com/v1/audio/transcriptions \\
  --header "Authorization: Bearer {{API_KEY}}" \\
  --header 'Content-Type: multipart/form-data' \\
  --form file=@audio.mp3 \\
  --form model={{MODEL}}`,
  },
  {
    name: "OpenAI-style transcription with quoted form values",
    kind: "stt",
    variables: { API_KEY: KEY, MODEL: "whisper-1" },
    files: ["speech.wav"],
    curl: `curl https://api.openai.com/v1/audio/transcriptions \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  --form 'file=@speech.wav' \\
  --form 'model="{{MODEL}}"' \\
  --form 'language=""' \\
  --form 'prompt="Names: \\"Zorvek\\", Ana; Bo"' \\
  --form 'timestamp_granularities[]=word'`,
  },
  {
    name: "Groq transcription",
    kind: "stt",
    variables: { API_KEY: KEY, MODEL: "whisper-large-v3-turbo" },
    files: ["sample_audio.m4a"],
    curl: `curl https://api.groq.com/openai/v1/audio/transcriptions \\
  -H "Authorization: bearer {{API_KEY}}" \\
  -F "file=@./sample_audio.m4a" \\
  -F model={{MODEL}} \\
  -F temperature=0 \\
  -F response_format=json \\
  -F language=en`,
  },
  {
    name: "ElevenLabs speech to text, the file last",
    kind: "stt",
    variables: { API_KEY: KEY, MODEL: "scribe_v1" },
    files: ["recording.mp3"],
    curl: `curl -X POST https://api.elevenlabs.io/v1/speech-to-text \\
     -H "xi-api-key: {{API_KEY}}" \\
     -H "Content-Type: multipart/form-data" \\
     -F model_id="{{MODEL}}" \\
     -F file=@recording.mp3`,
  },
  {
    name: "Deepgram listen: raw audio, --url with a query",
    kind: "stt",
    variables: { API_KEY: KEY, MODEL: "nova-3" },
    files: ["youraudio.wav"],
    curl: `curl \\
  --request POST \\
  --header 'Authorization: Token {{API_KEY}}' \\
  --header 'Content-Type: audio/wav' \\
  --data-binary @youraudio.wav \\
  --url 'https://api.deepgram.com/v1/listen?model={{MODEL}}&smart_format=true'`,
  },
  {
    name: "Azure speech REST: raw audio, regional host",
    kind: "stt",
    variables: { API_KEY: KEY, REGION: "westus" },
    files: ["YourAudioFile.wav"],
    curl: `curl --location --request POST "https://{{REGION}}.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1?language=en-US&format=detailed" \\
  --header "Ocp-Apim-Subscription-Key: {{API_KEY}}" \\
  --header "Content-Type: audio/wav" \\
  --data-binary "@YourAudioFile.wav"`,
  },
  {
    name: "IBM Watson recognize: -u with the key",
    kind: "stt",
    variables: { API_KEY: KEY, INSTANCE_ID: "6a1b-42" },
    files: ["audio-file2.flac"],
    curl: `curl -X POST -u "apikey:{{API_KEY}}" \\
  --header "Content-Type: audio/flac" \\
  --data-binary @audio-file2.flac \\
  "https://api.us-south.speech-to-text.watson.cloud.ibm.com/instances/{{INSTANCE_ID}}/v1/recognize"`,
  },
  {
    name: "Speechmatics job: data file and a JSON config field",
    kind: "stt",
    variables: { API_KEY: KEY },
    files: ["example.wav"],
    curl: `curl -L -X POST "https://asr.api.speechmatics.com/v2/jobs/" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -F data_file=@example.wav \\
  -F config='{"type": "transcription", "transcription_config": {"operating_point": "enhanced", "language": "en"}}'`,
  },
  {
    name: "Rev AI job: the media part's own type",
    kind: "stt",
    variables: { API_KEY: KEY },
    files: ["media_file.mp3"],
    curl: `curl -X POST "https://api.rev.ai/speechtotext/v1/jobs" \\
     -H "Authorization: Bearer {{API_KEY}}" \\
     -H "Content-Type: multipart/form-data" \\
     -F "media=@media_file.mp3;type=audio/mp3" \\
     -F "options={\\"metadata\\":\\"This is a sample submit jobs option for multipart\\"}"`,
  },
  {
    name: "Google speech recognize: JSON with the audio in base64",
    kind: "stt",
    variables: { API_KEY: KEY, PROJECT_ID: "my-project-7", AUDIO: RECORDING.toString("base64") },
    curl: `curl -X POST \\
     -H "Authorization: Bearer {{API_KEY}}" \\
     -H "x-goog-user-project: {{PROJECT_ID}}" \\
     -H "Content-Type: application/json; charset=utf-8" \\
     -d '{"config": {"encoding": "LINEAR16", "sampleRateHertz": 16000, "languageCode": "en-US"}, "audio": {"content": "{{AUDIO}}"}}' \\
     "https://speech.googleapis.com/v1/speech:recognize"`,
  },
  {
    name: "an explicit Authorization header beside -u, a typed text part and a named upload",
    kind: "stt",
    variables: { API_KEY: KEY },
    files: ["clip.wav"],
    curl: `curl https://stt.example.com/v1/transcribe -u 'user:{{API_KEY}}' -H 'Authorization: Token {{API_KEY}}' \\
  -F 'audio=@clip.wav;filename=take-1.wav' \\
  -F 'meta={"lang": "en"};type=application/json'`,
  },
];

let echo: FakeServer;
let dir: string;
beforeAll(async () => {
  echo = await startFakeServer((_req: unknown, res: { writeHead(status: number, headers: object): void; end(body: string): void }) => {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end("{}");
  });
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvek-curl-"));
});
afterAll(async () => {
  await echo.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const fill = (text: string, values: Record<string, string>) => text.replace(/\{\{([A-Z_]+)\}\}/g, (m, name: string) => values[name] ?? m);

/** The one request a send made, taken off the echo server's record. */
async function received(send: () => Promise<unknown>): Promise<RecordedRequest> {
  echo.requests.length = 0;
  await send();
  expect(echo.requests).toHaveLength(1);
  return echo.requests[0];
}

function sentByCurl(row: Row, template: string): Promise<RecordedRequest> {
  for (const file of row.files ?? []) fs.writeFileSync(path.join(dir, file), RECORDING);
  const command = fill(template, { ...row.variables, SYSTEM_PROMPT, TEXT });
  // A stuck curl is stopped short of the test's own limit; on a machine busy with whole suites one
  // run of it has taken over 20 s, so the stop is no tighter than the limit needs.
  return received(() => run("bash", ["-c", command], { cwd: dir, timeout: 50_000 }));
}

async function sentByProgram(row: Row, template: string): Promise<RecordedRequest> {
  let request: { address: string; method: string; headers: Record<string, string>; body?: BodyInit };
  if (row.kind === "chat") {
    const variables = Object.fromEntries(Object.entries(row.variables).map(([key, value]) => [key.toLowerCase(), value]));
    request = prepareProviderRequest(
      {
        provider: { id: "documented", curl: template, streaming: row.streaming ?? false },
        selectedProvider: { provider: "documented", variables },
        userMessage: TEXT,
      },
      SYSTEM_PROMPT,
    );
  } else {
    const { AUDIO: _audio, ...variables } = row.variables;
    request = await buildSttRequest({
      curl: template,
      template: parseCurl(template),
      variables,
      audio: new Blob([RECORDING], { type: RECORDING_TYPE }),
      encodeAudio: async (audio) => Buffer.from(await audio.arrayBuffer()).toString("base64"),
    });
  }
  return received(() => fetch(request.address, { method: request.method, headers: request.headers, body: request.body }).then((r) => r.text()));
}

// What each HTTP client adds of its own accord, and the framing of the body.
const CLIENT_HEADERS = new Set([
  "host",
  "connection",
  "content-length",
  "transfer-encoding",
  "expect",
  "user-agent",
  "accept-encoding",
  "accept-language",
  "sec-fetch-mode",
]);

function headersOf(request: RecordedRequest): Record<string, string> {
  const headers: Record<string, string> = {};
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    const name = request.rawHeaders[i].toLowerCase();
    const value = request.rawHeaders[i + 1];
    if (CLIENT_HEADERS.has(name) || (name === "accept" && value === "*/*")) continue;
    headers[name] = name === "content-type" ? value.replace(/;\s*boundary=.*$/, "") : value;
  }
  return headers;
}

/**
 * The body as a comparable value. `uploads` are the files curl read: curl names such an upload
 * after its file and guesses its type, where the program sends the recording as "audio.wav" with
 * its own type unless the template sets them, so curl's defaults are read as the program's.
 */
function bodyOf(request: RecordedRequest, uploads: string[] = []): unknown {
  const bytes = Buffer.from(request.bodyBase64, "base64");
  const type = String(request.headers["content-type"] ?? "");
  if (type.startsWith("multipart/form-data")) {
    return readMultipart(bytes, type).map(({ name, filename, type: partType, content }) => {
      const part: Record<string, unknown> = { name, content: content.equals(RECORDING) ? "(the recording)" : content.toString("utf8") };
      if (filename !== undefined) part.filename = uploads.includes(path.basename(filename)) ? "audio.wav" : filename;
      if (partType !== undefined) part.type = uploads.length > 0 && partType === "application/octet-stream" ? RECORDING_TYPE : partType;
      return part;
    });
  }
  if (type.includes("json")) return JSON.parse(bytes.toString("utf8"));
  return bytes.equals(RECORDING) ? "(the recording)" : bytes.toString("base64");
}

const onEcho = (template: string) => template.replace(/https?:\/\/[^/"'\s]+/g, echo.url);

describe("documented curl commands: what the program sends is what curl sends", () => {
  it.each(ROWS.map((row) => [row.name, row] as const))("%s", async (_, row) => {
    // No network here: every documented host is replaced by the loopback echo server.
    const template = onEcho(row.curl);
    const byCurl = await sentByCurl(row, template);
    const byProgram = await sentByProgram(row, template);

    expect({ method: byProgram.method, path: byProgram.path }).toEqual({ method: byCurl.method, path: byCurl.path });
    expect(headersOf(byProgram)).toEqual(headersOf(byCurl));
    expect(bodyOf(byProgram)).toEqual(bodyOf(byCurl, row.files));
  });

  it("tells apart a form value sent with its quotes", async () => {
    const row = ROWS.find((r) => r.name.startsWith("OpenAI-style transcription"))!;
    const byCurl = await sentByCurl(row, onEcho(row.curl));
    const quotesKept = onEcho(row.curl).replace(`'model="{{MODEL}}"'`, `'model=\\"{{MODEL}}\\"'`);
    const byProgram = await sentByProgram(row, quotesKept);
    expect(bodyOf(byProgram)).not.toEqual(bodyOf(byCurl, row.files));
  });
});
