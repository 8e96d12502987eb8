// What the bar shows of its conversation: the draft, the answer streaming in and the exchanges before it.
import type { AttachedFile, Message } from "./records";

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
