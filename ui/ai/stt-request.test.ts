// @vitest-environment node
// The speech-to-text request a template gives, read back part by part as a server receives it.
import { Buffer } from "node:buffer";
import { describe, expect, it } from "vitest";
import { readMultipart } from "@/tests/multipart-reader";
import { encodeMultipart } from "./multipart";
import { parseCurl } from "./curl-parser";
import { buildSttRequest } from "./stt-request";

const AUDIO_BYTES = new Uint8Array(300).map((_, i) => (i * 7) % 256);
const AUDIO = new Blob([AUDIO_BYTES], { type: "audio/wav" });
const RECORDING = "(the recording's bytes)";
const audio = { content: RECORDING };

async function build(options: string, variables: Record<string, string> = {}) {
  const curl = `curl -X POST https://stt.example/v1/transcribe ${options}`;
  return buildSttRequest({ curl, template: parseCurl(curl), variables, audio: AUDIO, encodeAudio: async () => "QUJD" });
}

async function partsOf(options: string, variables: Record<string, string> = {}) {
  const request = await build(options, variables);
  const body = Buffer.from(await new Response(request.body).arrayBuffer());
  return readMultipart(body, request.headers["Content-Type"]).map(({ content, ...part }) => ({
    ...part,
    content: content.equals(AUDIO_BYTES) ? RECORDING : content.toString("utf8"),
  }));
}

const text = (name: string, content: string, more: object = {}) => ({ name, content, ...more });

describe("multipart forms as curl sends them", () => {
  it.each([
    [
      "double-quoted values unquoted, an empty one sent empty",
      `--form 'file=@audio.mp3' --form 'model="whisper-1"' --form 'language=""'`,
      {},
      [{ name: "file", filename: "audio.wav", type: "audio/wav", ...audio }, text("model", "whisper-1"), text("language", "")],
    ],
    [
      "the recording in its entry's place, with the type and name the entry sets",
      `-F model=whisper-1 -F "file=@/path/a.mp3;type=audio/mpeg;filename=take.mp3" -F 'temperature="0"'`,
      {},
      [text("model", "whisper-1"), { name: "file", filename: "take.mp3", type: "audio/mpeg", ...audio }, text("temperature", "0")],
    ],
    [
      "a typed text part without a file name; other files left out",
      `-F 'media=@clip.wav' -F 'image=@photo.png' -F 'meta={"lang":"en"};type=application/json'`,
      {},
      [{ name: "media", filename: "audio.wav", type: "audio/wav", ...audio }, text("meta", '{"lang":"en"}', { type: "application/json" })],
    ],
    [
      "the recording first as file when no entry names it",
      `-F 'model={{MODEL}}' -F 'response_format=text'`,
      { MODEL: "whisper-1" },
      [{ name: "file", filename: "audio.wav", type: "audio/wav", ...audio }, text("model", "whisper-1"), text("response_format", "text")],
    ],
    ["a file's content as a value: no file name, no type", `-F 'audio=<clip.wav' -F 'model="m"'`, {}, [{ name: "audio", ...audio }, text("model", "m")]],
    [
      "placeholders filled inside quotes, their values taken literally",
      `-F 'file=@{{AUDIO}}' -F 'prompt="Names: {{NAMES}}"'`,
      { NAMES: 'a;b "c";type=x/y' },
      [{ name: "file", filename: "audio.wav", type: "audio/wav", ...audio }, text("prompt", 'Names: a;b "c";type=x/y')],
    ],
  ])("%s", async (_, options, variables, parts) => {
    expect(await partsOf(options, variables)).toEqual(parts);
  });

  it("replaces the template's multipart type with one that names the boundary", async () => {
    const request = await build(`-H 'content-type: multipart/form-data' -H 'Authorization: Bearer k' -F 'model=m'`);
    expect(request.headers).toEqual({ Authorization: "Bearer k", "Content-Type": expect.stringMatching(/^multipart\/form-data; boundary=\S+$/) });
  });

  it("escapes quotes and line breaks in names, and refuses a content type with a line break", async () => {
    const { body, contentType } = encodeMultipart([{ name: 'a"b\r\nX: y', content: "v", filename: "f\n.txt" }], "B");
    expect(await body.text()).toBe('--B\r\nContent-Disposition: form-data; name="a%22b%0D%0AX: y"; filename="f%0A.txt"\r\n\r\nv\r\n--B--\r\n');
    expect(contentType).toBe("multipart/form-data; boundary=B");
    await expect(build(`-F 'file=@a.wav;type={{TYPE}}'`, { TYPE: "audio/wav\r\nX-Injected: 1" })).rejects.toThrow("Invalid content type");
  });
});
