#!/usr/bin/env node
// How fast the microphone's voice detector runs: the speech model in the ONNX runtime's
// WebAssembly on one thread, loaded from the build's own vad/ folder, processing a stretch of
// speech-like audio (spoken phrases with pauses) in headless Chromium, or in WebKitGTK (the
// engine the program runs: MiniBrowser driven by WebKitWebDriver on a private Xvfb). Reported as
// a multiple of real time (the audio's length against the processing time) and against a plain
// energy gate over the same frames, measured in the same page and run.
//
//   node bench/voice_detector.mjs [--webkitgtk] [build/ui/dist] [seconds] [runs]
//
// Needs espeak-ng and sox; ui/node_modules for Vite and playwright-core.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const ui = path.resolve(here, "../ui");
const require = createRequire(path.join(ui, "package.json"));
const { build } = await import(require.resolve("vite"));
const { chromium } = require("playwright-core");

const webkitgtk = process.argv.includes("--webkitgtk");
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const dist = path.resolve(args[0] ?? "build/ui/dist");
const seconds = Number(args[1] ?? 60);
const runs = Number(args[2] ?? 5);
const PHRASES = [
  "What is the capital of France?",
  "Tell me more about the weather tomorrow.",
  "How do I reverse a list in Python?",
  "Summarise the last point again, please.",
];

if (!existsSync(path.join(dist, "vad/silero_vad_v5.onnx"))) {
  console.error(`${dist} holds no built voice detector (vad/): build the UI first (bash scripts/build.sh)`);
  process.exit(2);
}

const tmp = mkdtempSync(path.join(tmpdir(), "voice-detector-bench-"));
try {
  // The audio: each phrase at 16 kHz mono followed by 1.5 s of silence, repeated to length.
  const parts = PHRASES.map((text, i) => {
    const wav = path.join(tmp, `p${i}.wav`);
    execFileSync("espeak-ng", ["-w", wav, text]);
    const padded = path.join(tmp, `p${i}-16k.wav`);
    execFileSync("sox", [wav, "-r", "16000", "-c", "1", padded, "pad", "0", "1.5"]);
    return padded;
  });
  const round = path.join(tmp, "round.wav");
  execFileSync("sox", [...parts, round]);
  const repeats = Math.ceil(seconds / Number(execFileSync("soxi", ["-D", round]).toString()));
  const samples = path.join(tmp, "speech.f32");
  execFileSync("sox", [round, "-e", "floating-point", "-b", "32", "-t", "raw", samples, "repeat", String(repeats), "trim", "0", String(seconds)]);
  const audioSeconds = readFileSync(samples).length / 4 / 16000;
  // Phrases that end inside the audio: what a detector should report.
  const lengths = parts.map((part) => Number(execFileSync("soxi", ["-D", part]).toString()));
  let spoken = 0;
  for (let end = 0, i = 0; ; i++) {
    end += lengths[i % lengths.length];
    if (end - 1.5 > audioSeconds) break;
    spoken++;
  }

  // The page: the detector's module bundled by Vite, as the UI's build bundles it.
  const out = path.join(tmp, "page");
  await build({
    configFile: false,
    logLevel: "warn",
    root: here,
    resolve: { alias: { "@ricky0123/vad-web": path.join(ui, "node_modules/@ricky0123/vad-web") } },
    build: {
      outDir: out,
      emptyOutDir: true,
      rollupOptions: {
        input: path.join(here, "voice_detector_page.js"),
        output: { entryFileNames: "page.js" },
        // The detector's module is loaded on first use in the UI; here it is the whole page.
        onwarn(warning, warn) {
          if (warning.code !== "INEFFECTIVE_DYNAMIC_IMPORT") warn(warning);
        },
      },
    },
  });
  writeFileSync(path.join(out, "index.html"), '<!doctype html><link rel="icon" href="data:,"><script type="module" src="/page.js"></script>');

  const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm" };
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://x").pathname;
    const file =
      url === "/speech.f32"
        ? samples
        : url.startsWith("/vad/")
          ? path.join(dist, path.normalize(url))
          : path.join(out, url === "/" ? "index.html" : path.normalize(url));
    try {
      const body = readFileSync(file);
      res.setHeader("Content-Type", types[path.extname(file)] ?? "application/octet-stream");
      res.end(body);
    } catch {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const engine = await (webkitgtk ? openWebKitGtk : openChromium)(`http://127.0.0.1:${server.address().port}/`);
  try {
    const loadMs = await engine.call("loadDetector");
    // One pass first so the timed runs see compiled code and a warm model.
    await engine.call("runDetector", "/speech.f32");
    const detector = [];
    const gate = [];
    for (let i = 0; i < runs; i++) {
      detector.push(await engine.call("runDetector", "/speech.f32"));
      gate.push(await engine.call("runEnergyGate", "/speech.f32"));
    }
    const median = (list) => [...list].sort((a, b) => a.ms - b.ms)[list.length >> 1];
    const d = median(detector);
    const g = median(gate);
    console.log(`${engine.name}: ${audioSeconds.toFixed(1)} s of speech-like audio (${spoken} phrases), ` + `medians of ${runs} runs`);
    console.log(`loading the runtime and the model: ${loadMs.toFixed(0)} ms`);
    console.log(
      `voice detector: ${d.ms.toFixed(0)} ms, ${(d.ms / audioSeconds).toFixed(2)} ms per second of ` +
        `audio, ${((audioSeconds * 1000) / d.ms).toFixed(0)}x real time, ${d.utterances} utterances`,
    );
    console.log(`energy gate (reference): ${g.ms.toFixed(3)} ms, ${((audioSeconds * 1000) / g.ms).toFixed(0)}x ` + `real time, ${g.utterances} utterances`);
    console.log(`detector / energy gate: ${(d.ms / g.ms).toFixed(0)}x the time`);
  } finally {
    await engine.close();
    server.close();
  }
} finally {
  rmSync(tmp, { recursive: true, force: true });
}

// Each engine opens the page and offers `call(name, argument)`: one of the page's functions,
// awaited in the page, its result returned.
async function openChromium(url) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = await browser.newPage();
  page.on("pageerror", (e) => console.error("page:", e.message));
  await page.goto(url);
  await page.waitForFunction(() => typeof window.loadDetector === "function");
  return {
    name: `Chromium ${browser.version()}`,
    call: (fn, arg) => page.evaluate(([fn, arg]) => window[fn](arg), [fn, arg]),
    close: () => browser.close(),
  };
}

