// A fake hosted service on loopback, speaking every request of the native hosted client:
//   GET  /api/response   the per-request configuration; its addresses point back at this fake
//   POST /api/models     the model list          GET  /api/activity   the usage history
//   POST /api/activity   a usage record          POST /api/error      an error report
//   POST /api/prompt     a generated prompt      POST /api/prompts    the prompt gallery
//   POST /chat/<how>     the chat answer as SSE:
//        awkward    pieces split mid-line and mid-character, CRLF line ends, usage events, a
//                   data line after "[DONE]" in the same write, a last line without its end
//        plain      PLAIN_PIECES 30 ms apart, a usage event, "[DONE]"
//        slowly     SLOW_PIECES pieces 30 ms apart (a question still streaming when another comes)
//        truncated  two pieces, then the connection is dropped
//        stall      the head of an event stream, then silence until the client leaves
//        overloaded 503 with {"error": "overloaded"}
//   POST /stt/<how>      a transcription: ok ({"text": STT_TEXT}), plain (text body), fail (500)
// Any reply can be replaced: PUT /_replies{path} with {status, body, headers?} (body sent as is,
// or bodyBase64 for bytes that are not UTF-8);
// DELETE /_replies restores the defaults. Every request is recorded (method, path, raw headers
// in order, body, multipart fields) and listed at GET /_requests.
// Run as a program it prints {"port": N}; imported, use startFakeHostedService().
import { chatDelta as delta, cutAfterTwoPieces, runAsProgram, stallAfterHead, sleep, startFakeServer, writeInSlices } from "./fake-server.mjs";

export const PLAIN_PIECES = ["Hosted ", "answer ", "from the fake."];
export const PLAIN_ANSWER = PLAIN_PIECES.join("");
export const AWKWARD_PIECES = ["Grüße ", "aus ", "東京 ", "🌸", "!"];
export const AWKWARD_ANSWER = AWKWARD_PIECES.join("");
export const SLOW_PIECES = 150;
export const STT_TEXT = "Transcribed by the fake hosted service.";
export const USAGE = { prompt_tokens: 11, completion_tokens: 7, total_tokens: 18 };

export const MODELS = [
  { provider: "Fakely", name: "Fake Vision", id: "fake-vision", model: "fake-vision-1", description: "Sees", modality: "text+image", isAvailable: true },
  { provider: "Fakely", name: "Fake Text", id: "fake-text", model: "fake-text-1", description: "Reads", modality: "text", isAvailable: false },
];

/** The awkward answer: [the part written three bytes at a time, the part written at once]. */
export function awkwardStream() {
  const eol = "\r\n";
  const lines = [
    ": comment",
    `data: ${JSON.stringify({ choices: [{ index: 0, delta: { role: "assistant" } }], usage: null })}`,
    "",
    "data:no-blank-is-ignored",
    ...AWKWARD_PIECES.flatMap((piece) => [`data: ${delta(piece)}`, ""]),
    `data: ${JSON.stringify({ choices: [], usage: USAGE })}`,
    `data: ${JSON.stringify({ choices: [], usage: { total_tokens: 999 } })}`,
  ];
  // "[DONE]", a line after it in the same read (dropped), and a last line that never ends.
  const tail = `data: [DONE]${eol}data: ${delta(" after done")}${eol}data: ${delta(" unfinished")}`;
  return [lines.join(eol) + eol, tail];
}

