// The overlay's chat engine: the draft and its images, the streamed answer, the conversation being
// continued, screen context, and the screenshot shortcut.
//
// The answer session lets only the newest question touch the state, so a question sent while
// another streams stops the first answer at once and only the second is saved. A question also
// remembers the conversation it was asked in, the draft it sent and the attachments it took: its
// answer is shown only while that conversation is open, is saved there, and its clean-up clears
// only its own draft and attachments.
//
// Other windows may add to the conversation being continued: each question reads it as stored
// before it is sent, and a change announced by any window is read into the engine at once.
import { useCallback, useEffect, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from "react";
import { useApp } from "@/settings/app-context";
import { invoke } from "@/shell/bridge";
import { errorMessage } from "@/shell/error-message";
import { registerAudioCallback, registerFocusCallback, registerScreenshotCallback } from "@/shell/shortcut-events";
import type { CompletionState } from "./completion-state";
import { MAX_FILES } from "./records";
import type { AnswerEvents, AnswerTexts } from "./answer-session";
import { createExchangeQueue, type ChatThread } from "./exchange-queue";
import { overlayBasePrompt, withScreenContext } from "./overlay-prompts";
import { useAnswerSession } from "./use-answer-session";
import { useDraft } from "./use-draft";
import { useOpenConversation } from "./use-open-conversation";
import { useReplyAreaKeys } from "./use-reply-area-keys";
import { useScreenshotFlow } from "./use-screenshot-flow";

export { CONVERSATION_DELETED_EVENT, CONVERSATION_SELECTED_KEY } from "./use-conversation-selection";

export const NO_PROVIDER_ERROR = "Choose an AI provider under Dev Space → AI Providers.";
export const NO_PROVIDER_SCREENSHOT_ERROR = "Please select an AI provider in settings";
export const NO_IMAGE_MODEL_ERROR = "Choose a model that accepts images or turn off screen context under Dashboard → Screenshot.";
export const NO_ROOM_FOR_SCREENSHOT_ERROR = "Remove one image attachment to make room for the screenshot.";
export const CAPTURE_FAILED_ERROR = "Couldn’t capture the screen. Try again or turn off screen context under Dashboard → Screenshot.";
export const SCREENSHOT_FAILED_ERROR = "Failed to capture screenshot. Please try again.";
export const SAVE_FAILED_ERROR = "Failed to save conversation. Please try again.";

/** How both chat engines word a question that fails. */
export const CHAT_TEXTS: AnswerTexts = {
  noProvider: NO_PROVIDER_ERROR,
  unknownProvider: "Invalid provider selected",
  failed: "An error occurred",
  textRejections: false,
};

export const INITIAL_STATE: CompletionState = {
  input: "",
  response: "",
  isLoading: false,
  error: null,
  attachedFiles: [],
  currentConversationId: null,
  conversationHistory: [],
  question: "",
};

const isSendKey = (event: KeyboardEvent<HTMLInputElement>) =>
  event.key === "Enter" && !event.shiftKey && !event.metaKey && !event.ctrlKey && !event.nativeEvent.isComposing;

export function useCompletion(onFocus?: () => void) {
  const app = useApp();
  const [state, setStateRecord] = useState<CompletionState>(INITIAL_STATE);
  const [micOpen, setMicOpen] = useState(false);
  const [enableVAD, setEnableVAD] = useState(false);
  const [messageHistoryOpen, setMessageHistoryOpen] = useState(false);
  const [keepEngaged, setKeepEngaged] = useState(false);

  const inputRef = useRef<HTMLInputElement | null>(null);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);
  const [exchanges] = useState(() => createExchangeQueue());
  const session = useAnswerSession(CHAT_TEXTS, exchanges);

  // Async work reads the newest state and preferences through these.
  const latest = useRef({ state, app, keepEngaged, onFocus });
  latest.current = { state, app, keepEngaged, onFocus };

  const update = useCallback((change: Partial<CompletionState>) => setStateRecord((s) => ({ ...s, ...change })), []);
  const setResponse = useCallback((response: string) => update({ response }), [update]);

  const focusInputSoon = useCallback(() => {
    setTimeout(() => inputRef.current?.focus(), 100);
  }, []);

  const currentConversationId = useCallback(() => latest.current.state.currentConversationId, []);
  const clear = useCallback(() => update({ ...INITIAL_STATE }), [update]);
  const { thread, historyOf, loadConversation, startNewConversation } = useOpenConversation({
    exchanges,
    update,
    clear,
    currentConversationId,
  });

  /**
   * What the bar does with a question asked in `asked` with the draft `sent` and the attachments
   * `taken`: its answer shows while that conversation is open, and once complete it clears its
   * own draft and attachments (a newer draft stays) and is saved there.
   */
  const eventsOf = useCallback(
    (asked: ChatThread, sent: string, taken: string[], onSent?: Partial<CompletionState>): AnswerEvents => {
      const open = () => thread.current === asked;
      return {
        refused: (error) => update({ error }),
        sent: () => onSent && update(onSent),
        // Asked in another conversation than the one now open: collected and saved, not shown.
        piece: (piece) => open() && setStateRecord((s) => ({ ...s, response: s.response + piece })),
        failed: (error) => open() && update({ isLoading: false, error }),
        answered: (answer) => {
          if (open()) {
            update({ isLoading: false });
            focusInputSoon();
          }
          if (!answer || !open()) return;
          setStateRecord((s) => ({
            ...s,
            input: s.input === sent ? "" : s.input,
            attachedFiles: s.attachedFiles.filter((f) => !taken.includes(f.id)),
          }));
        },
        saved: (id) => open() && update({ currentConversationId: id, conversationHistory: asked.messages }),
        // Deleted meanwhile (the dashboard's delete has already started a new conversation).
        gone: (error) => console.warn(error.message, "- the answer is not saved"),
        saveFailed: (error) => {
          console.error("Failed to save conversation:", error);
          if (open()) update({ error: SAVE_FAILED_ERROR });
        },
      };
    },
    [focusInputSoon, update],
  );

  const submit = useCallback(
    async (text?: string) => {
      const { state: current, app: ctx } = latest.current;
      const given = typeof text === "string";
      const question = given ? text : current.input;
      if (!question.trim()) return;
      if (given) update({ input: text });
      // A transcript from the microphone is sent without the screen.
      const withScreen = !given && ctx.screenContextOnSend;
      const images = current.attachedFiles.filter((f) => f.type.startsWith("image/")).map((f) => f.base64);
      const asked = thread.current;
      const loading = { isLoading: true, error: null, response: "", question };
      const systemPrompt = overlayBasePrompt(ctx.systemPrompt);
      // Capturing the screen takes a while, so the view says so at once; otherwise it changes once
      // the question has left (re-rendering a long previous answer would hold the question back).
      const withScreenCapture = async (provider: { curl: string } | undefined) => {
        update(loading);
        const takesImages = provider ? provider.curl.includes("{{IMAGE}}") : ctx.supportsImages;
        if (!takesImages) throw new Error(NO_IMAGE_MODEL_ERROR);
        if (images.length >= MAX_FILES) throw new Error(NO_ROOM_FOR_SCREENSHOT_ERROR);
        // The screen-recording permission exists only on macOS; X11 has none to ask for.
        const capture = await invoke<string>("capture_to_base64").catch(() => "");
        if (!capture) throw new Error(CAPTURE_FAILED_ERROR);
        return { images: [...images, capture], systemPrompt: withScreenContext(systemPrompt) };
      };
      const taken = current.attachedFiles.map((f) => f.id);
      await session.ask(
        {
          text: question,
          systemPrompt,
          images,
          history: historyOf(asked),
          prepare: withScreen ? withScreenCapture : undefined,
          thread: () => asked,
        },
        eventsOf(asked, question, taken, withScreen ? undefined : loading),
      );
    },
    [eventsOf, historyOf, session, update],
  );

  const cancel = useCallback(() => {
    session.cancel();
    update({ isLoading: false });
  }, [session, update]);

  const reset = useCallback(() => {
    if (latest.current.keepEngaged) return;
    cancel();
    update({ input: "", response: "", question: "", error: null, attachedFiles: [] });
  }, [cancel, update]);

  const draft = useDraft(state, setStateRecord, () => void submit(), isSendKey);
  const { roomForScreenshot, attachScreenshot } = draft;

  // A captured image: asked about at once with the automatic prompt, else attached to the draft.
  const handOnCapture = useCallback(
    async (image: string, prompt: string | undefined) => {
      try {
        if (!roomForScreenshot()) return;
        if (!prompt) {
          attachScreenshot(image);
          return;
        }
        const { app: ctx } = latest.current;
        const asked = thread.current;
        // The question leaves first, then the view changes.
        await session.ask(
          {
            text: prompt,
            systemPrompt: overlayBasePrompt(ctx.systemPrompt),
            images: [image],
            history: historyOf(asked),
            thread: () => asked,
            texts: { noProvider: NO_PROVIDER_SCREENSHOT_ERROR },
          },
          eventsOf(asked, prompt, [], { input: prompt, isLoading: true, error: null, response: "", question: prompt }),
        );
      } catch (error) {
        console.error("Failed to process screenshot:", error);
        update({ error: errorMessage(error, "An error occurred processing screenshot", false), isLoading: false });
      }
    },
    [attachScreenshot, eventsOf, historyOf, roomForScreenshot, session, update],
  );

  const screenshot = useScreenshotFlow({
    hand: handOnCapture,
    failed: (error) => update({ error: errorMessage(error, SCREENSHOT_FAILED_ERROR, false) }),
    oneAtATime: true,
  });

  useEffect(() => {
    registerAudioCallback(() => {
      setEnableVAD((on) => !on);
      setMicOpen((open) => !open);
    });
    registerFocusCallback(({ shownAgain }) => {
      // The bar shown again keeps what the user had closed closed: only the focus shortcut opens.
      if (!shownAgain) latest.current.onFocus?.();
      inputRef.current?.focus();
    });
    registerScreenshotCallback(screenshot.run);
  }, [screenshot.run]);

  const isPopoverOpen = state.isLoading || state.response !== "" || state.error !== null || keepEngaged;

  useReplyAreaKeys({ isPopoverOpen, keepEngaged, response: state.response, scrollAreaRef, setKeepEngaged, focusInputSoon });

  const setState: Dispatch<SetStateAction<CompletionState>> = setStateRecord;

  return {
    ...state,
    setInput: draft.setInput,
    setResponse,
    removeFile: draft.removeFile,
    submit,
    cancel,
    reset,
    setState,
    enableVAD,
    setEnableVAD,
    micOpen,
    setMicOpen,
    loadConversation,
    startNewConversation,
    messageHistoryOpen,
    setMessageHistoryOpen,
    handleKeyPress: draft.handleKeyPress,
    handlePaste: draft.handlePaste,
    isPopoverOpen,
    scrollAreaRef,
    inputRef,
    isFilesPopoverOpen: draft.isFilesPopoverOpen,
    setIsFilesPopoverOpen: draft.setIsFilesPopoverOpen,
    onRemoveAllFiles: draft.onRemoveAllFiles,
    keepEngaged,
    setKeepEngaged,
  };
}

export type CompletionResult = ReturnType<typeof useCompletion>;
