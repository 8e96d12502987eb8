// Voice input for the conversation page's composer: its microphone button and the recorder.
import { ChatAudio } from "@/chat/conversation/chat-audio";
import type { VoiceInput } from "@/chat/conversation/voice-input";
import { AudioRecorder } from "./audio-recorder";

export const recorderVoiceInput: VoiceInput = { Control: ChatAudio, Recorder: AudioRecorder };
