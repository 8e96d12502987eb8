// The built-in catalogues of AI and speech-to-text providers, each a curl request template.
// Templates are assembled from records so every JSON body is valid by construction.
import type { CurlProvider } from "@/settings/provider-types";

interface TemplateParts {
  method?: string;
  url: string;
  headers: string[];
  json?: unknown;
  form?: string[];
  binary?: string;
}

function curlTemplate({ method, url, headers, json, form, binary }: TemplateParts): string {
  const lines = [method ? `curl -X ${method} ${url}` : `curl ${url}`];
  for (const h of headers) lines.push(`-H '${h}'`);
  if (json !== undefined) lines.push(`-d '${JSON.stringify(json, null, 2)}'`);
  for (const f of form ?? []) lines.push(`-F '${f}'`);
  if (binary !== undefined) lines.push(`--data-binary ${binary}`);
  return lines.join(" \\\n  ");
}

const SYSTEM_MESSAGE = { role: "system", content: "{{SYSTEM_PROMPT}}" };
const TEXT_PART = { type: "text", text: "{{TEXT}}" };
const IMAGE_URL_PART = { type: "image_url", image_url: { url: "data:image/png;base64,{{IMAGE}}" } };
const USER_MESSAGE = { role: "user", content: [TEXT_PART, IMAGE_URL_PART] };
const CHAT_BODY = { model: "{{MODEL}}", messages: [SYSTEM_MESSAGE, USER_MESSAGE] };

const JSON_TYPE = "Content-Type: application/json";
const BEARER = "Authorization: Bearer {{API_KEY}}";

function chatRow(id: string, url: string, headers: string[], method?: string, json: unknown = CHAT_BODY): CurlProvider {
  return {
    id,
    curl: curlTemplate({ method, url, headers, json }),
    responseContentPath: "choices[0].message.content",
    streaming: true,
  };
}

export const AI_PROVIDERS: CurlProvider[] = [
  chatRow("openai", "https://api.openai.com/v1/chat/completions", [JSON_TYPE, BEARER]),
  {
    id: "claude",
    curl: curlTemplate({
      url: "https://api.anthropic.com/v1/messages",
      headers: ["x-api-key: {{API_KEY}}", "anthropic-version: 2023-06-01", "anthropic-dangerous-direct-browser-access: true", "content-type: application/json"],
      json: {
        model: "{{MODEL}}",
        system: "{{SYSTEM_PROMPT}}",
        messages: [
          {
            role: "user",
            content: [TEXT_PART, { type: "image", source: { type: "base64", media_type: "image/png", data: "{{IMAGE}}" } }],
          },
        ],
        max_tokens: 1024,
      },
    }),
    responseContentPath: "content[0].text",
    streaming: true,
  },
  chatRow("grok", "https://api.x.ai/v1/chat/completions", [JSON_TYPE, BEARER]),
  chatRow("gemini", "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions", [BEARER, JSON_TYPE]),
  chatRow("mistral", "https://api.mistral.ai/v1/chat/completions", [JSON_TYPE, BEARER], undefined, {
    model: "{{MODEL}}",
    messages: [SYSTEM_MESSAGE, { role: "user", content: [TEXT_PART, { type: "image_url", image_url: "data:image/png;base64,{{IMAGE}}" }] }],
  }),
  {
    id: "cohere",
    curl: curlTemplate({
      method: "POST",
      url: "https://api.cohere.com/v2/chat",
      headers: [BEARER, JSON_TYPE],
      json: { model: "{{MODEL}}", preamble: "{{SYSTEM_PROMPT}}", messages: [USER_MESSAGE] },
    }),
    responseContentPath: "message.content[0].text",
    streaming: true,
  },
  chatRow("groq", "https://api.groq.com/openai/v1/chat/completions", [JSON_TYPE, BEARER], undefined, {
    ...CHAT_BODY,
    temperature: 1,
    max_completion_tokens: 8192,
    top_p: 1,
    stream: true,
    reasoning_effort: "medium",
    stop: null,
  }),
  chatRow("perplexity", "https://api.perplexity.ai/chat/completions", [BEARER, JSON_TYPE], "POST"),
  chatRow("openrouter", "https://openrouter.ai/api/v1/chat/completions", [JSON_TYPE, BEARER]),
  chatRow("ollama", "http://localhost:11434/v1/chat/completions", [BEARER, JSON_TYPE], "POST"),
];

