// A fake OpenAI-style chat provider on loopback. The first path segment picks the behaviour:
//   /stream/...       SSE answer in tiny slices (lines and characters split between reads),
//                     with comments, event names, a non-JSON line, a role-only event and "[DONE]"
//   /stream-crlf/...  the same with CRLF line ends
//   /slow/...         one piece every 20 ms, 200 pieces (for cancelling)
//   /drop/...         two pieces, then the connection is dropped mid-stream
//   /stall/...        the head of an event stream, then silence until the client leaves
//   /stall-after-one/... the head and one piece ("one "), then silence until the client leaves
//   /stall-head/...   no reply at all until the client leaves
//   /unauthorized/... 401 with the body "denied"; /unauthorized-empty/... 401 with no body
//   /json/...         a whole (non-streamed) reply: choices[0].message.content = JSON_ANSWER
//   /json-untyped/... the same body without a Content-Type
//   /json-error/...   200 with a JSON body that holds no answer: {"error": {"message": REPLY_ERROR}}
//   /empty/...        200 with an empty body
//   /done-only/...    an event stream with a role-only event and "[DONE]", but no text
//   /redirect/...     302 to /stream/...;  /redirect-ftp/... 302 to an ftp:// address
//   /redirect-to/<status>?to=<address>  that redirect status (301, 307, …) to the address given
//   /cut-redirect/<version>/<status>/<end>?to=<address>  a redirect head written as raw bytes and
//                     the connection closed before its blank line: <end> "location" after the
//                     Location line, "more" after one more header line, "inside" within the
//                     Location line (before its CRLF); <version> is 1.0 or 1.1
//   /chat/...         CHAT_ANSWER in pieces 30 ms apart, or SLOW_PIECES pieces when the body
//                     mentions "slowly" (a question still streaming when the next one comes)
//   /long/...         LONG_ANSWER (many paragraphs: it scrolls the reply) a few words at a time
// Run as a program it prints {"port": N}; imported, use startFakeAiProvider().
import {
  CORS_HEADERS,
  chatDelta as delta,
  cutAfterTwoPieces,
  runAsProgram,
  stallAfterHead,
  sleep,
  startFakeServer,
  untilClosed,
  writeInSlices,
} from "./fake-server.mjs";

export const STREAM_PIECES = ["Hel", "lo, ", "wörld", " 🌍", " 你好", "!\nBye"];
export const STREAM_ANSWER = STREAM_PIECES.join("");
export const JSON_ANSWER = "A whole answer, ünicode included.";
export const REPLY_ERROR = "The model is still loading.";

export const CHAT_PIECES = ["The answer ", "is **", "42", "**. ", "Nothing on ", "your screen ", "says otherwise."];
export const CHAT_ANSWER = CHAT_PIECES.join("");
export const SLOW_PIECES = 150;

export const LONG_ANSWER = Array.from(
  { length: 16 },
  (_, i) => `Part ${i + 1}. Scripts and **tools** run here, with \`code\` and plain words that wrap onto a second line.`,
).join("\n\n");

export function sseText(eol = "\n") {
  const lines = [
    ": keep-alive",
    "event: message",
    `data: ${JSON.stringify({ choices: [{ index: 0, delta: { role: "assistant" } }] })}`,
    "",
    "data: not json",
    "",
    ...STREAM_PIECES.flatMap((piece) => [`data: ${delta(piece)}`, ""]),
    "data:[DONE]",
    "data: [DONE]",
    "",
  ];
  return lines.join(eol) + eol;
}

const REDIRECT_REASONS = { 301: "Moved Permanently", 302: "Found", 303: "See Other", 307: "Temporary Redirect", 308: "Permanent Redirect" };

const SSE_HEADERS = { ...CORS_HEADERS, "Content-Type": "text/event-stream", "Cache-Control": "no-cache" };

