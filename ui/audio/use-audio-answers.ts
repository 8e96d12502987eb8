// The assistant's answers: each utterance (or manual take) is transcribed and asked through the
// answer session, and the exchanges are kept as a conversation that is saved as it grows.
//
// Exchanges are saved as the chat engines save theirs: each is added to the stored conversation
// through an exchange queue, never by writing back the whole list. The conversation may also be
// continued on its conversation page while the assistant runs: questions are sent with it as
// stored, what the page adds shows here, and a conversation deleted in the dashboard stays
// deleted (the assistant goes on in a new one).
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { storedSelection, useProviderChoice } from "@/settings/provider-choice";
import { listen } from "@/shell/bridge";
import { errorMessage } from "@/shell/error-message";
import type { AnswerTexts } from "@/chat/answer-session";
import { MESSAGE_ID_OFFSET, generateConversationId, generateConversationTitle, generateMessageId, type Conversation, type Message } from "@/chat/records";
import { useConversationChanges } from "@/chat/conversation-changes";
import { ChatThread, ConversationGoneError, createExchangeQueue, type HistoryPair, type Turn } from "@/chat/exchange-queue";
import { useAnswerSession } from "@/chat/use-answer-session";
import { CONVERSATION_DELETED_EVENT } from "@/chat/use-conversation-selection";
import { transcribe } from "./transcribe";

export const STT_TIMEOUT_MS = 30_000;
export const STT_TIMEOUT_ERROR = "Speech transcription timed out (30s)";

const ASSISTANT_TEXTS: AnswerTexts = {
  noProvider: "No AI provider selected.",
  unknownProvider: "AI provider config not found.",
  failed: "Failed to get AI response",
  textRejections: true,
};

const EMPTY_CONVERSATION: Conversation = { id: "", title: "", messages: [], createdAt: 0, updatedAt: 0 };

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

const notSaved = (error: ConversationGoneError) => console.warn(`${error.message}; the exchange is not saved`);
const saveFailed = (error: unknown) => console.error("Failed to save system audio conversation:", error);

export interface AudioAnswersOptions {
  setError: Dispatch<SetStateAction<string>>;
  setIsPopoverOpen: (open: boolean) => void;
  systemPromptNow: () => string;
}

