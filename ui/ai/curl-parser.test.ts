import { describe, expect, it } from "vitest";
import { parseCurl, readFormEntry, splitWords } from "./curl-parser";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "./providers";
import { extractVariables } from "./templates";

describe("built-in catalogues", () => {
  const vars = (...names: string[]) => names;
  // id, method, address, user variables in template order, body kind
  const rows: [string, string, string, string[], "json" | "form" | "binary"][] = [
    ["openai", "POST", "https://api.openai.com/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["claude", "POST", "https://api.anthropic.com/v1/messages", vars("API_KEY", "MODEL"), "json"],
    ["grok", "POST", "https://api.x.ai/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["gemini", "POST", "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["mistral", "POST", "https://api.mistral.ai/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["cohere", "POST", "https://api.cohere.com/v2/chat", vars("API_KEY", "MODEL"), "json"],
    ["groq", "POST", "https://api.groq.com/openai/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["perplexity", "POST", "https://api.perplexity.ai/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["openrouter", "POST", "https://openrouter.ai/api/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["ollama", "POST", "http://localhost:11434/v1/chat/completions", vars("API_KEY", "MODEL"), "json"],
    ["stt:openai-whisper", "POST", "https://api.openai.com/v1/audio/transcriptions", vars("API_KEY", "MODEL"), "form"],
    ["stt:groq", "POST", "https://api.groq.com/openai/v1/audio/transcriptions", vars("API_KEY", "MODEL"), "form"],
    ["stt:elevenlabs-stt", "POST", "https://api.elevenlabs.io/v1/speech-to-text", vars("API_KEY", "MODEL"), "form"],
    ["stt:google-stt", "POST", "https://speech.googleapis.com/v1/speech:recognize", vars("API_KEY", "PROJECT_ID"), "json"],
    ["stt:deepgram-stt", "POST", "https://api.deepgram.com/v1/listen", vars("MODEL", "API_KEY"), "binary"],
    [
      "stt:azure-stt",
      "POST",
      "https://{{REGION}}.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1",
      vars("REGION", "API_KEY"),
      "binary",
    ],
    ["stt:speechmatics-stt", "POST", "https://asr.api.speechmatics.com/v2/jobs", vars("API_KEY"), "form"],
    ["stt:rev-ai-stt", "POST", "https://api.rev.ai/speechtotext/v1/jobs", vars("API_KEY", "OPTIONS"), "form"],
    ["stt:ibm-watson-stt", "POST", "https://api.us-south.speech-to-text.watson.cloud.ibm.com/v1/recognize", vars("API_KEY"), "binary"],
  ];

  it("lists every row in order, AI rows streaming and speech-to-text rows not", () => {
    expect(AI_PROVIDERS.map((p) => p.id)).toEqual(rows.filter(([id]) => !id.startsWith("stt:")).map(([id]) => id));
    expect(SPEECH_TO_TEXT_PROVIDERS.map((p) => `stt:${p.id}`)).toEqual(rows.filter(([id]) => id.startsWith("stt:")).map(([id]) => id));
    expect(AI_PROVIDERS.every((p) => p.streaming === true)).toBe(true);
    expect(SPEECH_TO_TEXT_PROVIDERS.every((p) => p.streaming === false && p.name)).toBe(true);
  });

  it.each(rows)("%s parses with its method, address, variables and body", (id, method, url, names, kind) => {
    const provider = id.startsWith("stt:") ? SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === id.slice(4))! : AI_PROVIDERS.find((p) => p.id === id)!;
    const parsed = parseCurl(provider.curl);
    expect(parsed.method).toBe(method);
    expect(parsed.url).toBe(url);
    expect(extractVariables(provider.curl).map((v) => v.value)).toEqual(names);
    if (kind === "json") expect(typeof parsed.data).toBe("object");
    if (kind === "form") expect(parsed.form!.some((entry) => entry.includes("{{AUDIO}}"))).toBe(true);
    if (kind === "binary") expect(provider.curl).toContain("--data-binary {{AUDIO}}");
    if (!id.startsWith("stt:")) {
      expect(provider.curl).toContain("{{TEXT}}");
      expect(provider.curl).toContain("{{SYSTEM_PROMPT}}");
    }
  });

  it("keeps the query of the speech-to-text addresses apart, placeholders intact", () => {
    const deepgram = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === "deepgram-stt")!;
    expect(parseCurl(deepgram.curl).params).toEqual({ model: "{{MODEL}}" });
    const azure = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === "azure-stt")!;
    expect(parseCurl(azure.curl).params).toEqual({ language: "en-US" });
  });

  it("gives the speechmatics config entry as one JSON text", () => {
    const row = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === "speechmatics-stt")!;
    const config = parseCurl(row.curl).form!.find((entry) => entry.startsWith("config="))!;
    expect(JSON.parse(config.slice(7))).toEqual({ type: "transcription", transcription_config: { language: "en" } });
  });
});

