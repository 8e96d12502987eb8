// The system-audio assistant: starts and stops the native capture of what the computer plays,
// turns each utterance (or manual take) into a transcript and an answer, keeps the exchanges as a
// conversation that is saved as it grows, and owns the assistant's settings.
//
// Exchanges are saved as the chat engines save theirs: each is added to the stored conversation
// through an exchange queue, never by writing back the whole list. The conversation may also be
// continued on its conversation page while the assistant runs: requests are sent with it as
// stored, what the page adds shows here, and a conversation deleted in the dashboard stays
// deleted (the assistant goes on in a new one).
//
// The event listeners are registered once, when the assistant mounts, and read the current
// selection, conversation and capture flag through refs: re-registering them whenever those
// change would open a window in which an utterance has no listener, or two.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { fetchAIResponse } from "@/ai/request-engine";
import { isHostedEnabled } from "@/settings/hosted";
import { useApp } from "@/settings/app-context";
import { DEFAULT_SYSTEM_PROMPT } from "@/settings/defaults";
import {
  MESSAGE_ID_OFFSET,
  generateConversationId,
  generateConversationTitle,
  generateMessageId,
  type Conversation,
  type Message,
} from "@/chat/records";
import { useConversationChanges } from "@/chat/conversation-changes";
import { ChatThread, ConversationGoneError, createExchangeQueue, type HistoryPair, type Turn } from "@/chat/exchange-queue";
import { CONVERSATION_DELETED_EVENT } from "@/chat/use-conversation-selection";
import { registerSystemAudioCallback } from "@/shell/shortcut-events";
import { invoke, listen } from "@/shell/bridge";
import {
  loadContext,
  loadQuickActions,
  loadVadConfig,
  storeContext,
  storeQuickActions,
  storeVadConfig,
} from "./system-audio-settings";
import { transcribe } from "./transcribe";
import { useSystemAudioKeys } from "./use-system-audio-keys";
import { captureDeviceId, type VadConfig } from "./vad-config";

export const STT_TIMEOUT_MS = 30_000;
export const STT_TIMEOUT_ERROR = "Speech transcription timed out (30s)";

export const SYSTEM_AUDIO_EVENTS = {
  progress: "recording-progress",
  takeStart: "continuous-recording-start",
  takeStopped: "continuous-recording-stopped",
  encodingError: "audio-encoding-error",
  discarded: "speech-discarded",
  speech: "speech-detected",
} as const;

const EMPTY_CONVERSATION: Conversation = { id: "", title: "", messages: [], createdAt: 0, updatedAt: 0 };

function newConversation(): Conversation {
  return { id: generateConversationId("sysaudio"), title: "", messages: [], createdAt: 0, updatedAt: 0 };
}

function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === "string") return error || fallback;
  return fallback;
}

/** How the panel holds a conversation: newest exchange first, each as [question, answer]. */
function exchangesNewestFirst(messages: readonly Message[]): Message[] {
  const exchanges: Message[][] = [];
  for (const m of [...messages].sort((a, b) => a.timestamp - b.timestamp)) {
    const last = exchanges.at(-1);
    if (m.role === "assistant" && last?.length === 1 && last[0].role === "user") last.push(m);
    else exchanges.push([m]);
  }
  return exchanges.reverse().flat();
}

