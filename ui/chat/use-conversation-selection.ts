// The bar's engine follows the dashboard: a conversation chosen there (written to local storage,
// whose change reaches the other windows) opens in the bar, and a deleted conversation that the
// bar was continuing is left for a new one.
import { useEffect } from "react";
import { listen } from "@/shell/bridge";
import type { Conversation } from "./records";
import { getConversationById } from "./storage";

export const CONVERSATION_SELECTED_KEY = "drobel-conversation-selected";
/** App-wide event the history pages send with {id} when they delete a conversation. */
export const CONVERSATION_DELETED_EVENT = "conversation-deleted";

export function useConversationSelection(
  loadConversation: (conversation: Conversation) => void,
  startNewConversation: () => void,
  currentConversationId: () => string | null,
) {
  useEffect(() => {
    // Reads can finish out of order: only the newest selection is loaded.
    let newest = 0;
    const onStorage = async (event: StorageEvent) => {
      if (event.key !== CONVERSATION_SELECTED_KEY || !event.newValue) return;
      const selected = ++newest;
      let selection: { id?: unknown };
      try {
        selection = JSON.parse(event.newValue) as { id?: unknown };
      } catch (error) {
        console.error("Failed to parse conversation selection:", error);
        return;
      }
      if (typeof selection?.id !== "string") return;
      const conversation = await getConversationById(selection.id);
      if (conversation && selected === newest) loadConversation(conversation);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [loadConversation]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void listen<{ id?: unknown }>(CONVERSATION_DELETED_EVENT, ({ payload }) => {
      if (payload?.id && payload.id === currentConversationId()) startNewConversation();
    }).then((s) => (stopped ? s() : (stop = s)));
    return () => {
      stopped = true;
      stop?.();
    };
  }, [startNewConversation, currentConversationId]);
}
