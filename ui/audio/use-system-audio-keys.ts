// The system-audio view's keys while it is open: the arrows scroll its panel, and in manual mode
// Enter, Space and Escape run the takes. None of them acts while the focus is in a text field,
// where these keys edit or move through text (the custom context, a new quick action).
import { useEffect, useRef, type RefObject } from "react";

const SCROLL_STEP_PX = 100;

export interface SystemAudioKeyState {
  isPopoverOpen: boolean;
  isContinuousMode: boolean;
  isRecordingInContinuousMode: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  scrollAreaRef: RefObject<HTMLDivElement | null>;
  manualStopAndSend: () => void;
  startContinuousRecording: () => void;
  ignoreContinuousRecording: () => void;
}

export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["button", "checkbox", "radio", "range", "submit", "reset", "color", "file", "image"].includes(target.type);
}

/** What a key press asks for, or null when the view leaves it alone. */
export function systemAudioKeyAction(
  event: Pick<KeyboardEvent, "key" | "shiftKey" | "metaKey" | "ctrlKey" | "target">,
  state: Omit<SystemAudioKeyState, "scrollAreaRef" | "manualStopAndSend" | "startContinuousRecording" | "ignoreContinuousRecording">,
): "scroll-down" | "scroll-up" | "send" | "start" | "discard" | null {
  if (!state.isPopoverOpen || isTextField(event.target)) return null;
  if (event.key === "ArrowDown") return "scroll-down";
  if (event.key === "ArrowUp") return "scroll-up";
  if (!state.isContinuousMode || state.isProcessing || state.isAIProcessing) return null;
  const taking = state.isRecordingInContinuousMode;
  if (event.key === "Enter" && !event.shiftKey && !event.metaKey && !event.ctrlKey) return taking ? "send" : "start";
  if (event.key === "Escape" && taking) return "discard";
  if (event.key === " " && !event.metaKey && !event.ctrlKey && !taking) return "start";
  return null;
}

export function useSystemAudioKeys(state: SystemAudioKeyState): void {
  const current = useRef(state);
  current.current = state;
  const open = state.isPopoverOpen;
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const s = current.current;
      const action = systemAudioKeyAction(event, s);
      if (!action) return;
      event.preventDefault();
      if (action === "scroll-down" || action === "scroll-up") {
        const viewport = s.scrollAreaRef.current?.querySelector<HTMLElement>("[data-slot=scroll-area-viewport]");
        viewport?.scrollBy({ top: action === "scroll-down" ? SCROLL_STEP_PX : -SCROLL_STEP_PX, behavior: "smooth" });
      } else if (action === "send") s.manualStopAndSend();
      else if (action === "start") s.startContinuousRecording();
      else s.ignoreContinuousRecording();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [open]);
}
