// The conversation page's chat engine: it continues one stored conversation. The question shows
// in the conversation at once, the answer streams into it as a message, and the exchange is
// saved into the conversation in which it was asked, by adding its two messages; the page then
// shows the conversation as stored.
//
// Every request carries its own id and abort controller; only the newest one may touch the page,
// and each piece and the final step check that. The page remounts the engine for every
// conversation id, so an answer never lands in a conversation other than its own.
//
// Other windows (the bar, the system-audio assistant) may add to the same conversation: each
// request reads it as stored before it is sent, and while no question is under way the page
// shows the conversation again as stored whenever any window announces a change to it.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type Dispatch,
  type KeyboardEvent,
  type SetStateAction,
} from "react";
import { fetchAIResponse } from "@/ai/request-engine";
import { isHostedEnabled } from "@/settings/hosted";
import { getResponseSettings } from "@/ai/response-settings";
import { useApp } from "@/settings/app-context";
import type { ScreenshotConfig } from "@/settings/stored-values";
import { invoke } from "@/shell/bridge";
import { errorMessage } from "@/shell/error-message";
import {
  MAX_FILES,
  generateRequestId,
  stampExchange,
  type AttachedFile,
  type Conversation,
} from "./records";
import { getConversationById } from "./storage";
import { useConversationChanges } from "./conversation-changes";
import { ChatThread, ConversationGoneError, createExchangeQueue } from "./exchange-queue";
import { chooseProvider } from "./choose-provider";
import { readAsBase64, withImage } from "./draft-images";
import { autoPromptOf, useAreaSelection } from "./use-area-selection";
import type { MessageListEnd } from "./conversation/message-list";
import { NO_PROVIDER_ERROR, SAVE_FAILED_ERROR, SCREENSHOT_FAILED_ERROR } from "./use-completion";

export interface ChatCompletionState {
  input: string;
  isLoading: boolean;
  error: string | null;
  attachedFiles: AttachedFile[];
}

const INITIAL: ChatCompletionState = { input: "", isLoading: false, error: null, attachedFiles: [] };

interface Request {
  id: string;
  controller: AbortController;
}

