// The overlay's chat engine: the draft and its images, the streamed answer, the conversation being
// continued, screen context, superseded requests, saving each completed exchange, and the
// screenshot shortcut.
//
// Every request carries its own id and abort controller; only the newest one may touch the state,
// and every piece and every final step checks that, so a question sent while another streams
// stops the first answer at once and only the second is saved. A request also remembers the
// conversation it was asked in, the draft it sent and the attachments it took: its answer is
// shown only while that conversation is open, is saved there through the engine's exchange
// queue, and its clean-up clears only its own draft and attachments.
//
// Other windows may add to the conversation being continued: each request reads it as stored
// before it is sent, and a change announced by any window is read into the engine at once.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type Dispatch,
  type KeyboardEvent,
  type SetStateAction,
} from "react";
import { fetchAIResponse } from "@/ai/request-engine";
import { isHostedEnabled } from "@/settings/hosted";
import { useApp } from "@/settings/app-context";
import type { ScreenshotConfig } from "@/settings/stored-values";
import { invoke } from "@/shell/bridge";
import { errorMessage } from "@/shell/error-message";
import {
  registerAudioCallback,
  registerFocusCallback,
  registerScreenshotCallback,
} from "@/shell/shortcut-events";
import {
  MAX_FILES,
  generateRequestId,
  type AttachedFile,
  type Conversation,
  type Message,
} from "./records";
import { chooseProvider } from "./choose-provider";
import { readAsBase64, withImage } from "./draft-images";
import { useConversationChanges } from "./conversation-changes";
import { ChatThread, ConversationGoneError, createExchangeQueue } from "./exchange-queue";
import { overlayBasePrompt, withScreenContext } from "./overlay-prompts";
import { autoPromptOf, useAreaSelection } from "./use-area-selection";
import { useConversationSelection } from "./use-conversation-selection";
import { useReplyAreaKeys } from "./use-reply-area-keys";

export { CONVERSATION_DELETED_EVENT, CONVERSATION_SELECTED_KEY } from "./use-conversation-selection";

export const NO_PROVIDER_ERROR = "Choose an AI provider under Dev Space → AI Providers.";
export const NO_PROVIDER_SCREENSHOT_ERROR = "Please select an AI provider in settings";
export const NO_IMAGE_MODEL_ERROR =
  "Choose a model that accepts images or turn off screen context under Dashboard → Screenshot.";
export const NO_ROOM_FOR_SCREENSHOT_ERROR = "Remove one image attachment to make room for the screenshot.";
export const CAPTURE_FAILED_ERROR =
  "Couldn’t capture the screen. Try again or turn off screen context under Dashboard → Screenshot.";
export const SCREENSHOT_FAILED_ERROR = "Failed to capture screenshot. Please try again.";
export const SAVE_FAILED_ERROR = "Failed to save conversation. Please try again.";

export interface CompletionState {
  input: string;
  response: string;
  isLoading: boolean;
  error: string | null;
  attachedFiles: AttachedFile[];
  currentConversationId: string | null;
  conversationHistory: Message[];
  /** The question the shown answer belongs to. */
  question: string;
}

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

interface Request {
  id: string;
  controller: AbortController;
  /** The conversation the question was asked in. */
  thread: ChatThread;
  /** The draft text the request sent, and the ids of the attachments it took. */
  draft: string;
  attachmentIds: string[];
}

/** The newest question of a conversation, shown above its newest answer. */
function latestQuestion(messages: readonly Message[]): string {
  return [...messages].reverse().find((m) => m.role === "user")?.content ?? "";
}

