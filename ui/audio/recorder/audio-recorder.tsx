// The conversation page's voice recorder: records the chosen microphone for at most three
// minutes with a level meter and the elapsed time, and on "Send to AI" transcribes the whole
// take. Sending waits until the audio up to the press has come in, so the end of what was said
// is never cut off.
import { useCallback, useEffect, useRef, useState } from "react";
import { Loader2Icon, SendIcon, SquareIcon } from "lucide-react";
import { useApp } from "@/settings/app-context";
import { Button } from "@/kit/button";
import { FALLBACK_NOTE, openMicrophone } from "../microphone";
import { transcribe } from "../transcribe";
import { floatArrayToWav } from "../wav";
import { AudioVisualizer } from "./audio-visualizer";
import { MAX_DURATION, formatElapsed } from "./elapsed";
import { UPLOAD_RATE, recordPcm, type PcmTake } from "./pcm-take";

const TICK_MS = 100;

export interface AudioRecorderProps {
  onTranscriptionComplete: (text: string) => void;
  onCancel: () => void;
}

export function AudioRecorder({ onTranscriptionComplete, onCancel }: AudioRecorderProps) {
  const { selectedSttProvider, allSttProviders, selectedAudioDevices } = useApp();
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [fellBack, setFellBack] = useState(false);
  const [elapsed, setElapsed] = useState(0);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [failure, setFailure] = useState("");
  const takeRef = useRef<PcmTake | null>(null);
  const streamRef = useRef<MediaStream | null>(null);
  const timers = useRef<{ tick?: ReturnType<typeof setInterval>; limit?: ReturnType<typeof setTimeout> }>({});
  const sendingRef = useRef(false);
  const latest = useRef({ onTranscriptionComplete, onCancel, selectedSttProvider, allSttProviders });
  latest.current = { onTranscriptionComplete, onCancel, selectedSttProvider, allSttProviders };

  const releaseStream = useCallback(() => {
    clearInterval(timers.current.tick);
    clearTimeout(timers.current.limit);
    for (const track of streamRef.current?.getTracks() ?? []) {
      track.stop();
      track.enabled = false;
    }
    streamRef.current = null;
  }, []);

  const release = useCallback(() => {
    takeRef.current?.discard();
    takeRef.current = null;
    releaseStream();
  }, [releaseStream]);

  const send = useCallback(async () => {
    const recording = takeRef.current;
    if (!recording || sendingRef.current) return;
    sendingRef.current = true;
    takeRef.current = null;
    setSending(true);
    clearInterval(timers.current.tick);
    clearTimeout(timers.current.limit);
    try {
      const take = floatArrayToWav(await recording.finish(), UPLOAD_RATE);
      const { selectedSttProvider, allSttProviders } = latest.current;
      const provider = allSttProviders.find((p) => p.id === selectedSttProvider.provider);
      const text = await transcribe(take, provider, selectedSttProvider);
      setSent(true);
      latest.current.onTranscriptionComplete(text);
    } catch (error) {
      console.error("Transcription failed:", error);
      // Shown here rather than closing silently; the user dismisses it.
      setFailure((error instanceof Error && error.message) || String(error));
    } finally {
      releaseStream();
      setSending(false);
    }
  }, [releaseStream]);

  useEffect(() => {
    let cancelled = false;
    (async () => {
      try {
        const opened = await openMicrophone(selectedAudioDevices.input);
        if (cancelled) {
          for (const track of opened.stream.getTracks()) track.stop();
          return;
        }
        streamRef.current = opened.stream;
        setStream(opened.stream);
        setFellBack(opened.fellBack);
        const take = recordPcm(opened.stream);
        takeRef.current = take;
        // The time shown is the take's own length: what a press would send.
        timers.current.tick = setInterval(() => setElapsed(take.elapsed()), TICK_MS);
        timers.current.limit = setTimeout(() => void send(), MAX_DURATION);
      } catch (error) {
        console.error("Failed to start recording:", error);
        release();
        if (!cancelled) latest.current.onCancel();
      }
    })();
    return () => {
      cancelled = true;
      release();
    };
    // The recorder records once, from its appearance; a later change of device does not restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const stop = () => {
    release();
    onCancel();
  };

  return (
    <div className="flex flex-col gap-2" role="group" aria-label="Voice recorder">
      <div className="flex items-center gap-3">
        <div className="bg-muted/40 relative h-12 flex-1 overflow-hidden rounded-md">
          {stream ? (
            <AudioVisualizer stream={stream} isRecording={!sending && !sent} />
          ) : (
            <span className="text-muted-foreground absolute inset-0 flex items-center justify-center text-xs">Initializing...</span>
          )}
        </div>
        <span className="text-muted-foreground font-mono text-sm tabular-nums" aria-label="Elapsed time">
          {formatElapsed(elapsed)} <span>/ 3:00</span>
        </span>
        <Button size="icon" variant="outline" title="Stop recording" aria-label="Stop recording" disabled={sending} onClick={stop}>
          <SquareIcon />
        </Button>
        <Button
          size="icon"
          title={sending ? "Sending..." : "Send to AI"}
          aria-label={sending ? "Sending..." : "Send to AI"}
          disabled={sending || sent || failure !== "" || !stream}
          onClick={() => void send()}
        >
          {sending ? <Loader2Icon className="animate-spin" /> : <SendIcon />}
        </Button>
      </div>
      {fellBack && <p className="text-muted-foreground text-xs">{FALLBACK_NOTE(selectedAudioDevices.input.name)}</p>}
      {failure && (
        <p role="alert" className="text-destructive text-xs">
          {`Transcription failed: ${failure}`}
        </p>
      )}
    </div>
  );
}