describe("parseCurl", () => {
  it("keeps placeholders in scheme-relative parts of the address: host, path and query", () => {
    const parsed = parseCurl("curl 'https://{{HOST}}.example.com/v1/{{DEPLOYMENT}}/chat?key={{API_KEY}}&x=a%20b' -d '{}'");
    expect(parsed.url).toBe("https://{{HOST}}.example.com/v1/{{DEPLOYMENT}}/chat");
    expect(parsed.params).toEqual({ key: "{{API_KEY}}", x: "a b" });
    expect(parseCurl("curl http://{{HOST}}:{{PORT}}/x").url).toBe("http://{{HOST}}:{{PORT}}/x");
  });

  it.each([
    ["curl https://a.example/x", "GET"],
    ["curl https://a.example/x -d 'a=1'", "POST"],
    ["curl https://a.example/x -F 'file=@a.wav'", "POST"],
    ["curl -X PUT https://a.example/x -d 'a=1'", "PUT"],
    ["curl --request PATCH https://a.example/x", "PATCH"],
    ["curl -XDELETE https://a.example/x", "DELETE"],
  ])("%s is sent with %s", (command, method) => {
    expect(parseCurl(command).method).toBe(method);
  });

  it("reads headers: split at the first colon, trimmed, later spelling of a name wins", () => {
    const parsed = parseCurl(`curl https://a.example -H 'Accept: text/plain' -H "X-Time:  12:30:01 " --header 'accept: application/json' -H 'NoColon'`);
    expect(parsed.header).toEqual({ "X-Time": "12:30:01", accept: "application/json" });
  });

  it.each([
    ["one JSON text", `-d '{"a": [1, "{{TEXT}}"]}'`, { a: [1, "{{TEXT}}"] }],
    ["one pair text", "-d 'a=1&b=x=y&flag'", { a: "1", b: "x=y", flag: "" }],
    ["repeated data", "-d a=1 --data-urlencode 'b=two words' --data-raw c", { a: "1", b: "two words", c: "" }],
    ["binary data", "--data-binary {{AUDIO}}", { "{{AUDIO}}": "" }],
  ])("reads %s", (_, option, data) => {
    expect(parseCurl(`curl https://a.example ${option}`).data).toEqual(data);
  });

  it("lists every form entry as written, in order", () => {
    const parsed = parseCurl("curl https://a.example -F file={{AUDIO}} --form 'model={{MODEL}}' -F 'x=a=b'");
    expect(parsed.form).toEqual(["file={{AUDIO}}", "model={{MODEL}}", "x=a=b"]);
    expect(parsed.data).toBeUndefined();
  });

  it("joins continued lines, passes over flags and options it does not carry, and takes --url", () => {
    const parsed = parseCurl("curl -sSL --compressed \\\n  -u user:pw -m 30 --url 'https://a.example/p' \\\n  -H 'A: b'");
    expect(parsed).toEqual({ method: "GET", header: { A: "b" }, url: "https://a.example/p", user: "user:pw" });
  });

  it.each([
    ["-u", "curl https://a.example -u 'apikey:{{API_KEY}}'", "apikey:{{API_KEY}}"],
    ["--user, the later one winning", "curl https://a.example --user a:b --user 'c:d e'", "c:d e"],
    ["grouped with flags", "curl -su{{API_KEY}}: https://a.example", "{{API_KEY}}:"],
  ])("keeps the user text of %s as written", (_, command, user) => {
    expect(parseCurl(command).user).toBe(user);
  });

  it("unescapes double-quoted JSON the way a shell does, so the body stays JSON", () => {
    expect(parseCurl(`curl https://a.example -d "{\\"model\\": \\"m\\", \\"path\\": \\"a\\\\\\\\b\\"}"`).data).toEqual({
      model: "m",
      path: "a\\b",
    });
    expect(splitWords(`curl 'it''s' "a b"c`)).toEqual(["curl", "its", "a bc"]);
  });

  it.each([
    ["a line continued over a pasted line end", "curl \\\n  -s \\\r\n  x", ["curl", "-s", "x"]],
    ["a continuation inside a word joins it", "ab\\\ncd", ["abcd"]],
    ["a continuation inside double quotes", '"ab\\\ncd"', ["abcd"]],
    ["a backslash and line end kept inside single quotes", "'ab\\\ncd'", ["ab\\\ncd"]],
  ])("splits %s", (_, command, words) => {
    expect(splitWords(command)).toEqual(words);
  });

  it.each([
    ["", "The command is empty"],
    ["   ", "The command is empty"],
    ["curl -H 'A: b'", "The command names no address"],
    ["curl /v1/chat", "Invalid URL"],
    ["curl localhost:8080/x", "Invalid URL"],
    ["curl 'https://a.example", "Unterminated single quote"],
    ["curl https://a.example -H", "needs a value"],
  ])("refuses %j", (command, message) => {
    expect(() => parseCurl(command)).toThrow(message);
  });
});

