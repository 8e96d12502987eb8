// Starting and stopping the native capture of what the computer plays, and the takes of manual
// mode (voice detection off): start one, send it, or throw it away. Each utterance the native
// side detects is handed on while the assistant is on.
//
// The event listeners are registered once, when the assistant mounts, and read the current
// handlers and capture flag through refs: re-registering them whenever those change would open a
// window in which an utterance has no listener, or two.
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useAudioDevices } from "@/settings/audio-devices";
import { invoke, listen } from "@/shell/bridge";
import { errorMessage } from "@/shell/error-message";
import { registerSystemAudioCallback } from "@/shell/shortcut-events";
import { captureDeviceId, type VadConfig } from "./vad-config";

const SYSTEM_AUDIO_EVENTS = {
  progress: "recording-progress",
  takeStart: "continuous-recording-start",
  takeStopped: "continuous-recording-stopped",
  encodingError: "audio-encoding-error",
  discarded: "speech-discarded",
  speech: "speech-detected",
} as const;

export interface CaptureControlOptions {
  vadConfigNow(): VadConfig;
  /** Voice detection is on now (a switch while capturing changes only the panel). */
  automatic: boolean;
  setError: Dispatch<SetStateAction<string>>;
  setIsPopoverOpen: (open: boolean) => void;
  setIsProcessing: (on: boolean) => void;
  /** A detected utterance or a sent take, as base64 WAV. */
  onSpeech(base64: string): void;
  /** The capture starts: a new conversation begins. */
  onStart(): void;
  /** The capture is being stopped: the answer under way stops. */
  onStopping(): void;
  /** The capture stopped: what was heard and answered is forgotten. */
  onStopped(): void;
  /** The native side could not encode a take: nothing is being worked on any more. */
  onTakeFailed(): void;
}

