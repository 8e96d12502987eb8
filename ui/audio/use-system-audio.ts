// The system-audio assistant: the capture of what the computer plays (started, stopped, and taken
// by hand in manual mode), the answers to what it hears, kept as a saved conversation, and the
// assistant's own settings, put together as the panel uses them.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Conversation } from "@/chat/records";
import { useAudioAnswers } from "./use-audio-answers";
import { useCaptureControl } from "./use-capture-control";
import { useSystemAudioKeys } from "./use-system-audio-keys";
import { useSystemAudioSettings } from "./use-system-audio-settings";
import type { VadConfig } from "./vad-config";

export { STT_TIMEOUT_ERROR, STT_TIMEOUT_MS } from "./use-audio-answers";

export interface SystemAudioResult {
  capturing: boolean;
  /** True while the assistant runs in manual mode (voice detection off); the name is the pages' contract. */
  isContinuousMode: boolean;
  isRecordingInContinuousMode: boolean;
  recordingProgress: number;
  isProcessing: boolean;
  isAIProcessing: boolean;
  lastTranscription: string;
  lastAIResponse: string;
  error: string;
  setupRequired: boolean;
  isPopoverOpen: boolean;
  conversation: Conversation;
  useSystemPrompt: boolean;
  contextContent: string;
  quickActions: string[];
  isManagingQuickActions: boolean;
  showQuickActions: boolean;
  vadConfig: VadConfig;
  startCapture: (force?: boolean) => Promise<void>;
  stopCapture: () => Promise<void>;
  setIsPopoverOpen: (open: boolean) => void;
  setConversation: (conversation: Conversation) => void;
  processWithAI: (text: string, systemPrompt: string, history: { role: string; content: string }[], imagesBase64?: string[]) => Promise<void>;
  /** A screen capture (base64 PNG) sent with the next transcription, or null. */
  screenshot: string | null;
  setScreenshot: (image: string | null) => void;
  setUseSystemPrompt: (on: boolean) => void;
  setContextContent: (text: string) => void;
  startNewConversation: () => void;
  addQuickAction: (action: string) => void;
  removeQuickAction: (action: string) => void;
  setIsManagingQuickActions: (on: boolean) => void;
  setShowQuickActions: (on: boolean) => void;
  handleQuickActionClick: (prompt: string) => Promise<void>;
  updateVadConfiguration: (config: VadConfig) => Promise<void>;
  manualStopAndSend: () => Promise<void>;
  startContinuousRecording: () => Promise<void>;
  ignoreContinuousRecording: () => Promise<void>;
  scrollAreaRef: RefObject<HTMLDivElement | null>;
}

export function useSystemAudio(): SystemAudioResult {
  const [error, setError] = useState("");
  const [isPopoverOpen, setIsPopoverOpen] = useState(false);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);

  const settings = useSystemAudioSettings();
  const answers = useAudioAnswers({ setError, setIsPopoverOpen, systemPromptNow: settings.systemPromptNow });
  const { setIsProcessing, setIsAIProcessing, beginConversation, handleSpeech, stopAnswer, clear } = answers;
  const capture = useCaptureControl({
    vadConfigNow: settings.vadConfigNow,
    automatic: settings.vadConfig.enabled,
    setError,
    setIsPopoverOpen,
    setIsProcessing,
    onSpeech: (base64) => void handleSpeech(base64),
    onStart: beginConversation,
    onStopping: stopAnswer,
    onStopped: clear,
    onTakeFailed: () => {
      setIsProcessing(false);
      setIsAIProcessing(false);
    },
  });

  const { clearSetupRequired } = capture;
  const { showSystemPromptChosen } = settings;
  const startNewConversation = useCallback(() => {
    beginConversation();
    clear();
    setError("");
    clearSetupRequired();
    setIsPopoverOpen(false);
    showSystemPromptChosen();
  }, [beginConversation, clear, clearSetupRequired, showSystemPromptChosen]);

  const { capturing, setupRequired } = capture;
  const { isAIProcessing, lastAIResponse } = answers;
  useEffect(() => {
    setIsPopoverOpen(capturing || setupRequired || isAIProcessing || lastAIResponse !== "" || error !== "");
  }, [capturing, setupRequired, isAIProcessing, lastAIResponse, error]);

  useSystemAudioKeys({
    isPopoverOpen,
    isContinuousMode: capture.isContinuousMode,
    isRecordingInContinuousMode: capture.isRecordingInContinuousMode,
    isProcessing: answers.isProcessing,
    isAIProcessing,
    scrollAreaRef,
    manualStopAndSend: capture.manualStopAndSend,
    startContinuousRecording: capture.startContinuousRecording,
    ignoreContinuousRecording: capture.ignoreContinuousRecording,
  });

  return {
    capturing,
    isContinuousMode: capture.isContinuousMode,
    isRecordingInContinuousMode: capture.isRecordingInContinuousMode,
    recordingProgress: capture.recordingProgress,
    isProcessing: answers.isProcessing,
    isAIProcessing,
    lastTranscription: answers.lastTranscription,
    lastAIResponse,
    error,
    setupRequired,
    isPopoverOpen,
    conversation: answers.conversation,
    useSystemPrompt: settings.useSystemPrompt,
    contextContent: settings.contextContent,
    quickActions: settings.quickActions,
    isManagingQuickActions: settings.isManagingQuickActions,
    showQuickActions: settings.showQuickActions,
    vadConfig: settings.vadConfig,
    startCapture: capture.startCapture,
    stopCapture: capture.stopCapture,
    setIsPopoverOpen,
    setConversation: answers.setConversation,
    processWithAI: answers.processWithAI,
    screenshot: answers.screenshot,
    setScreenshot: answers.setScreenshot,
    setUseSystemPrompt: settings.setUseSystemPrompt,
    setContextContent: settings.setContextContent,
    startNewConversation,
    addQuickAction: settings.addQuickAction,
    removeQuickAction: settings.removeQuickAction,
    setIsManagingQuickActions: settings.setIsManagingQuickActions,
    setShowQuickActions: settings.setShowQuickActions,
    handleQuickActionClick: answers.handleQuickActionClick,
    updateVadConfiguration: settings.updateVadConfiguration,
    manualStopAndSend: capture.manualStopAndSend,
    startContinuousRecording: capture.startContinuousRecording,
    ignoreContinuousRecording: capture.ignoreContinuousRecording,
    scrollAreaRef,
  };
}
