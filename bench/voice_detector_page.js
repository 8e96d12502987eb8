// The page side of voice_detector.mjs: the bar's voice detector, created with the options the
// microphone control uses, is handed 16 kHz frames of 512 samples directly (the same call its
// audio worklet makes for every frame), so a minute of audio is processed as fast as it can be.
// The options are the microphone control's (ui/audio/voice/use-voice-detector.ts).
import { MicVAD } from "@ricky0123/vad-web";
import { SPEAKING_THRESHOLD, VOICE_DETECTOR_PATH } from "../ui/audio/voice/use-voice-detector";

const FRAME = 512;

function frames(samples) {
  const out = [];
  for (let i = 0; i + FRAME <= samples.length; i += FRAME) out.push(samples.subarray(i, i + FRAME));
  return out;
}

async function loadSamples(url) {
  return new Float32Array(await (await fetch(url)).arrayBuffer());
}

let detector = null;
let utterances = 0;

/** Creates the detector; returns how long loading the runtime and the model took. */
window.loadDetector = async () => {
  const started = performance.now();
  detector = await MicVAD.new({
    model: "v5",
    baseAssetPath: VOICE_DETECTOR_PATH,
    onnxWASMBasePath: VOICE_DETECTOR_PATH,
    positiveSpeechThreshold: SPEAKING_THRESHOLD,
    negativeSpeechThreshold: SPEAKING_THRESHOLD - 0.15,
    startOnLoad: false,
    ortConfig: (ort) => {
      ort.env.wasm.numThreads = 1;
      ort.env.logLevel = "error";
    },
    onSpeechEnd: () => utterances++,
  });
  detector.frameProcessor.resume();
  return performance.now() - started;
};

/** The detector over every frame of the audio: milliseconds and the utterances it reported. */
window.runDetector = async (url) => {
  const all = frames(await loadSamples(url));
  utterances = 0;
  const started = performance.now();
  for (const frame of all) await detector.processFrame(frame);
  return { ms: performance.now() - started, utterances };
};

/** The reference: a plain energy gate with a hang-over over the same frames. It is so quick that
 * one pass is below the page clock's resolution: the time is that of `passes` passes, divided. */
window.runEnergyGate = async (url, passes = 100) => {
  const all = frames(await loadSamples(url));
  let count = 0;
  const started = performance.now();
  for (let pass = 0; pass < passes; pass++) {
    let speaking = false;
    let quiet = 0;
    count = 0;
    for (const frame of all) {
      let sum = 0;
      for (let i = 0; i < frame.length; i++) sum += frame[i] * frame[i];
      const loud = Math.sqrt(sum / frame.length) > 0.02;
      if (loud) {
        if (!speaking) count++;
        speaking = true;
        quiet = 0;
      } else if (speaking && ++quiet > 25) speaking = false;
    }
  }
  return { ms: (performance.now() - started) / passes, utterances: count };
};