export function useCaptureControl(options: CaptureControlOptions) {
  const [capturing, setCapturing] = useState(false);
  // True while the assistant runs in manual mode (voice detection off); the name is the pages' contract.
  const [isContinuousMode, setIsContinuousMode] = useState(false);
  const [isRecordingInContinuousMode, setIsRecordingInContinuousMode] = useState(false);
  const [recordingProgress, setRecordingProgress] = useState(0);
  const [setupRequired, setSetupRequired] = useState(false);
  const [devices] = useAudioDevices();

  const latest = useRef({ options, devices, isContinuousMode, isRecordingInContinuousMode });
  latest.current = { options, devices, isContinuousMode, isRecordingInContinuousMode };
  // The assistant is on: speech is taken from the moment it starts, while `capturing` (what the
  // record button shows) turns on only once the native capture records.
  const active = useRef(false);

  const deviceIdNow = () => captureDeviceId(latest.current.devices.output.id);

  useEffect(() => {
    let stopped = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (stopped ? stop() : stops.push(stop));
    const now = () => latest.current.options;
    (async () => {
      try {
        keep(await listen<number>(SYSTEM_AUDIO_EVENTS.progress, ({ payload }) => setRecordingProgress(Number(payload) || 0)));
        keep(
          await listen(SYSTEM_AUDIO_EVENTS.takeStart, () => {
            setRecordingProgress(0);
            setIsRecordingInContinuousMode(true);
          }),
        );
        keep(
          await listen(SYSTEM_AUDIO_EVENTS.takeStopped, () => {
            setRecordingProgress(0);
            setIsRecordingInContinuousMode(false);
          }),
        );
        keep(
          await listen<string>(SYSTEM_AUDIO_EVENTS.encodingError, ({ payload }) => {
            console.error("Audio encoding error:", payload);
            now().setError("Failed to process audio: " + String(payload));
            now().onTakeFailed();
            setIsRecordingInContinuousMode(false);
          }),
        );
        keep(await listen(SYSTEM_AUDIO_EVENTS.discarded, ({ payload }) => console.log("Speech discarded:", payload)));
      } catch (listenError) {
        console.error("Failed to setup continuous recording listeners:", listenError);
      }
      try {
        keep(
          await listen<string>(SYSTEM_AUDIO_EVENTS.speech, ({ payload }) => {
            if (active.current) now().onSpeech(String(payload));
          }),
        );
      } catch {
        now().setError("Failed to setup speech listener");
      }
    })();
    return () => {
      stopped = true;
      for (const stop of stops) stop();
    };
  }, []);

  const startCapture = useCallback(async (force = false) => {
    const { options: o } = latest.current;
    o.setError("");
    try {
      const granted = await invoke<boolean>("check_system_audio_access");
      if (!granted) {
        setSetupRequired(true);
        o.setIsPopoverOpen(true);
        return;
      }
      setSetupRequired(false);
      o.onStart();
      const vadConfig = o.vadConfigNow();
      const manual = !vadConfig.enabled;
      // Speech is taken from now on; the record button says so only once audio is recorded.
      active.current = true;
      o.setIsPopoverOpen(true);
      setIsContinuousMode(manual);
      setRecordingProgress(0);
      if (manual && !force) {
        setCapturing(true);
        setIsRecordingInContinuousMode(false);
        return;
      }
      // Stopping takes half a second: only a capture still running (a page reloaded while it
      // ran) is stopped, so the new one starts at once.
      if (await invoke<boolean>("get_capture_status")) await invoke("stop_system_audio_capture");
      await invoke("start_system_audio_capture", { vadConfig: o.vadConfigNow(), deviceId: deviceIdNow() });
      // Stopped while it started: the stop stands.
      if (active.current) setCapturing(true);
    } catch (startError) {
      active.current = false;
      setCapturing(false);
      o.setError(errorMessage(startError, String(startError)));
      o.setIsPopoverOpen(true);
    }
  }, []);

  const stopCapture = useCallback(async () => {
    const { options: o } = latest.current;
    o.onStopping();
    try {
      await invoke("stop_system_audio_capture");
    } catch (stopError) {
      console.error("Stop capture error:", stopError);
      o.setError("Failed to stop capture: " + errorMessage(stopError, String(stopError)));
      return;
    }
    active.current = false;
    setCapturing(false);
    setIsContinuousMode(false);
    setIsRecordingInContinuousMode(false);
    setRecordingProgress(0);
    o.onStopped();
    o.setError("");
    o.setIsPopoverOpen(false);
  }, []);

  const startContinuousRecording = useCallback(async () => {
    const { options: o } = latest.current;
    setRecordingProgress(0);
    o.setError("");
    try {
      await invoke("start_system_audio_capture", { vadConfig: o.vadConfigNow(), deviceId: deviceIdNow() });
    } catch (startError) {
      console.error("Failed to start continuous recording:", startError);
      o.setError("Failed to start recording: " + errorMessage(startError, String(startError)));
    }
  }, []);

  const manualStopAndSend = useCallback(async () => {
    const { options: o, isContinuousMode: manual } = latest.current;
    if (!manual) {
      console.warn("Not in continuous mode");
      return;
    }
    o.setIsProcessing(true);
    try {
      await invoke("manual_stop_continuous");
    } catch (stopError) {
      console.error("Manual stop error:", stopError);
      o.setError("Failed to manually stop: " + errorMessage(stopError, String(stopError)));
      o.setIsProcessing(false);
    }
  }, []);

  const ignoreContinuousRecording = useCallback(async () => {
    const { options: o, isContinuousMode: manual, isRecordingInContinuousMode: taking } = latest.current;
    if (!manual || !taking) return;
    try {
      await invoke("stop_system_audio_capture");
      setRecordingProgress(0);
      o.setIsProcessing(false);
      setIsRecordingInContinuousMode(false);
    } catch (ignoreError) {
      console.error("Failed to ignore recording:", ignoreError);
      o.setError("Failed to ignore recording: " + errorMessage(ignoreError, String(ignoreError)));
    }
  }, []);

  /** A new conversation asks for setup again only when the next start finds access missing. */
  const clearSetupRequired = useCallback(() => setSetupRequired(false), []);

  // A mode switch while capturing changes only the panel; the native capture keeps its mode.
  const { automatic } = options;
  useEffect(() => {
    if (!active.current) return;
    setIsContinuousMode(!automatic);
    if (!automatic) setIsRecordingInContinuousMode(false);
  }, [automatic]);

  useEffect(() => {
    registerSystemAudioCallback(() => (active.current ? stopCapture() : startCapture()));
  }, [startCapture, stopCapture]);

  useEffect(
    () => () => {
      invoke("stop_system_audio_capture").catch(() => undefined);
    },
    [],
  );

  return {
    capturing,
    isContinuousMode,
    isRecordingInContinuousMode,
    recordingProgress,
    setupRequired,
    clearSetupRequired,
    startCapture,
    stopCapture,
    startContinuousRecording,
    manualStopAndSend,
    ignoreContinuousRecording,
  };
}
