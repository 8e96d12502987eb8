// The bar's microphone control: voice input switched on listens with the in-page detector, and
// each utterance is transcribed and sent as the question.
import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { InfoIcon, Loader2Icon, MicIcon, MicOffIcon } from "lucide-react";
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { useApp } from "@/settings/app-context";
import { storedSelection } from "@/settings/provider-choice";
import { Button } from "@/kit/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import type { CompletionState } from "@/chat/completion-state";
import { FALLBACK_NOTE } from "../microphone";
import { NO_SOUND_SERVER_MIC_TEXT } from "../sound-server";
import { transcribe } from "../transcribe";
import { floatArrayToWav } from "../wav";
import { useVoiceDetector } from "./use-voice-detector";

export const NO_PROVIDER_TEXT = "No speech provider selected. Please select one in settings.";
export const PROVIDER_NOT_FOUND_TEXT = "Speech provider configuration not found. Please check your settings.";

interface VoiceProps {
  submit: (text?: string) => void | Promise<void>;
  setState: Dispatch<SetStateAction<CompletionState>>;
  setEnableVAD: (on: boolean) => void;
}

export interface OverlayAudioProps extends VoiceProps {
  micOpen: boolean;
  setMicOpen: (open: boolean) => void;
  enableVAD: boolean;
}

function AutoSpeechVADInternal({ submit, setState, setEnableVAD, microphone }: VoiceProps & { microphone: { id: string; name: string } }) {
  const { allSttProviders } = useApp();
  const [transcribing, setTranscribing] = useState(false);
  const setError = useCallback((error: string) => setState((s) => ({ ...s, error })), [setState]);

  const onSpeechEnd = useCallback(
    async (samples: Float32Array) => {
      const wav = floatArrayToWav(samples, 16000, "wav");
      const hosted = shouldUseDrobelAPI();
      // As stored now: a key typed in the dashboard a moment ago reaches this page's render later.
      const selected = storedSelection("STT");
      let provider: (typeof allSttProviders)[number] | undefined;
      if (!hosted) {
        if (!selected.provider) {
          console.warn("No speech provider selected");
          setError(NO_PROVIDER_TEXT);
          return;
        }
        provider = allSttProviders.find((p) => p.id === selected.provider);
        if (!provider) {
          console.warn("Selected speech provider configuration not found");
          setError(PROVIDER_NOT_FOUND_TEXT);
          return;
        }
      }
      setTranscribing(true);
      try {
        const text = await transcribe(wav, provider, selected);
        if (text) await submit(text);
      } catch (error) {
        console.error("Failed to transcribe audio:", error);
        setError((error instanceof Error && error.message) || "Transcription failed");
      } finally {
        setTranscribing(false);
      }
    },
    [allSttProviders, setError, submit],
  );

  // Voice input goes off again, so the next click makes a new detector that tries again.
  const onNoSoundServer = useCallback(() => {
    setError(NO_SOUND_SERVER_MIC_TEXT);
    setEnableVAD(false);
  }, [setError, setEnableVAD]);
  const detector = useVoiceDetector(microphone, (samples) => void onSpeechEnd(samples), onNoSoundServer);
  // Once it listens, a missing sound server is no longer the state of things.
  useEffect(() => {
    if (detector.listening) setState((s) => (s.error === NO_SOUND_SERVER_MIC_TEXT ? { ...s, error: null } : s));
  }, [detector.listening, setState]);
  const busy = transcribing || detector.userSpeaking || detector.starting;
  const title = detector.fellBack ? FALLBACK_NOTE(microphone.name) : microphone.name || "Default microphone";
  return (
    <>
      <Button
        size="sm"
        variant={detector.listening ? "secondary" : "ghost"}
        aria-label={detector.listening ? "Stop microphone" : "Start microphone"}
        title={title}
        data-fell-back={detector.fellBack || undefined}
        onClick={() => {
          if (detector.listening) {
            void detector.pause();
            setEnableVAD(false);
          } else {
            void detector.start();
            setEnableVAD(true);
          }
        }}
      >
        {busy ? <Loader2Icon className="animate-spin" /> : detector.listening ? <MicOffIcon /> : <MicIcon />}
        {detector.listening ? (detector.fellBack ? "Default mic" : "Mic on") : detector.starting ? "Starting mic..." : "Microphone"}
      </Button>
      {detector.fellBack && (
        <span role="status" className="sr-only">
          {FALLBACK_NOTE(microphone.name)}
        </span>
      )}
    </>
  );
}

function AutoSpeechVAD(props: VoiceProps & { microphoneDeviceId: string; microphoneName: string }) {
  return (
    <AutoSpeechVADInternal
      key={props.microphoneDeviceId}
      submit={props.submit}
      setState={props.setState}
      setEnableVAD={props.setEnableVAD}
      microphone={{ id: props.microphoneDeviceId, name: props.microphoneName }}
    />
  );
}

export function OverlayAudio(props: OverlayAudioProps) {
  const { selectedSttProvider, drobelApiEnabled, selectedAudioDevices } = useApp();
  const configured = drobelApiEnabled || selectedSttProvider.provider !== "";
  return (
    <Popover open={props.micOpen} onOpenChange={props.setMicOpen}>
      <PopoverTrigger asChild>
        {props.enableVAD && configured ? (
          <span className="flex items-center gap-1">
            <AutoSpeechVAD
              submit={props.submit}
              setState={props.setState}
              setEnableVAD={props.setEnableVAD}
              microphoneDeviceId={selectedAudioDevices.input.id}
              microphoneName={selectedAudioDevices.input.name}
            />
          </span>
        ) : (
          <Button size="sm" variant="ghost" title="Use your microphone to speak a question" onClick={() => props.setEnableVAD(!props.enableVAD)}>
            <MicIcon />
            Microphone
          </Button>
        )}
      </PopoverTrigger>
      <PopoverContent align="end" className={configured ? "hidden" : "w-80"}>
        <div className="flex flex-col gap-2 text-sm">
          <strong>Speech Provider Configuration Required</strong>
          <span className="text-destructive flex items-center gap-1 text-xs font-semibold">
            PROVIDER IS MISSING <InfoIcon className="size-3" />
          </span>
          <p className="text-muted-foreground text-xs">Please go to settings and configure your speech provider to enable voice input.</p>
        </div>
      </PopoverContent>
    </Popover>
  );
}