export function useAudioAnswers({ setError, setIsPopoverOpen, systemPromptNow }: AudioAnswersOptions) {
  const stt = useProviderChoice("STT");
  const [isProcessing, setIsProcessing] = useState(false);
  const [isAIProcessing, setIsAIProcessing] = useState(false);
  const [lastTranscription, setLastTranscription] = useState("");
  const [lastAIResponse, setLastAIResponse] = useState("");
  const [conversation, setConversationState] = useState<Conversation>(EMPTY_CONVERSATION);
  const [screenshot, setScreenshot] = useState<string | null>(null);

  const latest = useRef({ stt, conversation, lastTranscription, screenshot });
  latest.current = { stt, conversation, lastTranscription, screenshot };

  // The conversation as the saves see it; the state above is what the panel shows.
  const [exchanges] = useState(() => createExchangeQueue());
  const thread = useRef(new ChatThread(null, [], "sysaudio", false));
  const session = useAnswerSession(ASSISTANT_TEXTS, exchanges);

  const setConversation = useCallback((next: Conversation) => {
    const messages = [...next.messages].sort((a, b) => a.timestamp - b.timestamp);
    thread.current = new ChatThread(next.id || null, messages, "sysaudio");
    setConversationState(next);
  }, []);

  /** A new, empty conversation: nothing is stored until its first exchange. */
  const beginConversation = useCallback(() => {
    const next: Conversation = { ...EMPTY_CONVERSATION, id: generateConversationId("sysaudio") };
    thread.current = new ChatThread(next.id, [], "sysaudio", false);
    setConversationState(next);
  }, []);

  /** Queues messages for the conversation now shown. */
  const saveTurns = useCallback(
    (turns: Turn[]) => {
      exchanges.saveTurns(thread.current, turns).catch((saveError: unknown) => {
        if (saveError instanceof ConversationGoneError) notSaved(saveError);
        else saveFailed(saveError);
      });
    },
    [exchanges],
  );

  /** What a question is sent with: the conversation as stored now, then what is still being saved. */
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

  const processWithAI = useCallback(
    async (text: string, systemPrompt: string, history: HistoryPair[], imagesBase64: string[] = []) => {
      setIsAIProcessing(true);
      setLastAIResponse("");
      setError("");
      const outcome = await session.ask(
        // An answer cut short is kept as far as it came, in the conversation shown when it ends.
        { text, systemPrompt, history, images: imagesBase64, keepPartial: true, thread: () => thread.current },
        {
          refused: setError,
          piece: (piece) => setLastAIResponse((shown) => shown + piece),
          failed: setError,
          answered: (answer) => {
            if (!answer) return;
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
          },
          gone: notSaved,
          saveFailed,
        },
      );
      if (outcome !== "dropped") setIsAIProcessing(false);
    },
    [session, setError],
  );

  /** Transcribes one utterance and asks it, with the screenshot taken for it if any. */
  const handleSpeech = useCallback(
    async (base64: string) => {
      try {
        const audio = new Blob([base64ToBytes(base64)], { type: "audio/wav" });
        // The choice as stored now: a key typed in the dashboard a moment ago reaches this
        // page's render later.
        const { all } = latest.current.stt;
        const selected = storedSelection("STT");
        let provider: (typeof all)[number] | undefined;
        if (!shouldUseDrobelAPI()) {
          if (!selected.provider) {
            setError("No speech provider selected.");
            return;
          }
          provider = all.find((p) => p.id === selected.provider);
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
          text = await withTimeout(transcribe(audio, provider, selected), STT_TIMEOUT_MS, STT_TIMEOUT_ERROR);
        } catch (sttError) {
          console.error("STT Error:", sttError);
          setError(errorMessage(sttError, "Failed to transcribe audio"));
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
    [historyNow, processWithAI, setError, setIsPopoverOpen, systemPromptNow],
  );

  /** Asks a quick action, after the newest transcription if that is not yet in the conversation. */
  const handleQuickActionClick = useCallback(
    async (prompt: string) => {
      setError("");
      const systemPrompt = systemPromptNow();
      const { conversation: shown, lastTranscription: heard } = latest.current;
      const newest = [...shown.messages].sort((a, b) => b.timestamp - a.timestamp)[0];
      if (heard.trim() && (!newest || newest.content !== heard)) {
        const t = Date.now();
        const message: Message = { id: generateMessageId("user", t), role: "user", content: heard, timestamp: t };
        setConversationState((c) => ({
          ...c,
          messages: [message, ...c.messages],
          updatedAt: t,
          title: c.title || generateConversationTitle(heard),
        }));
        // Queued before the history is taken, so it ends the history the prompt is sent with.
        saveTurns([{ role: "user", content: heard }]);
      }
      await processWithAI(prompt, systemPrompt, await historyNow());
    },
    [historyNow, processWithAI, saveTurns, setError, systemPromptNow],
  );

  /** Stops the answer under way; nothing more of it shows or is saved. */
  const stopAnswer = useCallback(() => session.cancel(), [session]);

  /** Forgets what was heard and answered (the conversation stays). */
  const clear = useCallback(() => {
    setIsProcessing(false);
    setIsAIProcessing(false);
    setLastTranscription("");
    setLastAIResponse("");
  }, []);

  return {
    isProcessing,
    setIsProcessing,
    isAIProcessing,
    setIsAIProcessing,
    lastTranscription,
    lastAIResponse,
    conversation,
    setConversation,
    beginConversation,
    screenshot,
    setScreenshot,
    processWithAI,
    handleSpeech,
    handleQuickActionClick,
    stopAnswer,
    clear,
  };
}
