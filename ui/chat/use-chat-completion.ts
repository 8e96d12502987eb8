// The conversation page's chat engine: it continues one stored conversation. The question shows
// in the conversation at once, the answer streams into it as a message, and the exchange is
// saved into the conversation in which it was asked, by adding its two messages; the page then
// shows the conversation as stored.
//
// The answer session lets only the newest question touch the page. The page remounts the engine
// for every conversation id, so an answer never lands in a conversation other than its own.
//
// Other windows (the bar, the system-audio assistant) may add to the same conversation: each
// request reads it as stored before it is sent, and while no question is under way the page
// shows the conversation again as stored whenever any window announces a change to it.
import { useCallback, useEffect, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from "react";
import { getResponseSettings } from "@/ai/response-settings";
import { useApp } from "@/settings/app-context";
import { errorMessage } from "@/shell/error-message";
import { stampExchange, type AttachedFile, type Conversation } from "./records";
import { getConversationById } from "./storage";
import { useConversationChanges } from "./conversation-changes";
import { ChatThread, createExchangeQueue } from "./exchange-queue";
import { useAnswerSession } from "./use-answer-session";
import { useDraft } from "./use-draft";
import { useScreenshotFlow } from "./use-screenshot-flow";
import type { MessageListEnd } from "./conversation/message-list";
import { CHAT_TEXTS, SAVE_FAILED_ERROR, SCREENSHOT_FAILED_ERROR } from "./use-completion";

export interface ChatCompletionState {
  input: string;
  isLoading: boolean;
  error: string | null;
  attachedFiles: AttachedFile[];
}

const INITIAL: ChatCompletionState = { input: "", isLoading: false, error: null, attachedFiles: [] };

const isSendKey = (event: KeyboardEvent<HTMLTextAreaElement>) => event.key === "Enter" && !event.shiftKey;

export function useChatCompletion(conversationId: string, conversation: Conversation | null, setConversation: Dispatch<SetStateAction<Conversation | null>>) {
  const app = useApp();
  const [state, setStateRecord] = useState<ChatCompletionState>(INITIAL);
  const [isRecording, setIsRecording] = useState(false);
  const [micOpen, setMicOpen] = useState(false);

  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const messagesEndRef = useRef<MessageListEnd | null>(null);
  // The conversation as it was before the question under way: a newer question replaces that
  // question and its partial answer instead of following them.
  const requestBase = useRef<Conversation | null>(null);
  // The page's conversation as the saves see it. Only a conversation never seen stored may be
  // created by a save; one deleted meanwhile stays deleted.
  const thread = useRef(new ChatThread(conversationId, [], "chat", false));
  const [exchanges] = useState(() => createExchangeQueue());
  const session = useAnswerSession(CHAT_TEXTS, exchanges);
  // The conversations this engine shows while a question is under way are its own; any other
  // one the page hands in was read from the database.
  const ownViews = useRef(new WeakSet<Conversation>());
  useEffect(() => {
    if (conversation === null || ownViews.current.has(conversation)) return;
    thread.current.stored = true;
    if (thread.current.pending.length === 0) thread.current.messages = conversation.messages;
  }, [conversation]);
  const show = useCallback(
    (view: Conversation) => {
      ownViews.current.add(view);
      setConversation(view);
    },
    [setConversation],
  );

  const latest = useRef({ state, app, conversation, conversationId });
  latest.current = { state, app, conversation, conversationId };

  const update = useCallback((change: Partial<ChatCompletionState>) => setStateRecord((s) => ({ ...s, ...change })), []);

  const showEnd = useCallback(() => {
    if (getResponseSettings().autoScroll) messagesEndRef.current?.show();
  }, []);
  const followEnd = useCallback(() => {
    if (getResponseSettings().autoScroll) messagesEndRef.current?.follow();
  }, []);

  /** After a save: the conversation as stored, unless a newer question shows its own messages. */
  const showSaved = useCallback(
    async (id: string) => {
      try {
        const stored = await getConversationById(id);
        if (stored && !session.busy) setConversation(stored);
      } catch (error) {
        console.error("Failed to save conversation:", error);
        update({ error: SAVE_FAILED_ERROR });
      }
    },
    [session, setConversation, update],
  );

  // Changed elsewhere: shown as stored, unless a question is under way (its own view shows
  // until its answer is saved, and the conversation is read again then).
  useConversationChanges((changed) => {
    if (changed !== latest.current.conversationId || session.busy) return;
    void exchanges.refresh(thread.current).then((stored) => {
      if (stored && !session.busy) setConversation(stored);
    });
  });

  const submit = useCallback(
    async (text?: string) => {
      const { state: current, app: ctx, conversationId: id } = latest.current;
      const shown = session.busy ? requestBase.current : latest.current.conversation;
      const question = typeof text === "string" ? text : current.input;
      if (!question.trim()) return;
      if (typeof text === "string") update({ input: text });
      // The conversation as stored now (and the exchanges of this page still being saved).
      const history = exchanges.refresh(thread.current).then(() => thread.current.history());
      const [questionMessage, emptyAnswer] = stampExchange(question, "", Date.now());
      const base: Conversation = shown ?? { id, title: "", createdAt: 0, updatedAt: 0, messages: [] };
      const withQuestion = { ...base, messages: [...base.messages, questionMessage] };
      requestBase.current = shown;
      await session.ask(
        {
          text: question,
          systemPrompt: ctx.systemPrompt || undefined,
          images: current.attachedFiles.filter((f) => f.type.startsWith("image/")).map((f) => f.base64),
          history,
          thread: () => thread.current,
        },
        {
          refused: (error) => update({ error }),
          // The view's changes render after this task, in which the question has left:
          // re-rendering a long conversation never holds the question back.
          sent: () => {
            show(withQuestion);
            update({ input: "", isLoading: true, error: null, attachedFiles: [] });
            setTimeout(showEnd, 100);
          },
          piece: (_, answer) => {
            show({ ...withQuestion, messages: [...withQuestion.messages, { ...emptyAnswer, content: answer }] });
            followEnd();
          },
          failed: (error) => update({ isLoading: false, error }),
          answered: () => {
            update({ isLoading: false });
            setTimeout(() => inputRef.current?.focus(), 100);
          },
          saved: (savedId) => void showSaved(savedId),
          gone: (error) => console.warn(`${error.message}; the answer is not saved`),
          saveFailed: (error) => {
            console.error("Failed to save conversation:", error);
            update({ error: SAVE_FAILED_ERROR });
          },
        },
      );
    },
    [exchanges, followEnd, session, show, showEnd, showSaved, update],
  );

  const cancel = useCallback(() => {
    session.cancel();
    update({ isLoading: false });
  }, [session, update]);

  const draft = useDraft(state, setStateRecord, () => void submit(), isSendKey);
  const { roomForScreenshot, attachScreenshot } = draft;

  const handleScreenshotSubmit = useCallback(
    async (image: string, prompt?: string) => {
      try {
        if (!roomForScreenshot()) return;
        attachScreenshot(image);
        if (prompt) {
          update({ input: prompt });
          setTimeout(() => void submit(prompt), 100);
        }
      } catch (error) {
        console.error("Failed to process screenshot:", error);
        update({ error: errorMessage(error, "An error occurred processing screenshot", false), isLoading: false });
      }
    },
    [attachScreenshot, roomForScreenshot, submit, update],
  );

  const screenshot = useScreenshotFlow({
    hand: handleScreenshotSubmit,
    failed: (error) => {
      console.error("Failed to capture screenshot:", error);
      update({ error: SCREENSHOT_FAILED_ERROR });
    },
    oneAtATime: false,
  });

  const setState: Dispatch<SetStateAction<ChatCompletionState>> = setStateRecord;

  return {
    ...state,
    setInput: draft.setInput,
    addFile: draft.addFile,
    removeFile: draft.removeFile,
    clearFiles: draft.clearFiles,
    submit,
    cancel,
    setState,
    isRecording,
    setIsRecording,
    micOpen,
    setMicOpen,
    screenshotConfiguration: app.screenshotConfiguration,
    setScreenshotConfiguration: app.setScreenshotConfiguration,
    handleScreenshotSubmit,
    handleFileSelect: draft.handleFileSelect,
    handleKeyPress: draft.handleKeyPress,
    handlePaste: draft.handlePaste,
    isFilesPopoverOpen: draft.isFilesPopoverOpen,
    setIsFilesPopoverOpen: draft.setIsFilesPopoverOpen,
    onRemoveAllFiles: draft.onRemoveAllFiles,
    inputRef,
    captureScreenshot: screenshot.run,
    isScreenshotLoading: screenshot.loading,
    messagesEndRef,
    selectedSttProvider: app.selectedSttProvider,
    allSttProviders: app.allSttProviders,
    selectedAudioDevices: app.selectedAudioDevices,
  };
}

export type ChatCompletionResult = ReturnType<typeof useChatCompletion>;
