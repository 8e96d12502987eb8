// A fake speech-to-text provider on loopback. It finds the audio in a multipart form (any
// file part), a raw body, or a JSON body's audio.content (base64), and answers
// "heard N bytes" in the reply shape the first path segment names:
//   /openai/... {text}   /deepgram/... results.channels[0].alternatives[0].transcript
//   /google/... results[0].alternatives[0].transcript   /azure/... {DisplayText}
//   /text/...   plain text with blanks around it        /empty/...  {text: ""}
//   /error-json/... 400 {"message": "bad audio"}        /error-empty/... 400 with no body
// Each request record gains `form`: the multipart fields as {name, value} or {name, fileName, type, size},
// and `files`: the bytes of each file part in base64.
// Run as a program it prints {"port": N}; imported, use startFakeSttProvider().
import { CORS_HEADERS, runAsProgram, startFakeServer } from "./fake-server.mjs";

async function audioBytes(req, record, body) {
  const type = req.headers["content-type"] ?? "";
  if (type.startsWith("multipart/form-data")) {
    const form = await new Response(body, { headers: { "content-type": type } }).formData();
    record.form = [];
    record.files = [];
    let size = 0;
    for (const [name, value] of form.entries()) {
      if (typeof value === "string") record.form.push({ name, value });
      else {
        record.form.push({ name, fileName: value.name, type: value.type, size: value.size });
        record.files.push(Buffer.from(await value.arrayBuffer()).toString("base64"));
        size += value.size;
      }
    }
    return size;
  }
  if (type.includes("json")) {
    const content = JSON.parse(body.toString("utf8"))?.audio?.content ?? "";
    return Buffer.from(content, "base64").length;
  }
  return body.length;
}

const JSON_TYPE = { ...CORS_HEADERS, "Content-Type": "application/json" };

async function handle(req, res, record, body) {
  const scenario = (req.url ?? "/").split("/")[1] ?? "";
  if (scenario === "error-json") {
    res.writeHead(400, "Bad Request", JSON_TYPE);
    res.end(JSON.stringify({ message: "bad audio" }));
    return;
  }
  if (scenario === "error-empty") {
    res.writeHead(400, "Bad Request", CORS_HEADERS);
    res.end();
    return;
  }
  const transcript = `heard ${await audioBytes(req, record, body)} bytes`;
  const replies = {
    openai: { text: transcript },
    deepgram: { results: { channels: [{ alternatives: [{ transcript }] }] } },
    google: { results: [{ alternatives: [{ transcript }] }] },
    azure: { RecognitionStatus: "Success", DisplayText: transcript },
    empty: { text: "  " },
  };
  if (scenario === "text") {
    res.writeHead(200, { ...CORS_HEADERS, "Content-Type": "text/plain" });
    res.end(`  ${transcript}\n`);
  } else if (scenario in replies) {
    res.writeHead(200, JSON_TYPE);
    res.end(JSON.stringify(replies[scenario]));
  } else {
    res.writeHead(404, "Not Found", CORS_HEADERS);
    res.end(`no scenario ${scenario}`);
  }
}

export function startFakeSttProvider(options = {}) {
  return startFakeServer(handle, options);
}

if (import.meta.url === `file://${process.argv[1]}`) runAsProgram(startFakeSttProvider);