describe("form entries as curl reads them", () => {
  it.each([
    ["a plain value", "model=whisper-1", { kind: "text", value: "whisper-1" }],
    ["a double-quoted value", 'model="whisper-1"', { kind: "text", value: "whisper-1" }],
    ["an empty quoted value", 'language=""', { kind: "text", value: "" }],
    ["escaped quotes and backslashes, other backslashes kept", 'q="a\\"b\\\\c\\n"', { kind: "text", value: 'a"b\\c\\n' }],
    ["a placeholder in quotes", 'model="{{MODEL}}"', { kind: "text", value: "{{MODEL}}" }],
    ["blanks around a bare value", "u=  spaced  ", { kind: "text", value: "spaced" }],
    ["text after the closing quote", 'v="abc" trailing', { kind: "text", value: "abc" }],
    ["an unclosed quote, taken as written", 'b="open', { kind: "text", value: '"open' }],
    ["a value cut at a semicolon", "z=a;b", { kind: "text", value: "a" }],
    ["a quoted semicolon", 'n="a;b"', { kind: "text", value: "a;b" }],
    ["further equals signs", "x=a=b", { kind: "text", value: "a=b" }],
    ["JSON text", 'config={"type": "transcription"}', { kind: "text", value: '{"type": "transcription"}' }],
    ["a typed value", 'meta={"a":1};type=application/json', { kind: "text", value: '{"a":1}', type: "application/json" }],
    ["settings with blanks, in any case, unknown ones passed over", "w=a ; foo=bar ; TYPE=t/x", { kind: "text", value: "a", type: "t/x" }],
    ["a file", "file=@audio.wav", { kind: "file", value: "audio.wav" }],
    [
      "a file with type and name",
      'file=@"a;b.mp3";type=audio/mpeg;filename="up load.mp3"',
      { kind: "file", value: "a;b.mp3", type: "audio/mpeg", filename: "up load.mp3" },
    ],
    ["a file's content as the value", "prompt=<prompt.txt;type=text/plain", { kind: "content", value: "prompt.txt", type: "text/plain" }],
    ["a quoted @, which is text", 'b="@a.wav"', { kind: "text", value: "@a.wav" }],
    ["a blank before @, which is text", "a= @a.wav", { kind: "text", value: "@a.wav" }],
  ])("reads %s", (_, entry, part) => {
    expect(readFormEntry(entry)).toEqual({ name: entry.slice(0, entry.indexOf("=")), ...part });
  });

  it("takes a --form-string entry literally", () => {
    expect(readFormEntry('a="q";type=x', true)).toEqual({ name: "a", kind: "text", value: '"q";type=x' });
    expect(parseCurl(`curl https://a.example --form-string 'a="q"' -F 'b="q"'`).formParts).toEqual([
      { name: "a", kind: "text", value: '"q"' },
      { name: "b", kind: "text", value: "q" },
    ]);
  });

  it("keeps the entries as written beside the parts, and refuses an entry without a name", () => {
    const parsed = parseCurl(`curl https://a.example --form 'model="whisper-1"' -F file=@a.wav`);
    expect(parsed.form).toEqual(['model="whisper-1"', "file=@a.wav"]);
    expect(parsed.formParts).toEqual([
      { name: "model", kind: "text", value: "whisper-1" },
      { name: "file", kind: "file", value: "a.wav" },
    ]);
    expect(() => parseCurl("curl https://a.example -F noequals")).toThrow('Form entry without "="');
  });
});
