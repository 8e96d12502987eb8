// The dashboard's access to the stored conversations: the list (summaries only), the markdown
// download, deleting with a confirmation step, and opening a conversation in the bar.
import { useCallback, useEffect, useRef, useState, type SyntheticEvent } from "react";
import { safeLocalStorage } from "@/settings/safe-storage";
import { emit } from "@/shell/bridge";
import { downloadFile } from "@/shell/download";
import { DOWNLOAD_SUCCESS_DISPLAY_MS, type Conversation } from "./records";
import { deleteConversation, getConversationById } from "./storage";
import { useConversationChanges } from "./conversation-changes";
import { getConversationSummaries, type ConversationSummary } from "./conversation-summaries";
import { conversationMarkdown, exportFileName } from "./markdown-export";
import { CONVERSATION_DELETED_EVENT, CONVERSATION_SELECTED_KEY } from "./use-conversation-selection";

export const LOAD_FAILED_TEXT = "Couldn’t load your conversations.";

/** How many of the newest conversations are read ahead of the whole list: a few screenfuls. */
export const FIRST_SCREEN_CONVERSATIONS = 64;

/** `loadList` false: the actions only (the conversation page reads no list). */
export function useHistory({ loadList = true }: { loadList?: boolean } = {}) {
  const [conversations, setConversations] = useState<ConversationSummary[]>([]);
  const [isLoading, setIsLoading] = useState(loadList);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [selectedConversationId, setSelectedConversationId] = useState<string | null>(null);
  const [viewingConversation, setViewingConversation] = useState<ConversationSummary | Conversation | null>(null);
  const [downloadedConversations, setDownloadedConversations] = useState<ReadonlySet<string>>(new Set());
  const [deleteConfirm, setDeleteConfirm] = useState<string | null>(null);
  const [isDownloaded, setIsDownloaded] = useState(false);
  const [isAttached, setIsAttached] = useState(false);

  // Confirmation flags are cleared by timers that must not outlive the page.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const later = useCallback((fn: () => void) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, DOWNLOAD_SUCCESS_DISPLAY_MS);
    timers.current.add(id);
  }, []);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  // Only the newest load may fill the list. The newest conversations are asked for first, on their
  // own, so the list shows while the whole list is still being read; both go out at once. What
  // is deleted meanwhile stays out of the answers that were already on their way.
  const loadTicket = useRef(0);
  const deletedWhileLoading = useRef(new Set<string>());
  const listed = useRef(0);
  listed.current = conversations.length;
  const refreshConversations = useCallback(async () => {
    const ticket = ++loadTicket.current;
    deletedWhileLoading.current = new Set();
    const current = () => ticket === loadTicket.current;
    const kept = (list: ConversationSummary[]) => list.filter((c) => !deletedWhileLoading.current.has(c.id));
    setIsLoading(true);
    let complete = false;
    let shownFirst = false;
    // Only an empty list gets the newest first: a list on screen is replaced by the whole one at
    // once, so a refresh never shortens it under the reader.
    const firstScreen =
      listed.current > 0
        ? Promise.resolve()
        : getConversationSummaries(FIRST_SCREEN_CONVERSATIONS).then(
            (list) => {
              if (!current() || complete) return;
              shownFirst = true;
              setConversations(kept(list));
            },
            () => {}, // the whole list's answer reports the failure
          );
    try {
      const list = await getConversationSummaries();
      complete = true;
      if (!current()) return;
      setConversations(kept(list));
      setLoadError(null);
    } catch (error) {
      complete = true;
      console.error("Failed to load conversations:", error);
      if (!current()) return;
      // A part of the list is not the list: the failure shows instead.
      if (shownFirst) setConversations([]);
      setLoadError(LOAD_FAILED_TEXT);
    } finally {
      await firstScreen;
      if (current()) setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    if (loadList) void refreshConversations();
  }, [loadList, refreshConversations]);

  // An exchange stored by any window (the bar, the system-audio assistant) shows in the list.
  useConversationChanges(() => {
    if (loadList) void refreshConversations();
  });

  const handleViewConversation = useCallback((c: ConversationSummary | Conversation) => {
    setSelectedConversationId(c.id);
    setViewingConversation(c);
  }, []);

  /** Resolves true once the file is written. */
  const handleDownloadConversation = useCallback(
    async (c: Conversation, event?: SyntheticEvent): Promise<boolean> => {
      event?.stopPropagation();
      const mark = (on: boolean) =>
        setDownloadedConversations((ids) => {
          const next = new Set(ids);
          if (on) next.add(c.id);
          else next.delete(c.id);
          return next;
        });
      try {
        // As stored now: another window may have added to it since it was read for the page.
        const stored = (await getConversationById(c.id)) ?? c;
        const file = new Blob([conversationMarkdown(stored)], { type: "text/markdown" });
        await downloadFile(exportFileName(c.title), file);
      } catch (error) {
        console.error("Failed to download conversation:", error);
        return false;
      }
      mark(true);
      later(() => mark(false));
      return true;
    },
    [later],
  );

  const handleDownload = useCallback(
    async (c: Conversation | null, event?: SyntheticEvent) => {
      if (!c) return;
      if (await handleDownloadConversation(c, event)) {
        setIsDownloaded(true);
        later(() => setIsDownloaded(false));
      }
    },
    [handleDownloadConversation, later],
  );

  const handleDeleteConfirm = useCallback((id: string) => setDeleteConfirm(id), []);
  const cancelDelete = useCallback(() => setDeleteConfirm(null), []);

  const pendingDelete = useRef<string | null>(null);
  pendingDelete.current = deleteConfirm;
  const confirmDelete = useCallback(async () => {
    const id = pendingDelete.current;
    if (!id) return;
    setSelectedConversationId(null);
    setViewingConversation(null);
    try {
      await deleteConversation(id);
      deletedWhileLoading.current.add(id);
      setConversations((list) => list.filter((c) => c.id !== id));
      await emit(CONVERSATION_DELETED_EVENT, { id }).catch((error: unknown) => console.error("Failed to announce the deleted conversation:", error));
    } catch (error) {
      console.error("Failed to delete conversation:", error);
    } finally {
      setDeleteConfirm(null);
    }
  }, []);

  const handleAttachToOverlay = useCallback(
    (id: string) => {
      // The time makes every press a new value, so the bar loads it each time.
      safeLocalStorage.setItem(CONVERSATION_SELECTED_KEY, JSON.stringify({ id, timestamp: Date.now() }));
      setIsAttached(true);
      later(() => setIsAttached(false));
    },
    [later],
  );

  return {
    conversations,
    selectedConversationId,
    viewingConversation,
    downloadedConversations,
    deleteConfirm,
    isDownloaded,
    isAttached,
    handleViewConversation,
    handleDownloadConversation,
    handleDeleteConfirm,
    confirmDelete,
    cancelDelete,
    handleAttachToOverlay,
    handleDownload,
    refreshConversations,
    search,
    setSearch,
    isLoading,
    loadError,
  };
}
