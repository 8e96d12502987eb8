// The in-page voice detector on the chosen microphone: a small speech model run by the ONNX
// runtime's WebAssembly on one thread, its files served from our own pages' folder. It reports
// each utterance as 16 kHz mono samples. Loaded on first use, so the bar starts without it; the
// first start takes seconds (the model and the runtime are loaded), reported as `starting`.
import { useCallback, useEffect, useRef, useState } from "react";
import type { MicVAD } from "@ricky0123/vad-web";
import { openMicrophone, type InputChoice } from "../microphone";
import { soundServerRunning } from "../sound-server";

/** Absolute, so nested routes find the files too. */
export const VOICE_DETECTOR_PATH = "/vad/";
export const SPEAKING_THRESHOLD = 0.6;

export interface VoiceDetector {
  /** Loading and opening the microphone, until it listens or fails. */
  starting: boolean;
  listening: boolean;
  userSpeaking: boolean;
  /** The chosen microphone was not found and the default one listens instead. */
  fellBack: boolean;
  start: () => Promise<void>;
  pause: () => Promise<void>;
}

/**
 * `onNoSoundServer`: the detector could not start because no sound server runs. The web view
 * cannot tell this apart from a bad device (its microphone request fails with "Invalid
 * constraint"), so the native side is asked.
 */
export function useVoiceDetector(choice: InputChoice, onSpeechEnd: (samples: Float32Array) => void, onNoSoundServer: () => void): VoiceDetector {
  const [starting, setStarting] = useState(true);
  const [listening, setListening] = useState(false);
  const [userSpeaking, setUserSpeaking] = useState(false);
  const [fellBack, setFellBack] = useState(false);
  const vadRef = useRef<MicVAD | null>(null);
  const handler = useRef(onSpeechEnd);
  handler.current = onSpeechEnd;
  const noServer = useRef(onNoSoundServer);
  noServer.current = onNoSoundServer;
  // The owner re-creates the detector for another microphone (it is keyed by the device).
  const [device] = useState(choice);

  useEffect(() => {
    let disposed = false;
    let vad: MicVAD | null = null;
    const stream = async () => {
      const opened = await openMicrophone(device);
      if (!disposed) setFellBack(opened.fellBack);
      return opened.stream;
    };
    (async () => {
      try {
        const { MicVAD } = await import("@ricky0123/vad-web");
        vad = await MicVAD.new({
          model: "v5",
          baseAssetPath: VOICE_DETECTOR_PATH,
          onnxWASMBasePath: VOICE_DETECTOR_PATH,
          positiveSpeechThreshold: SPEAKING_THRESHOLD,
          negativeSpeechThreshold: SPEAKING_THRESHOLD - 0.15,
          startOnLoad: true,
          ortConfig: (ort) => {
            ort.env.wasm.numThreads = 1;
            ort.env.logLevel = "error";
          },
          getStream: stream,
          resumeStream: stream,
          onSpeechStart: () => setUserSpeaking(true),
          onVADMisfire: () => setUserSpeaking(false),
          onSpeechEnd: (audio) => {
            setUserSpeaking(false);
            handler.current(audio);
          },
        });
        if (disposed) {
          await vad.destroy();
          return;
        }
        vadRef.current = vad;
        setListening(vad.listening);
        setStarting(false);
      } catch (error) {
        // No microphone or no access: the control stays in its not-listening state.
        console.warn("The voice detector could not start:", error);
        const server = await soundServerRunning();
        if (disposed) return;
        setStarting(false);
        if (!server) noServer.current();
      }
    })();
    return () => {
      disposed = true;
      vadRef.current = null;
      void vad?.destroy();
    };
  }, [device]);

  const start = useCallback(async () => {
    const vad = vadRef.current;
    if (!vad) return;
    await vad.start();
    setListening(vad.listening);
  }, []);

  const pause = useCallback(async () => {
    const vad = vadRef.current;
    if (!vad) return;
    await vad.pause();
    setListening(false);
    setUserSpeaking(false);
  }, []);

  return { starting, listening, userSpeaking, fellBack, start, pause };
}