export function useCompletion(onFocus?: () => void) {
  const app = useApp();
  const [state, setStateRecord] = useState<CompletionState>(INITIAL_STATE);
  const [micOpen, setMicOpen] = useState(false);
  const [enableVAD, setEnableVAD] = useState(false);
  const [messageHistoryOpen, setMessageHistoryOpen] = useState(false);
  const [filesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  const [keepEngaged, setKeepEngaged] = useState(false);

  const inputRef = useRef<HTMLInputElement | null>(null);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);
  const request = useRef<Request | null>(null);
  const thread = useRef(new ChatThread());
  const [exchanges] = useState(() => createExchangeQueue());

  // Async work reads the newest state and preferences through these.
  const latest = useRef({ state, app, keepEngaged, onFocus });
  latest.current = { state, app, keepEngaged, onFocus };

  const update = useCallback((change: Partial<CompletionState>) => setStateRecord((s) => ({ ...s, ...change })), []);
  const setInput = useCallback((input: string) => update({ input }), [update]);
  const setResponse = useCallback((response: string) => update({ response }), [update]);

  const focusInputSoon = useCallback(() => {
    setTimeout(() => inputRef.current?.focus(), 100);
  }, []);

  const beginRequest = useCallback((draft: string, attachmentIds: string[] = []): Request => {
    request.current?.controller.abort();
    const next = { id: generateRequestId(), controller: new AbortController(), thread: thread.current, draft, attachmentIds };
    request.current = next;
    return next;
  }, []);

  const isCurrent = (r: Request) => request.current?.id === r.id && !r.controller.signal.aborted;
  /** The request's conversation is the one open, so its answer may be shown. */
  const isShown = (r: Request) => isCurrent(r) && thread.current === r.thread;

  /**
   * Ends a completed request: clears its own draft and attachments (a newer draft stays) and
   * queues the exchange for the conversation in which the question was asked.
   */
  const finishExchange = useCallback(
    (r: Request, question: string, answer: string) => {
      if (thread.current === r.thread) {
        setStateRecord((s) => ({
          ...s,
          input: s.input === r.draft ? "" : s.input,
          attachedFiles: s.attachedFiles.filter((f) => !r.attachmentIds.includes(f.id)),
        }));
      }
      if (!question || !answer) {
        console.error("Cannot save conversation: missing message content");
        return;
      }
      exchanges.save(r.thread, question, answer).then(
        (id) => {
          if (thread.current === r.thread) update({ currentConversationId: id, conversationHistory: r.thread.messages });
        },
        (error: unknown) => {
          // Deleted meanwhile (the dashboard's delete has already started a new conversation).
          if (error instanceof ConversationGoneError) {
            console.warn(error.message, "- the answer is not saved");
            return;
          }
          console.error("Failed to save conversation:", error);
          if (thread.current === r.thread) update({ error: SAVE_FAILED_ERROR });
        },
      );
    },
    [exchanges, update],
  );

  /** Reads the thread's conversation as stored now; the open one's messages are shown as read. */
  const refreshThread = useCallback(
    async (t: ChatThread) => {
      const before = t.messages;
      await exchanges.refresh(t);
      if (t.messages !== before && thread.current === t) update({ conversationHistory: t.messages });
    },
    [exchanges, update],
  );

  /** What a request is sent with: its conversation as stored now, then its exchanges still being saved. */
  const historyOf = useCallback(
    async (r: Request) => {
      await refreshThread(r.thread);
      return r.thread.history();
    },
    [refreshThread],
  );

  useConversationChanges((id) => {
    if (thread.current.id === id) void refreshThread(thread.current);
  });

  /** Streams one answer into `response`; gives the whole answer, or null when superseded or failed. */
  const streamAnswer = useCallback(
    async (r: Request, options: Parameters<typeof fetchAIResponse>[0]): Promise<string | null> => {
      let answer = "";
      try {
        for await (const piece of fetchAIResponse({ ...options, signal: r.controller.signal })) {
          if (!isCurrent(r)) return null;
          answer += piece;
          // Asked in another conversation than the one now open: collected and saved, not shown.
          if (isShown(r)) setStateRecord((s) => ({ ...s, response: s.response + piece }));
        }
      } catch (error) {
        if (isShown(r)) update({ isLoading: false, error: errorMessage(error, "An error occurred", false) });
        return null;
      }
      return isCurrent(r) ? answer : null;
    },
    [update],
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
      const sentFiles = current.attachedFiles.filter((f) => f.type.startsWith("image/"));
      const r = beginRequest(question, current.attachedFiles.map((f) => f.id));
      try {
        const stored = historyOf(r);
        const images = sentFiles.map((f) => f.base64);

        const hosted = isHostedEnabled();
        if (r.controller.signal.aborted) return;
        const provider = chooseProvider(ctx, hosted, NO_PROVIDER_ERROR);
        if (typeof provider === "string") {
          update({ error: provider });
          return;
        }
        const loading = { isLoading: true, error: null, response: "", question };
        // Capturing the screen takes a while, so the view says so at once; otherwise it changes once
        // the question has left (re-rendering a long previous answer would hold the question back).
        if (withScreen) update(loading);

        let systemPrompt = overlayBasePrompt(ctx.systemPrompt);
        if (withScreen) {
          const takesImages = hosted ? ctx.supportsImages : Boolean(provider?.curl.includes("{{IMAGE}}"));
          if (!takesImages) throw new Error(NO_IMAGE_MODEL_ERROR);
          if (images.length >= MAX_FILES) throw new Error(NO_ROOM_FOR_SCREENSHOT_ERROR);
          // The screen-recording permission exists only on macOS; X11 has none to ask for.
          const capture = await invoke<string>("capture_to_base64").catch(() => "");
          if (!isCurrent(r)) return;
          if (!capture) throw new Error(CAPTURE_FAILED_ERROR);
          images.push(capture);
          systemPrompt = withScreenContext(systemPrompt);
        }
        const history = await stored;
        if (!isCurrent(r)) return;

        const answering = streamAnswer(r, {
          provider,
          selectedProvider: ctx.selectedAIProvider,
          systemPrompt,
          history,
          userMessage: question,
          imagesBase64: images,
        });
        if (!withScreen) update(loading);
        const answer = await answering;
        if (answer === null) return;
        if (isShown(r)) {
          update({ isLoading: false });
          focusInputSoon();
        }
        if (answer) finishExchange(r, question, answer);
      } catch (error) {
        if (isShown(r)) update({ error: errorMessage(error, "An error occurred", false), isLoading: false });
      }
    },
    [beginRequest, finishExchange, focusInputSoon, streamAnswer, update],
  );

  const cancel = useCallback(() => {
    request.current?.controller.abort();
    request.current = null;
    update({ isLoading: false });
  }, [update]);

  const reset = useCallback(() => {
    if (latest.current.keepEngaged) return;
    cancel();
    update({ input: "", response: "", question: "", error: null, attachedFiles: [] });
  }, [cancel, update]);

  // Shows the loaded conversation's last answer, so opening it from the dashboard shows the
  // exchange instead of an empty bar.
  const loadConversation = useCallback(
    (conversation: Conversation) => {
      const lastAnswer = [...conversation.messages].reverse().find((m) => m.role === "assistant");
      thread.current = new ChatThread(conversation.id, conversation.messages);
      update({
        currentConversationId: conversation.id,
        conversationHistory: conversation.messages,
        input: "",
        response: lastAnswer?.content ?? "",
        question: latestQuestion(conversation.messages),
        error: null,
        isLoading: false,
      });
    },
    [update],
  );

  const startNewConversation = useCallback(() => {
    thread.current = new ChatThread();
    update({ ...INITIAL_STATE });
  }, [update]);

  const removeFile = useCallback(
    (id: string) => setStateRecord((s) => ({ ...s, attachedFiles: s.attachedFiles.filter((f) => f.id !== id) })),
    [],
  );

  const onRemoveAllFiles = useCallback(() => {
    update({ attachedFiles: [] });
    setIsFilesPopoverOpen(false);
  }, [update]);

  /** Adds an image to the draft unless it holds the most already (the room is checked when it lands). */
  const attach = useCallback((base64: string, name: string, type: string, size: number) => {
    setStateRecord((s) => withImage(s, base64, name, type, size));
  }, []);

  const handleKeyPress = useCallback(
    (event: KeyboardEvent<HTMLInputElement>) => {
      if (event.key !== "Enter" || event.shiftKey || event.metaKey || event.ctrlKey || event.nativeEvent.isComposing) return;
      event.preventDefault();
      const { state: current } = latest.current;
      if (!current.isLoading && current.input.trim()) void submit();
    },
    [submit],
  );

  const handlePaste = useCallback(
    (event: ClipboardEvent<HTMLInputElement>) => {
      const items = [...event.clipboardData.items];
      if (!items.some((item) => item.type.startsWith("image/"))) return;
      event.preventDefault();
      const room = MAX_FILES - latest.current.state.attachedFiles.length;
      const files = items
        .filter((item) => item.type.startsWith("image/"))
        .map((item) => item.getAsFile())
        .filter((file): file is File => file !== null)
        .slice(0, Math.max(0, room));
      void Promise.all(
        files.map(async (file) => {
          try {
            attach(await readAsBase64(file), file.name, file.type, file.size);
          } catch (error) {
            console.error("Failed to process file:", error);
          }
        }),
      );
    },
    [attach],
  );

  // A captured image: asked about at once with the automatic prompt, else attached to the draft.
  const handOnCapture = useCallback(
    async (image: string, prompt: string | undefined) => {
      try {
        const { state: current, app: ctx } = latest.current;
        if (current.attachedFiles.length >= MAX_FILES) {
          update({ error: `You can only upload ${MAX_FILES} files` });
          return;
        }
        if (!prompt) {
          const now = Date.now();
          attach(image, `screenshot_${now}.png`, "image/png", image.length);
          return;
        }
        const r = beginRequest(prompt);
        const stored = historyOf(r);
        const hosted = isHostedEnabled();
        const provider = chooseProvider(ctx, hosted, NO_PROVIDER_SCREENSHOT_ERROR);
        if (typeof provider === "string") {
          update({ error: provider });
          return;
        }
        const history = await stored;
        if (!isCurrent(r)) return;
        // The question leaves first, then the view changes.
        const answering = streamAnswer(r, {
          provider,
          selectedProvider: ctx.selectedAIProvider,
          systemPrompt: overlayBasePrompt(ctx.systemPrompt),
          history,
          userMessage: prompt,
          imagesBase64: [image],
        });
        update({ input: prompt, isLoading: true, error: null, response: "", question: prompt });
        const answer = await answering;
        if (answer === null) return;
        if (isShown(r)) {
          update({ isLoading: false });
          focusInputSoon();
        }
        if (answer) finishExchange(r, prompt, answer);
      } catch (error) {
        console.error("Failed to process screenshot:", error);
        update({ error: errorMessage(error, "An error occurred processing screenshot", false), isLoading: false });
      }
    },
    [attach, beginRequest, finishExchange, focusInputSoon, streamAnswer, update],
  );

  const latestScreenshotConfig = useRef<ScreenshotConfig>(app.screenshotConfiguration);
  latestScreenshotConfig.current = app.screenshotConfiguration;

  const area = useAreaSelection((image) => handOnCapture(image, autoPromptOf(latestScreenshotConfig.current)));

  const runScreenshotFlow = useCallback(async () => {
    if (area.busy()) return;
    const config = latestScreenshotConfig.current;
    area.begin();
    try {
      if (config.enabled) {
        const image = await invoke<string>("capture_to_base64");
        await handOnCapture(image, autoPromptOf(config));
        area.end();
      } else {
        await area.select();
      }
    } catch (error) {
      update({ error: errorMessage(error, SCREENSHOT_FAILED_ERROR, false) });
      area.end();
    }
  }, [area, handOnCapture, update]);

  useEffect(() => {
    registerAudioCallback(() => {
      setEnableVAD((on) => !on);
      setMicOpen((open) => !open);
    });
    registerFocusCallback(() => {
      latest.current.onFocus?.();
      inputRef.current?.focus();
    });
    registerScreenshotCallback(runScreenshotFlow);
  }, [runScreenshotFlow]);

  const currentConversationId = useCallback(() => latest.current.state.currentConversationId, []);
  useConversationSelection(loadConversation, startNewConversation, currentConversationId);

  const isPopoverOpen = state.isLoading || state.response !== "" || state.error !== null || keepEngaged;

  useReplyAreaKeys({ isPopoverOpen, keepEngaged, response: state.response, scrollAreaRef, setKeepEngaged, focusInputSoon });

  useEffect(
    () => () => {
      request.current?.controller.abort();
      request.current = null;
    },
    [],
  );

  const setState: Dispatch<SetStateAction<CompletionState>> = setStateRecord;

  return {
    ...state,
    setInput,
    setResponse,
    removeFile,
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
    handleKeyPress,
    handlePaste,
    isPopoverOpen,
    scrollAreaRef,
    inputRef,
    isFilesPopoverOpen: filesPopoverOpen && state.attachedFiles.length > 0,
    setIsFilesPopoverOpen,
    onRemoveAllFiles,
    keepEngaged,
    setKeepEngaged,
  };
}

export type CompletionResult = ReturnType<typeof useCompletion>;