function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms)));
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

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
  processWithAI: (
    text: string,
    systemPrompt: string,
    history: { role: string; content: string }[],
    imagesBase64?: string[],
  ) => Promise<void>;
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
  const app = useApp();
  const [capturing, setCapturing] = useState(false);
  const [isContinuousMode, setIsContinuousMode] = useState(false);
  const [isRecordingInContinuousMode, setIsRecordingInContinuousMode] = useState(false);
  const [recordingProgress, setRecordingProgress] = useState(0);
  const [isProcessing, setIsProcessing] = useState(false);
  const [isAIProcessing, setIsAIProcessing] = useState(false);
  const [lastTranscription, setLastTranscription] = useState("");
  const [lastAIResponse, setLastAIResponse] = useState("");
  const [error, setError] = useState("");
  const [setupRequired, setSetupRequired] = useState(false);
  const [isPopoverOpen, setIsPopoverOpen] = useState(false);
  const [conversation, setConversationState] = useState<Conversation>(EMPTY_CONVERSATION);
  const [initialContext] = useState(loadContext);
  const [useSystemPrompt, setUseSystemPromptState] = useState(initialContext.useSystemPrompt);
  const [contextContent, setContextContentState] = useState(initialContext.contextContent);
  const [quickActions, setQuickActions] = useState<string[]>(loadQuickActions);
  const [isManagingQuickActions, setIsManagingQuickActions] = useState(false);
  const [showQuickActions, setShowQuickActions] = useState(true);
  const [vadConfig, setVadConfig] = useState<VadConfig>(loadVadConfig);
  const [screenshot, setScreenshot] = useState<string | null>(null);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);

  // What the long-lived listeners and callbacks read: always the latest render's values.
  const latest = useRef({ app, conversation, useSystemPrompt, contextContent, vadConfig, lastTranscription, screenshot });
  latest.current = { app, conversation, useSystemPrompt, contextContent, vadConfig, lastTranscription, screenshot };
  // The assistant is on: speech is taken from the moment it starts, while `capturing` (what the
  // record button shows) turns on only once the native capture records.
  const active = useRef(false);
  const abortRef = useRef<AbortController | null>(null);

  // The conversation as the saves see it; the state above is what the panel shows.
  const [exchanges] = useState(() => createExchangeQueue());
  const thread = useRef(new ChatThread(null, [], "sysaudio", false));

  const setConversation = useCallback((next: Conversation) => {
    const messages = [...next.messages].sort((a, b) => a.timestamp - b.timestamp);
    thread.current = new ChatThread(next.id || null, messages, "sysaudio");
    setConversationState(next);
  }, []);

  /** A new, empty conversation: nothing is stored until its first exchange. */
  const beginConversation = useCallback(() => {
    const next = newConversation();
    thread.current = new ChatThread(next.id, [], "sysaudio", false);
    setConversationState(next);
  }, []);

  /** Queues messages for the conversation now shown. */
  const saveTurns = useCallback(
    (turns: Turn[]) => {
      exchanges.saveTurns(thread.current, turns).catch((saveError: unknown) => {
        if (saveError instanceof ConversationGoneError) console.warn(`${saveError.message}; the exchange is not saved`);
        else console.error("Failed to save system audio conversation:", saveError);
      });
    },
    [exchanges],
  );

  /** What a request is sent with: the conversation as stored now, then what is still being saved. */
  const historyNow = useCallback(async (): Promise<HistoryPair[]> => {
    const current = thread.current;
    await exchanges.refresh(current);
    return current.history();
  }, [exchanges]);

  // Added to elsewhere (its conversation page) or saved here: the panel shows it as stored.
  useConversationChanges((id) => {
    const current = thread.current;
    if (id !== current.id) return;
    void exchanges.refresh(current).then((stored) => {
      if (!stored || thread.current !== current || current.pending.length > 0) return;
      setConversationState((c) => (c.id === id ? { ...c, messages: exchangesNewestFirst(current.messages) } : c));
    });
  });

  // Deleted in the dashboard: it stays deleted, and the next exchange starts a new conversation.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void listen<{ id?: unknown }>(CONVERSATION_DELETED_EVENT, ({ payload }) => {
      if (payload?.id && payload.id === thread.current.id) beginConversation();
    }).then((s) => (stopped ? s() : (stop = s)));
    return () => {
      stopped = true;
      stop?.();
    };
  }, [beginConversation]);

  const systemPromptNow = useCallback(() => {
    const { app, useSystemPrompt, contextContent } = latest.current;
    const chosen = useSystemPrompt ? app.systemPrompt : contextContent;
    return chosen || DEFAULT_SYSTEM_PROMPT;
  }, []);

  const deviceIdNow = useCallback(() => captureDeviceId(latest.current.app.selectedAudioDevices.output.id), []);

  const processWithAI = useCallback(
    async (text: string, systemPrompt: string, history: { role: string; content: string }[], imagesBase64: string[] = []) => {
      abortRef.current?.abort();
      const controller = new AbortController();
      abortRef.current = controller;
      const current = () => abortRef.current === controller && !controller.signal.aborted;
      setIsAIProcessing(true);
      setLastAIResponse("");
      setError("");
      let answer = "";
      try {
        const { app } = latest.current;
        const hosted = isHostedEnabled();
        let provider = undefined;
        if (!hosted) {
          if (!app.selectedAIProvider.provider) {
            setError("No AI provider selected.");
            return;
          }
          provider = app.allAiProviders.find((p) => p.id === app.selectedAIProvider.provider);
          if (!provider) {
            setError("AI provider config not found.");
            return;
          }
        }
        try {
          for await (const piece of fetchAIResponse({
            provider,
            selectedProvider: app.selectedAIProvider,
            systemPrompt,
            history,
            userMessage: text,
            imagesBase64,
            signal: controller.signal,
          })) {
            if (!current()) return;
            answer += piece;
            setLastAIResponse((shown) => shown + piece);
          }
        } catch (streamError) {
          if (!current()) return;
          setError(messageOf(streamError, "Failed to get AI response"));
        }
        if (!current() || !answer) return;
        const t = Date.now();
        const exchange: Message[] = [
          { id: generateMessageId("user", t), role: "user", content: text, timestamp: t },
          { id: generateMessageId("assistant", t + MESSAGE_ID_OFFSET), role: "assistant", content: answer, timestamp: t + MESSAGE_ID_OFFSET },
        ];
        setConversationState((c) => ({
          ...c,
          messages: [...exchange, ...c.messages],
          updatedAt: t,
          title: c.title || generateConversationTitle(text),
        }));
        saveTurns([
          { role: "user", content: text },
          { role: "assistant", content: answer },
        ]);
      } catch {
        if (current()) setError("Failed to get AI response");
      } finally {
        if (abortRef.current === controller) {
          setIsAIProcessing(false);
          abortRef.current = null;
        }
      }
    },
    [saveTurns],
  );

  const handleSpeech = useCallback(
    async (base64: string) => {
      if (!active.current) return;
      try {
        const audio = new Blob([base64ToBytes(base64)], { type: "audio/wav" });
        const { app } = latest.current;
        const hosted = isHostedEnabled();
        let provider = undefined;
        if (!hosted) {
          if (!app.selectedSttProvider.provider) {
            setError("No speech provider selected.");
            return;
          }
          provider = app.allSttProviders.find((p) => p.id === app.selectedSttProvider.provider);
          if (!provider) {
            setError("Speech provider config not found.");
            return;
          }
        }
        setIsProcessing(true);
        // The screenshot belongs to this utterance; the next one starts without it.
        const images = latest.current.screenshot ? [latest.current.screenshot] : [];
        latest.current.screenshot = null;
        setScreenshot(null);
        let text: string;
        try {
          text = await withTimeout(transcribe(audio, provider, app.selectedSttProvider), STT_TIMEOUT_MS, STT_TIMEOUT_ERROR);
        } catch (sttError) {
          console.error("STT Error:", sttError);
          setError(messageOf(sttError, "Failed to transcribe audio"));
          setIsPopoverOpen(true);
          return;
        }
        if (!text.trim()) {
          setError("Received empty transcription");
          return;
        }
        setLastTranscription(text);
        setError("");
        void processWithAI(text, systemPromptNow(), await historyNow(), images);
      } catch {
        setError("Failed to process speech");
      } finally {
        setIsProcessing(false);
      }
    },
    [historyNow, processWithAI, systemPromptNow],
  );

  useEffect(() => {
    let stopped = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (stopped ? stop() : stops.push(stop));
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
            setError("Failed to process audio: " + String(payload));
            setIsProcessing(false);
            setIsAIProcessing(false);
            setIsRecordingInContinuousMode(false);
          }),
        );
        keep(await listen(SYSTEM_AUDIO_EVENTS.discarded, ({ payload }) => console.log("Speech discarded:", payload)));
      } catch (listenError) {
        console.error("Failed to setup continuous recording listeners:", listenError);
      }
      try {
        keep(await listen<string>(SYSTEM_AUDIO_EVENTS.speech, ({ payload }) => void handleSpeech(String(payload))));
      } catch {
        setError("Failed to setup speech listener");
      }
    })();
    return () => {
      stopped = true;
      for (const stop of stops) stop();
    };
  }, [handleSpeech]);

  const startCapture = useCallback(
    async (force = false) => {
      setError("");
      try {
        const granted = await invoke<boolean>("check_system_audio_access");
        if (!granted) {
          setSetupRequired(true);
          setIsPopoverOpen(true);
          return;
        }
        setSetupRequired(false);
        beginConversation();
        const manual = !latest.current.vadConfig.enabled;
        // Speech is taken from now on; the record button says so only once audio is recorded.
        active.current = true;
        setIsPopoverOpen(true);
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
        await invoke("start_system_audio_capture", { vadConfig: latest.current.vadConfig, deviceId: deviceIdNow() });
        // Stopped while it started: the stop stands.
        if (active.current) setCapturing(true);
      } catch (startError) {
        active.current = false;
        setCapturing(false);
        setError(messageOf(startError, String(startError)));
        setIsPopoverOpen(true);
      }
    },
    [beginConversation, deviceIdNow],
  );

  const stopCapture = useCallback(async () => {
    abortRef.current?.abort();
    abortRef.current = null;
    try {
      await invoke("stop_system_audio_capture");
    } catch (stopError) {
      console.error("Stop capture error:", stopError);
      setError("Failed to stop capture: " + messageOf(stopError, String(stopError)));
      return;
    }
    active.current = false;
    setCapturing(false);
    setIsProcessing(false);
    setIsAIProcessing(false);
    setIsContinuousMode(false);
    setIsRecordingInContinuousMode(false);
    setRecordingProgress(0);
    setLastTranscription("");
    setLastAIResponse("");
    setError("");
    setIsPopoverOpen(false);
  }, []);

  const startContinuousRecording = useCallback(async () => {
    setRecordingProgress(0);
    setError("");
    try {
      await invoke("start_system_audio_capture", { vadConfig: latest.current.vadConfig, deviceId: deviceIdNow() });
    } catch (startError) {
      console.error("Failed to start continuous recording:", startError);
      setError("Failed to start recording: " + messageOf(startError, String(startError)));
    }
  }, [deviceIdNow]);

  const continuous = useRef({ isContinuousMode, isRecordingInContinuousMode });
  continuous.current = { isContinuousMode, isRecordingInContinuousMode };

  const manualStopAndSend = useCallback(async () => {
    if (!continuous.current.isContinuousMode) {
      console.warn("Not in continuous mode");
      return;
    }
    setIsProcessing(true);
    try {
      await invoke("manual_stop_continuous");
    } catch (stopError) {
      console.error("Manual stop error:", stopError);
      setError("Failed to manually stop: " + messageOf(stopError, String(stopError)));
      setIsProcessing(false);
    }
  }, []);

  const ignoreContinuousRecording = useCallback(async () => {
    const { isContinuousMode, isRecordingInContinuousMode } = continuous.current;
    if (!isContinuousMode || !isRecordingInContinuousMode) return;
    try {
      await invoke("stop_system_audio_capture");
      setRecordingProgress(0);
      setIsProcessing(false);
      setIsRecordingInContinuousMode(false);
    } catch (ignoreError) {
      console.error("Failed to ignore recording:", ignoreError);
      setError("Failed to ignore recording: " + messageOf(ignoreError, String(ignoreError)));
    }
  }, []);

  const setUseSystemPrompt = useCallback((on: boolean) => {
    setUseSystemPromptState(on);
    storeContext({ useSystemPrompt: on, contextContent: latest.current.contextContent });
  }, []);

  const setContextContent = useCallback((text: string) => {
    setContextContentState(text);
    latest.current.contextContent = text;
    storeContext({ useSystemPrompt: latest.current.useSystemPrompt, contextContent: text });
  }, []);

  const addQuickAction = useCallback((action: string) => {
    setQuickActions((actions) => {
      if (!action || actions.includes(action)) return actions;
      const next = [...actions, action];
      storeQuickActions(next);
      return next;
    });
  }, []);

  const removeQuickAction = useCallback((action: string) => {
    setQuickActions((actions) => {
      const next = actions.filter((a) => a !== action);
      storeQuickActions(next);
      return next;
    });
  }, []);

  const handleQuickActionClick = useCallback(
    async (prompt: string) => {
      setError("");
      const systemPrompt = systemPromptNow();
      const { conversation, lastTranscription } = latest.current;
      const newest = [...conversation.messages].sort((a, b) => b.timestamp - a.timestamp)[0];
      if (lastTranscription.trim() && (!newest || newest.content !== lastTranscription)) {
        const t = Date.now();
        const message: Message = { id: generateMessageId("user", t), role: "user", content: lastTranscription, timestamp: t };
        setConversationState((c) => ({
          ...c,
          messages: [message, ...c.messages],
          updatedAt: t,
          title: c.title || generateConversationTitle(lastTranscription),
        }));
        // Queued before the history is taken, so it ends the history the prompt is sent with.
        saveTurns([{ role: "user", content: lastTranscription }]);
      }
      await processWithAI(prompt, systemPrompt, await historyNow());
    },
    [historyNow, processWithAI, saveTurns, systemPromptNow],
  );

  const updateVadConfiguration = useCallback(async (config: VadConfig) => {
    setVadConfig(config);
    latest.current.vadConfig = config;
    storeVadConfig(config);
    try {
      await invoke("update_vad_config", { config });
    } catch (updateError) {
      console.error("Failed to update VAD config:", updateError);
    }
  }, []);

  const startNewConversation = useCallback(() => {
    beginConversation();
    setLastTranscription("");
    setLastAIResponse("");
    setError("");
    setSetupRequired(false);
    setIsProcessing(false);
    setIsAIProcessing(false);
    setIsPopoverOpen(false);
    setUseSystemPromptState(true);
  }, [beginConversation]);

  useEffect(() => {
    setIsPopoverOpen(capturing || setupRequired || isAIProcessing || lastAIResponse !== "" || error !== "");
  }, [capturing, setupRequired, isAIProcessing, lastAIResponse, error]);

  // A mode switch while capturing changes only the panel; the native capture keeps its mode.
  const automatic = vadConfig.enabled;
  useEffect(() => {
    if (!active.current) return;
    setIsContinuousMode(!automatic);
    if (!automatic) setIsRecordingInContinuousMode(false);
  }, [automatic]);

  useEffect(() => {
    registerSystemAudioCallback(() => (active.current ? stopCapture() : startCapture()));
  }, [startCapture, stopCapture]);

  useSystemAudioKeys({
    isPopoverOpen,
    isContinuousMode,
    isRecordingInContinuousMode,
    isProcessing,
    isAIProcessing,
    scrollAreaRef,
    manualStopAndSend,
    startContinuousRecording,
    ignoreContinuousRecording,
  });

  useEffect(
    () => () => {
      abortRef.current?.abort();
      invoke("stop_system_audio_capture").catch(() => undefined);
    },
    [],
  );

  return {
    capturing,
    isContinuousMode,
    isRecordingInContinuousMode,
    recordingProgress,
    isProcessing,
    isAIProcessing,
    lastTranscription,
    lastAIResponse,
    error,
    setupRequired,
    isPopoverOpen,
    conversation,
    useSystemPrompt,
    contextContent,
    quickActions,
    isManagingQuickActions,
    showQuickActions,
    vadConfig,
    startCapture,
    stopCapture,
    setIsPopoverOpen,
    setConversation,
    processWithAI,
    screenshot,
    setScreenshot,
    setUseSystemPrompt,
    setContextContent,
    startNewConversation,
    addQuickAction,
    removeQuickAction,
    setIsManagingQuickActions,
    setShowQuickActions,
    handleQuickActionClick,
    updateVadConfiguration,
    manualStopAndSend,
    startContinuousRecording,
    ignoreContinuousRecording,
    scrollAreaRef,
  };
}
