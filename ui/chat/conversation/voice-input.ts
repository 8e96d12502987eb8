// Where voice input joins the conversation page's composer. The recorder arrives with the audio
// page; until then the page has no voice control at all rather than one that does nothing.
import type { ComponentType } from "react";

export interface VoiceInput {
  /** The microphone control beside the attachment button; toggles recording. */
  Control: ComponentType<{ isRecording: boolean; setIsRecording: (on: boolean) => void; micOpen: boolean; setMicOpen: (open: boolean) => void }>;
  /** Shown in place of the text area while recording. */
  Recorder: ComponentType<{ onTranscriptionComplete: (text: string) => void; onCancel: () => void }>;
}