const SSE_HEADERS = { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" };

function defaultReplies(base) {
  return {
    "/api/response": {
      status: 200,
      body: JSON.stringify({
        url: `${base}/chat/plain`,
        user_token: "chat-token-123",
        model: "fake-config-model",
        body: JSON.stringify({ temperature: 0.2 }),
        service_key: "echoed",
        instance_id: "echoed",
        user_audio: { url: `${base}/stt/ok`, model: "fake-whisper", user_token: "stt-token-456" },
        errors: [{ includes: "overloaded", error: "The service is busy. Please try again shortly." }],
      }),
    },
    "/api/models": { status: 200, body: JSON.stringify({ models: MODELS }) },
    "GET /api/activity": { status: 200, body: JSON.stringify({ success: true, data: [{ date: "2026-12-01", requests: 3 }], total_tokens_used: 42 }) },
    "POST /api/activity": { status: 200, body: "{}" },
    "/api/error": { status: 200, body: "{}" },
    "/api/prompt": { status: 200, body: JSON.stringify({ prompt_name: "Helper", system_prompt: "You help." }) },
    "/api/prompts": {
      status: 200,
      body: JSON.stringify({
        prompts: [{ title: "Tutor", prompt: "Teach.", modelId: "fake-vision-1", modelName: "Fake Vision" }],
        total: 1,
        last_updated: "2026-12-01",
      }),
    },
  };
}

async function readForm(req, body, record) {
  const type = req.headers["content-type"] ?? "";
  if (!type.startsWith("multipart/form-data")) return;
  const form = await new Response(body, { headers: { "content-type": type } }).formData();
  record.form = [];
  for (const [name, value] of form.entries()) {
    if (typeof value === "string") record.form.push({ name, value });
    else
      record.form.push({ name, fileName: value.name, type: value.type, size: value.size, base64: Buffer.from(await value.arrayBuffer()).toString("base64") });
  }
}

export async function startFakeHostedService(options = {}) {
  let base = "";
  let replies = {};
  const fake = await startFakeServer(async (req, res, record, body) => {
    const path = (req.url ?? "/").split("?")[0];
    if (path.startsWith("/_replies")) {
      if (req.method === "DELETE") replies = defaultReplies(base);
      else replies[decodeURIComponent(path.slice("/_replies".length))] = JSON.parse(body.toString("utf8"));
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end("{}");
      return;
    }
    const reply = replies[`${req.method} ${path}`] ?? replies[path];
    if (reply) {
      res.writeHead(reply.status, { "Content-Type": "application/json", ...(reply.headers ?? {}) });
      res.end(reply.bodyBase64 === undefined ? reply.body : Buffer.from(reply.bodyBase64, "base64"));
      return;
    }
    const [, kind = "", how = ""] = path.split("/");
    if (kind === "stt") {
      await readForm(req, body, record);
      if (how === "ok") {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ text: STT_TEXT }));
      } else if (how === "plain") {
        res.writeHead(200, { "Content-Type": "text/plain" });
        res.end(`${STT_TEXT}\n`);
      } else {
        res.writeHead(500, { "Content-Type": "text/plain" });
        res.end(`${how} down`);
      }
      return;
    }
    if (kind === "chat") {
      switch (how) {
        case "awkward": {
          res.writeHead(200, SSE_HEADERS);
          // Three bytes at a time: lines, CRLFs and multi-byte characters all split between reads.
          const [sliced, tail] = awkwardStream();
          await writeInSlices(res, Buffer.from(sliced), 3, 1);
          await sleep(20);
          res.end(tail);
          return;
        }
        case "plain":
        case "slowly": {
          res.writeHead(200, SSE_HEADERS);
          const pieces = how === "plain" ? PLAIN_PIECES : Array.from({ length: SLOW_PIECES }, (_, i) => `s${i} `);
          for (const piece of pieces) {
            if (res.destroyed) return;
            res.write(`data: ${delta(piece)}\n\n`);
            await sleep(30);
          }
          res.write(`data: ${JSON.stringify({ choices: [], usage: USAGE })}\n\n`);
          res.end("data: [DONE]\n\n");
          return;
        }
        case "truncated":
          await cutAfterTwoPieces(res, SSE_HEADERS);
          return;
        case "stall":
          await stallAfterHead(res, SSE_HEADERS);
          return;
        case "overloaded":
          res.writeHead(503, { "Content-Type": "application/json" });
          res.end(JSON.stringify({ error: "overloaded", message: "try later" }));
          return;
      }
    }
    res.writeHead(404, { "Content-Type": "text/plain" });
    res.end(`no route ${req.method} ${path}`);
  }, options);
  base = fake.url;
  replies = defaultReplies(base);
  return fake;
}

if (import.meta.url === `file://${process.argv[1]}`) runAsProgram(startFakeHostedService);
