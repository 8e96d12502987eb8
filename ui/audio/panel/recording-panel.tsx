// The manual takes: start, then stop and send or discard, with the take's progress.
import { Loader2Icon } from "lucide-react";
import { Button } from "@/kit/button";

function KeyHint({ keys, action }: { keys: string[]; action: string }) {
  return (
    <span className="text-muted-foreground flex items-center gap-1 text-[10px]">
      {keys.map((k, i) => (
        <span key={k} className="flex items-center gap-1">
          {i > 0 && "/"}
          <kbd className="bg-muted rounded px-1">{k}</kbd>
        </span>
      ))}
      {action}
    </span>
  );
}

export interface RecordingPanelProps {
  automatic: boolean;
  isRecordingInContinuousMode: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  recordingProgress: number;
  maxSeconds: number;
  startContinuousRecording: () => void;
  manualStopAndSend: () => void;
  ignoreContinuousRecording: () => void;
}

export function RecordingPanel(props: RecordingPanelProps) {
  if (props.automatic) return null;
  if (props.isProcessing || props.isAIProcessing) {
    return (
      <div role="status" className="text-muted-foreground flex items-center gap-2 text-sm">
        <Loader2Icon className="size-4 animate-spin" />
        {props.isProcessing ? "Transcribing..." : "Generating..."}
      </div>
    );
  }
  if (props.isRecordingInContinuousMode) {
    const percent = props.maxSeconds > 0 ? (props.recordingProgress / props.maxSeconds) * 100 : 0;
    return (
      <div className="flex flex-col gap-2">
        <div className="flex gap-2">
          <Button variant="outline" size="sm" onClick={props.ignoreContinuousRecording}>
            Discard
          </Button>
          <Button size="sm" onClick={props.manualStopAndSend}>
            Stop & Send
          </Button>
        </div>
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={props.maxSeconds}
          aria-valuenow={props.recordingProgress}
          className="bg-muted h-1.5 w-full overflow-hidden rounded-full"
        >
          <div className="bg-destructive h-full" style={{ width: `${Math.min(100, percent)}%` }} />
        </div>
        <div className="text-muted-foreground flex justify-between text-xs">
          <span>{`Recording ${props.recordingProgress}s`}</span>
          <span>{`${props.maxSeconds}s max`}</span>
        </div>
        <div className="flex gap-3">
          <KeyHint keys={["Enter"]} action="send" />
          <KeyHint keys={["Esc"]} action="discard" />
        </div>
      </div>
    );
  }
  return (
    <div className="flex items-center gap-3">
      <Button size="sm" onClick={props.startContinuousRecording}>
        Start Recording
      </Button>
      <KeyHint keys={["Space", "Enter"]} action="start" />
    </div>
  );
}
