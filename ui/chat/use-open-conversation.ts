// The conversation the bar continues: a new one, or the one chosen in the dashboard. It is read
// again as stored whenever any window announces a change to it, and before each question is sent.
import { useCallback, useRef } from "react";
import type { Conversation, Message } from "./records";
import { useConversationChanges } from "./conversation-changes";
import { ChatThread, type ExchangeQueue } from "./exchange-queue";
import { useConversationSelection } from "./use-conversation-selection";
import type { CompletionState } from "./completion-state";

/** The newest question of a conversation, shown above its newest answer. */
function latestQuestion(messages: readonly Message[]): string {
  return [...messages].reverse().find((m) => m.role === "user")?.content ?? "";
}

export interface OpenConversationOptions {
  exchanges: ExchangeQueue;
  update(change: Partial<CompletionState>): void;
  /** Empties the bar for a new conversation. */
  clear(): void;
  currentConversationId(): string | null;
}

export function useOpenConversation({ exchanges, update, clear, currentConversationId }: OpenConversationOptions) {
  const thread = useRef(new ChatThread());

  /** Reads the thread's conversation as stored now; the open one's messages are shown as read. */
  const refreshThread = useCallback(
    async (t: ChatThread) => {
      const before = t.messages;
      await exchanges.refresh(t);
      if (t.messages !== before && thread.current === t) update({ conversationHistory: t.messages });
    },
    [exchanges, update],
  );

  /** What a question is sent with: its conversation as stored now, then its exchanges still being saved. */
  const historyOf = useCallback(
    async (t: ChatThread) => {
      await refreshThread(t);
      return t.history();
    },
    [refreshThread],
  );

  useConversationChanges((id) => {
    if (thread.current.id === id) void refreshThread(thread.current);
  });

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
    clear();
  }, [clear]);

  useConversationSelection(loadConversation, startNewConversation, currentConversationId);

  return { thread, historyOf, loadConversation, startNewConversation };
}