export function useChatCompletion(
  conversationId: string,
  conversation: Conversation | null,
  setConversation: Dispatch<SetStateAction<Conversation | null>>,
) {
  const app = useApp();
  const [state, setStateRecord] = useState<ChatCompletionState>(INITIAL);
  const [isRecording, setIsRecording] = useState(false);
  const [micOpen, setMicOpen] = useState(false);
  const [filesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  const [isScreenshotLoading, setIsScreenshotLoading] = useState(false);

  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const messagesEndRef = useRef<MessageListEnd | null>(null);
  const request = useRef<Request | null>(null);
  // The conversation as it was before the question under way: a newer question replaces that
  // question and its partial answer instead of following them.
  const requestBase = useRef<Conversation | null>(null);
  // The page's conversation as the saves see it. Only a conversation never seen stored may be
  // created by a save; one deleted meanwhile stays deleted.
  const thread = useRef(new ChatThread(conversationId, [], "chat", false));
  const [exchanges] = useState(() => createExchangeQueue());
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
  const setInput = useCallback((input: string) => update({ input }), [update]);

  const showEnd = useCallback(() => {
    if (getResponseSettings().autoScroll) messagesEndRef.current?.show();
  }, []);
  const followEnd = useCallback(() => {
    if (getResponseSettings().autoScroll) messagesEndRef.current?.follow();
  }, []);

  const isCurrent = (r: Request) => request.current?.id === r.id && !r.controller.signal.aborted;

  /** Queues the exchange for the conversation, then shows the conversation as stored when idle. */
  const saveExchange = useCallback(
    async (question: string, answer: string) => {
      let id: string;
      try {
        id = await exchanges.save(thread.current, question, answer);
      } catch (error) {
        if (error instanceof ConversationGoneError) {
          console.warn(`${error.message}; the answer is not saved`);
          return;
        }
        throw error;
      }
      const stored = await getConversationById(id);
      // A newer question shows its own messages until its answer is saved.
      if (stored && request.current === null) setConversation(stored);
    },
    [exchanges, setConversation],
  );

  // Changed elsewhere: shown as stored, unless a question is under way (its own view shows
  // until its answer is saved, and the conversation is read again then).
  useConversationChanges((changed) => {
    if (changed !== latest.current.conversationId || request.current !== null) return;
    void exchanges.refresh(thread.current).then((stored) => {
      if (stored && request.current === null) setConversation(stored);
    });
  });

  const submit = useCallback(
    async (text?: string) => {
      const { state: current, app: ctx, conversationId: id } = latest.current;
      const shown = request.current ? requestBase.current : latest.current.conversation;
      const question = typeof text === "string" ? text : current.input;
      if (!question.trim()) return;
      if (typeof text === "string") update({ input: text });
      request.current?.controller.abort();
      const r: Request = { id: generateRequestId(), controller: new AbortController() };
      request.current = r;
      try {
        // The conversation as stored now (and the exchanges of this page still being saved).
        const stored = exchanges.refresh(thread.current).then(() => thread.current.history());
        const images = current.attachedFiles.filter((f) => f.type.startsWith("image/")).map((f) => f.base64);
        const hosted = isHostedEnabled();
        const provider = chooseProvider(ctx, hosted, NO_PROVIDER_ERROR);
        if (typeof provider === "string") {
          update({ error: provider });
          if (request.current === r) request.current = null;
          return;
        }

        const t = Date.now();
        const [questionMessage, emptyAnswer] = stampExchange(question, "", t);
        const base: Conversation = shown ?? { id, title: "", createdAt: 0, updatedAt: 0, messages: [] };
        requestBase.current = shown;
        const withQuestion = { ...base, messages: [...base.messages, questionMessage] };
        const history = await stored;
        if (!isCurrent(r)) return;

        // The view's changes render after this task, and the loop below sends the question in it:
        // re-rendering a long conversation never holds the question back.
        show(withQuestion);
        update({ input: "", isLoading: true, error: null, attachedFiles: [] });
        setTimeout(showEnd, 100);

        let answer = "";
        try {
          for await (const piece of fetchAIResponse({
            provider,
            selectedProvider: ctx.selectedAIProvider,
            systemPrompt: ctx.systemPrompt || undefined,
            history,
            userMessage: question,
            imagesBase64: images,
            signal: r.controller.signal,
          })) {
            if (!isCurrent(r)) return;
            answer += piece;
            show({ ...withQuestion, messages: [...withQuestion.messages, { ...emptyAnswer, content: answer }] });
            followEnd();
          }
        } catch (error) {
          if (isCurrent(r)) {
            request.current = null;
            update({ isLoading: false, error: errorMessage(error, "An error occurred", false) });
          }
          return;
        }
        if (!isCurrent(r)) return;
        request.current = null;
        update({ isLoading: false });
        setTimeout(() => inputRef.current?.focus(), 100);
        if (!answer) return;
        try {
          await saveExchange(question, answer);
        } catch (error) {
          console.error("Failed to save conversation:", error);
          update({ error: SAVE_FAILED_ERROR });
        }
      } catch (error) {
        if (isCurrent(r)) {
          request.current = null;
          update({ error: errorMessage(error, "An error occurred", false), isLoading: false });
        }
      }
    },
    [exchanges, saveExchange, followEnd, show, showEnd, update],
  );

  const cancel = useCallback(() => {
    request.current?.controller.abort();
    request.current = null;
    update({ isLoading: false });
  }, [update]);

  /** Appends an image when there is room left at the moment it arrives. */
  const attach = useCallback((base64: string, name: string, type: string, size: number) => {
    setStateRecord((s) => withImage(s, base64, name, type, size));
  }, []);

  const addFile = useCallback(
    async (file: File) => {
      try {
        attach(await readAsBase64(file), file.name, file.type, file.size);
      } catch (error) {
        console.error("Failed to process file:", error);
      }
    },
    [attach],
  );

  const addImages = useCallback(
    (files: File[]) => {
      const room = MAX_FILES - latest.current.state.attachedFiles.length;
      files
        .filter((f) => f.type.startsWith("image/"))
        .slice(0, Math.max(0, room))
        .forEach((f) => void addFile(f));
    },
    [addFile],
  );

  const handleFileSelect = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      addImages([...(event.target.files ?? [])]);
      event.target.value = "";
    },
    [addImages],
  );

  const handlePaste = useCallback(
    (event: ClipboardEvent<HTMLTextAreaElement>) => {
      const items = [...event.clipboardData.items].filter((item) => item.type.startsWith("image/"));
      if (items.length === 0) return;
      event.preventDefault();
      addImages(items.map((item) => item.getAsFile()).filter((f): f is File => f !== null));
    },
    [addImages],
  );

  const removeFile = useCallback(
    (fileId: string) => setStateRecord((s) => ({ ...s, attachedFiles: s.attachedFiles.filter((f) => f.id !== fileId) })),
    [],
  );
  const clearFiles = useCallback(() => update({ attachedFiles: [] }), [update]);
  const onRemoveAllFiles = useCallback(() => {
    update({ attachedFiles: [] });
    setIsFilesPopoverOpen(false);
  }, [update]);

  const handleKeyPress = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>) => {
      if (event.key !== "Enter" || event.shiftKey) return;
      event.preventDefault();
      const { state: current } = latest.current;
      if (!current.isLoading && current.input.trim()) void submit();
    },
    [submit],
  );

  const handleScreenshotSubmit = useCallback(
    async (image: string, prompt?: string) => {
      try {
        if (latest.current.state.attachedFiles.length >= MAX_FILES) {
          update({ error: `You can only upload ${MAX_FILES} files` });
          return;
        }
        const now = Date.now();
        attach(image, `screenshot_${now}.png`, "image/png", image.length);
        if (prompt) {
          update({ input: prompt });
          setTimeout(() => void submit(prompt), 100);
        }
      } catch (error) {
        console.error("Failed to process screenshot:", error);
        update({ error: errorMessage(error, "An error occurred processing screenshot", false), isLoading: false });
      }
    },
    [attach, submit, update],
  );

  const latestScreenshotConfig = useRef<ScreenshotConfig>(app.screenshotConfiguration);
  latestScreenshotConfig.current = app.screenshotConfiguration;
  const area = useAreaSelection(
    (image) => handleScreenshotSubmit(image, autoPromptOf(latestScreenshotConfig.current)),
    () => setIsScreenshotLoading(false),
  );

  const captureScreenshot = useCallback(async () => {
    const config = latestScreenshotConfig.current;
    area.begin();
    setIsScreenshotLoading(true);
    try {
      // X11 has no screen-recording permission to ask for.
      if (config.enabled) {
        const image = await invoke<string>("capture_to_base64");
        await handleScreenshotSubmit(image, autoPromptOf(config));
        area.end();
        setIsScreenshotLoading(false);
      } else {
        await area.select();
      }
    } catch (error) {
      console.error("Failed to capture screenshot:", error);
      update({ error: SCREENSHOT_FAILED_ERROR });
      area.end();
      setIsScreenshotLoading(false);
    }
  }, [area, handleScreenshotSubmit, update]);

  useEffect(
    () => () => {
      request.current?.controller.abort();
      request.current = null;
    },
    [],
  );

  const setState: Dispatch<SetStateAction<ChatCompletionState>> = setStateRecord;

  return {
    ...state,
    setInput,
    addFile,
    removeFile,
    clearFiles,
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
    handleFileSelect,
    handleKeyPress,
    handlePaste,
    isFilesPopoverOpen: filesPopoverOpen && state.attachedFiles.length > 0,
    setIsFilesPopoverOpen,
    onRemoveAllFiles,
    inputRef,
    captureScreenshot,
    isScreenshotLoading,
    messagesEndRef,
    selectedSttProvider: app.selectedSttProvider,
    allSttProviders: app.allSttProviders,
    selectedAudioDevices: app.selectedAudioDevices,
  };
}

export type ChatCompletionResult = ReturnType<typeof useChatCompletion>;