async function handle(req, res, _record, body) {
  const [, scenario = "", ...rest] = (req.url ?? "/").split("?")[0].split("/");
  switch (scenario) {
    case "stream":
    case "stream-crlf": {
      res.writeHead(200, SSE_HEADERS);
      await writeInSlices(res, Buffer.from(sseText(scenario === "stream" ? "\n" : "\r\n")), 5);
      res.end();
      return;
    }
    case "slow": {
      res.writeHead(200, SSE_HEADERS);
      for (let i = 0; i < 200 && !res.destroyed; i++) {
        res.write(`data: ${delta(`p${i} `)}\n\n`);
        await sleep(20);
      }
      res.end("data: [DONE]\n\n");
      return;
    }
    case "drop":
      await cutAfterTwoPieces(res, SSE_HEADERS);
      return;
    case "stall":
      await stallAfterHead(res, SSE_HEADERS);
      return;
    case "stall-after-one":
      res.writeHead(200, SSE_HEADERS);
      res.write(`data: ${delta("one ")}\n\n`);
      await untilClosed(res);
      return;
    case "stall-head":
      await untilClosed(res);
      return;
    case "unauthorized":
      res.writeHead(401, "Unauthorized", { ...CORS_HEADERS, "Content-Type": "text/plain" });
      res.end("denied");
      return;
    case "unauthorized-empty":
      res.writeHead(401, "Unauthorized", CORS_HEADERS);
      res.end();
      return;
    case "json":
    case "json-untyped":
      res.writeHead(200, scenario === "json" ? { ...CORS_HEADERS, "Content-Type": "application/json" } : CORS_HEADERS);
      res.end(JSON.stringify({ id: "x", choices: [{ index: 0, message: { role: "assistant", content: JSON_ANSWER } }], usage: { total_tokens: 7 } }));
      return;
    case "json-error":
      res.writeHead(200, { ...CORS_HEADERS, "Content-Type": "application/json" });
      res.end(JSON.stringify({ error: { message: REPLY_ERROR } }));
      return;
    case "empty":
      res.writeHead(200, SSE_HEADERS);
      res.end();
      return;
    case "done-only":
      res.writeHead(200, SSE_HEADERS);
      res.end(`data: ${JSON.stringify({ choices: [{ index: 0, delta: { role: "assistant" } }] })}\n\ndata: [DONE]\n\n`);
      return;
    case "chat": {
      res.writeHead(200, SSE_HEADERS);
      const pieces = body.toString("utf8").includes("slowly") ? Array.from({ length: SLOW_PIECES }, (_, i) => `s${i} `) : CHAT_PIECES;
      for (const piece of pieces) {
        if (res.destroyed) return;
        res.write(`data: ${delta(piece)}\n\n`);
        await sleep(30);
      }
      res.end("data: [DONE]\n\n");
      return;
    }
    case "long": {
      res.writeHead(200, SSE_HEADERS);
      const words = LONG_ANSWER.split(/(?<= )/);
      for (let i = 0; i < words.length && !res.destroyed; i += 3) {
        res.write(`data: ${delta(words.slice(i, i + 3).join(""))}\n\n`);
        await sleep(10);
      }
      res.end("data: [DONE]\n\n");
      return;
    }
    case "redirect":
      res.writeHead(302, { ...CORS_HEADERS, Location: `/stream/${rest.join("/")}` });
      res.end();
      return;
    case "redirect-to": {
      const to = new URL(req.url ?? "/", "http://fake").searchParams.get("to") ?? "/";
      res.writeHead(Number(rest[0]), { ...CORS_HEADERS, Location: to });
      res.end();
      return;
    }
    case "cut-redirect": {
      const to = new URL(req.url ?? "/", "http://fake").searchParams.get("to") ?? "/";
      const [version, status, end] = rest;
      const location = `HTTP/${version} ${status} ${REDIRECT_REASONS[status]}\r\nLocation: ${to}`;
      const ends = { location: "\r\n", more: "\r\nServer: fake\r\n", inside: "" };
      req.socket.end(location + ends[end]);
      return;
    }
    case "redirect-ftp":
      res.writeHead(302, { ...CORS_HEADERS, Location: "ftp://127.0.0.1/answer" });
      res.end();
      return;
    default:
      res.writeHead(404, "Not Found", CORS_HEADERS);
      res.end(`no scenario ${scenario}`);
  }
}

export function startFakeAiProvider(options = {}) {
  return startFakeServer(handle, options);
}

if (import.meta.url === `file://${process.argv[1]}`) runAsProgram(startFakeAiProvider);
