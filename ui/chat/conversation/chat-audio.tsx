// The composer's microphone: with a speech provider (or the hosted service) it starts and stops
// the recorder; without one it explains what is missing.
import { MicIcon } from "lucide-react";
import { useApp } from "@/settings/app-context";
import { Button } from "@/kit/button";
import { cn } from "@/kit/cn";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";

export interface ChatAudioProps {
  micOpen: boolean;
  setMicOpen: (open: boolean) => void;
  isRecording: boolean;
  setIsRecording: (on: boolean) => void;
}

export function ChatAudio({ micOpen, setMicOpen, isRecording, setIsRecording }: ChatAudioProps) {
  const { drobelApiEnabled, selectedSttProvider } = useApp();
  const available = drobelApiEnabled || selectedSttProvider.provider !== "";
  const label = isRecording ? "Recording..." : "Voice input";
  if (available) {
    return (
      <Button
        size="icon"
        variant="outline"
        title={label}
        aria-label={label}
        aria-pressed={isRecording}
        className={cn(isRecording && "text-destructive animate-pulse")}
        onClick={() => setIsRecording(!isRecording)}
      >
        <MicIcon />
      </Button>
    );
  }
  return (
    <Popover open={micOpen} onOpenChange={setMicOpen}>
      <PopoverTrigger asChild>
        <Button size="icon" variant="outline" title={label} aria-label={label}>
          <MicIcon />
        </Button>
      </PopoverTrigger>
      <PopoverContent side="top" className="w-72">
        <div className="flex flex-col gap-1 text-sm">
          <strong>Speech Provider Required</strong>
          <span className="text-destructive text-xs font-semibold">Provider not configured</span>
          <p className="text-muted-foreground text-xs">Configure a speech provider in settings to enable voice input.</p>
        </div>
      </PopoverContent>
    </Popover>
  );
}
