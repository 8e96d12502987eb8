// Shared plumbing of the loopback fakes: a server on 127.0.0.1 that answers CORS preflights,
// records every request (preflights too), and lists the record at GET /_requests (DELETE empties it).
// Started with `cors: false` it behaves like an API that knows nothing of browsers: no CORS
// header on any reply and a preflight refused with 405.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import os from "node:os";
import path from "node:path";

export const CORS_HEADERS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Expose-Headers": "*",
};

/** A fresh self-signed certificate for 127.0.0.1, which no client should trust. */
function selfSignedCertificate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvek-fake-tls-"));
  try {
    const key = path.join(dir, "key.pem");
    const cert = path.join(dir, "cert.pem");
    execFileSync(
      "openssl",
      [
        "req",
        "-x509",
        "-newkey",
        "rsa:2048",
        "-nodes",
        "-days",
        "1",
        "-subj",
        "/CN=127.0.0.1",
        "-addext",
        "subjectAltName=IP:127.0.0.1",
        "-keyout",
        key,
        "-out",
        cert,
      ],
      { stdio: "ignore" },
    );
    return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** Leaves every Access-Control-* header out of what `res` writes. */
function withoutCors(res) {
  const writeHead = res.writeHead.bind(res);
  res.writeHead = (status, ...rest) => {
    const headers = rest.at(-1);
    if (headers && typeof headers === "object") {
      for (const name of Object.keys(headers)) if (name.toLowerCase().startsWith("access-control-")) delete headers[name];
    }
    return writeHead(status, ...rest);
  };
}

/**
 * Starts a server whose routes are given by `handle(req, res, record)`; `record` is this
 * request's entry in the log, with the body already read. With `tls` it speaks https with a
 * self-signed certificate. Resolves with {port, url, requests, close}.
 */
export async function startFakeServer(handle, { port = 0, tls = false, cors = true } = {}) {
  const requests = [];
  const sockets = new Set();
  const serve = async (req, res) => {
    if (!cors) withoutCors(res);
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    const path = req.url ?? "/";
    if (path === "/_requests") {
      if (req.method === "DELETE") requests.length = 0;
      res.writeHead(200, { ...CORS_HEADERS, "Content-Type": "application/json" });
      res.end(JSON.stringify(requests));
      return;
    }
    const record = {
      method: req.method,
      path,
      headers: req.headers,
      rawHeaders: req.rawHeaders,
      body: body.toString("utf8"),
      bodyBase64: body.toString("base64"),
      finished: false, // the whole answer was written
      closedEarly: false, // the client went away before the answer was whole
    };
    requests.push(record);
    if (req.method === "OPTIONS" && !cors) {
      res.writeHead(405, "Method Not Allowed", { Allow: "GET, POST" });
      res.end();
      return;
    }
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        ...CORS_HEADERS,
        "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "*",
        "Access-Control-Max-Age": "600",
      });
      res.end();
      return;
    }
    res.on("close", () => {
      if (!res.writableFinished) record.closedEarly = true;
    });
    try {
      await handle(req, res, record, body);
      record.finished = res.writableFinished;
    } catch (error) {
      if (!res.headersSent) res.writeHead(500, CORS_HEADERS);
      res.end(String(error));
    }
  };
  const server = tls ? https.createServer(selfSignedCertificate(), serve) : http.createServer(serve);
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const actualPort = server.address().port;
  return {
    port: actualPort,
    url: `${tls ? "https" : "http"}://127.0.0.1:${actualPort}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

/**
 * For running a fake as a program: `node fake.mjs [--port N] [--tls] [--no-cors]` prints
 * {"port": N} and serves until killed.
 */
export async function runAsProgram(start) {
  const index = process.argv.indexOf("--port");
  const port = index > 0 ? Number(process.argv[index + 1]) : 0;
  const fake = await start({ port, tls: process.argv.includes("--tls"), cors: !process.argv.includes("--no-cors") });
  process.stdout.write(`${JSON.stringify({ port: fake.port })}\n`);
  const stop = () => fake.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** One streamed chat-completion chunk carrying `content`, as the providers send it. */
export const chatDelta = (content) => JSON.stringify({ choices: [{ index: 0, delta: { content } }] });

/** Resolves when the client has gone away: a stalled reply waits for this. */
export const untilClosed = (res) => new Promise((resolve) => res.on("close", resolve));

/** Sends the head of a reply, then nothing until the client goes away. */
export async function stallAfterHead(res, headers) {
  res.writeHead(200, headers);
  res.flushHeaders();
  await untilClosed(res);
}

/** Streams two pieces of an answer, then cuts the connection without ending the reply. */
export async function cutAfterTwoPieces(res, headers) {
  res.writeHead(200, headers);
  res.write(`data: ${chatDelta("one ")}\n\ndata: ${chatDelta("two ")}\n\n`);
  await sleep(30);
  res.socket?.destroy();
}

/** Writes bytes in small slices with a pause between them, so the reader gets them in separate reads. */
export async function writeInSlices(res, bytes, size, pauseMs = 2) {
  for (let i = 0; i < bytes.length; i += size) {
    if (res.destroyed) return;
    res.write(bytes.subarray(i, i + size));
    await sleep(pauseMs);
  }
}