async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

async function openWebKitGtk(url) {
  const started = [];
  const stop = () => started.reverse().forEach((child) => child.kill());
  try {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    started.push(xvfb);
    const display = await new Promise((resolve, reject) => {
      xvfb.stdio[3].once("data", (data) => resolve(`:${data.toString().trim()}`));
      xvfb.once("exit", () => reject(new Error("Xvfb did not start")));
    });
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
    delete env.WAYLAND_DISPLAY;
    started.push(spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" }));
    const base = `http://127.0.0.1:${port}`;
    const request = async (method, where, body) => {
      const reply = await fetch(base + where, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = await reply.json();
      if (!reply.ok) throw new Error(`${method} ${where}: ${JSON.stringify(json.value)}`);
      return json.value;
    };
    for (let ready = false; !ready; ) {
      ready = await request("GET", "/status").then(
        (v) => v.ready,
        () => false,
      );
      if (!ready) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const browser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
    const session = await request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: browser, args: ["--automation"] } } },
    });
    const at = `/session/${session.sessionId}`;
    await request("POST", `${at}/timeouts`, { script: 600_000 });
    await request("POST", `${at}/url`, { url });
    const call = async (fn, arg) => {
      const reply = await request("POST", `${at}/execute/async`, {
        script: "const done = arguments[2]; window[arguments[0]](arguments[1]).then(done, (e) => done({ error: String(e) }));",
        args: [fn, arg ?? null],
      });
      if (reply?.error) throw new Error(reply.error);
      return reply;
    };
    const version = execFileSync("pkg-config", ["--modversion", "webkit2gtk-4.1"]).toString().trim();
    return {
      name: `WebKitGTK ${version}`,
      call,
      close: async () => {
        await request("DELETE", at).catch(() => {});
        stop();
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}