function sttRow(id: string, name: string, parts: TemplateParts, responseContentPath: string): CurlProvider {
  return { id, name, curl: curlTemplate({ method: "POST", ...parts }), responseContentPath, streaming: false };
}

export const SPEECH_TO_TEXT_PROVIDERS: CurlProvider[] = [
  sttRow(
    "openai-whisper",
    "OpenAI Whisper",
    { url: "https://api.openai.com/v1/audio/transcriptions", headers: [BEARER], form: ["file={{AUDIO}}", "model={{MODEL}}"] },
    "text",
  ),
  sttRow(
    "groq",
    "Groq Whisper",
    {
      url: "https://api.groq.com/openai/v1/audio/transcriptions",
      headers: ["Authorization: bearer {{API_KEY}}"],
      form: ["file={{AUDIO}}", "model={{MODEL}}", "temperature=0", "response_format=text", "language=en"],
    },
    "text",
  ),
  sttRow(
    "elevenlabs-stt",
    "ElevenLabs Speech-to-Text",
    { url: "https://api.elevenlabs.io/v1/speech-to-text", headers: ["xi-api-key: {{API_KEY}}"], form: ["file={{AUDIO}}", "model_id={{MODEL}}"] },
    "text",
  ),
  sttRow(
    "google-stt",
    "Google Speech-to-Text",
    {
      url: "https://speech.googleapis.com/v1/speech:recognize",
      headers: [BEARER, JSON_TYPE, "x-goog-user-project: {{PROJECT_ID}}"],
      json: { config: { encoding: "LINEAR16", sampleRateHertz: 16000, languageCode: "en-US" }, audio: { content: "{{AUDIO}}" } },
    },
    "results[0].alternatives[0].transcript",
  ),
  sttRow(
    "deepgram-stt",
    "Deepgram Speech-to-Text",
    {
      url: "'https://api.deepgram.com/v1/listen?model={{MODEL}}'",
      headers: ["Authorization: TOKEN {{API_KEY}}", "Content-Type: audio/wav"],
      binary: "{{AUDIO}}",
    },
    "results.channels[0].alternatives[0].transcript",
  ),
  sttRow(
    "azure-stt",
    "Azure Speech-to-Text",
    {
      url: "'https://{{REGION}}.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1?language=en-US'",
      headers: ["Ocp-Apim-Subscription-Key: {{API_KEY}}", "Content-Type: audio/wav"],
      binary: "{{AUDIO}}",
    },
    "DisplayText",
  ),
  sttRow(
    "speechmatics-stt",
    "Speechmatics",
    {
      url: "https://asr.api.speechmatics.com/v2/jobs",
      headers: [BEARER],
      form: ["data_file={{AUDIO}}", `config=${JSON.stringify({ type: "transcription", transcription_config: { language: "en" } })}`],
    },
    "job.id",
  ),
  sttRow(
    "rev-ai-stt",
    "Rev AI Speech-to-Text",
    { url: "https://api.rev.ai/speechtotext/v1/jobs", headers: [BEARER], form: ["media={{AUDIO}}", "options={{OPTIONS}}"] },
    "id",
  ),
  sttRow(
    "ibm-watson-stt",
    "IBM Watson Speech-to-Text",
    {
      url: "https://api.us-south.speech-to-text.watson.cloud.ibm.com/v1/recognize",
      headers: ["Authorization: Basic {{API_KEY}}", "Content-Type: audio/wav"],
      binary: "{{AUDIO}}",
    },
    "results[0].alternatives[0].transcript",
  ),
];
