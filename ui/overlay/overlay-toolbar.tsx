// The bar's toolbar: the logo (opens the dashboard), the Ask/Close toggle of the panel and the
// record button of the system-audio assistant. The whole card is the handle that drags the window.
import type { RefObject } from "react";
import { ChevronDownIcon, ChevronUpIcon, CircleIcon, SquareIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { Card } from "@/kit/card";
import { ZorvekLogo } from "@/kit/zorvek-logo";
import { useToolbarDrag } from "./use-toolbar-drag";

export interface OverlayToolbarProps {
  panelOpen: boolean;
  recording: boolean;
  recordingBusy: boolean;
  toggleRef: RefObject<HTMLButtonElement | null>;
  onDashboard: () => void;
  onTogglePanel: () => void;
  onToggleRecording: () => void;
}

export function OverlayToolbar(props: OverlayToolbarProps) {
  const drag = useToolbarDrag();
  const recordLabel = props.recording ? "Stop recording system audio" : "Start recording system audio";
  return (
    <Card aria-label="Zorvek toolbar" className="flex h-12 flex-row items-center gap-1 px-1.5 py-0 select-none" {...drag}>
      <Button variant="ghost" size="icon" aria-label="Open Zorvek dashboard" title="Open dashboard" onClick={props.onDashboard}>
        <ZorvekLogo variant="mark" className="size-6" />
      </Button>
      <Button ref={props.toggleRef} variant="secondary" size="sm" aria-expanded={props.panelOpen} aria-controls="zorvek-panel" onClick={props.onTogglePanel}>
        {props.panelOpen ? "Close" : "Ask"}
        {props.panelOpen ? <ChevronUpIcon /> : <ChevronDownIcon />}
      </Button>
      <Button
        variant="ghost"
        size="icon"
        aria-label={recordLabel}
        title={recordLabel}
        aria-pressed={props.recording}
        disabled={props.recordingBusy}
        onClick={props.onToggleRecording}
      >
        {props.recording ? <SquareIcon /> : <CircleIcon />}
      </Button>
    </Card>
  );
}
