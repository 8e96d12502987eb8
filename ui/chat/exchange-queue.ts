// Saves a chat engine's completed exchanges one after the other.
//
// A question may be sent while the previous answer is still being saved. Each save therefore
// builds its messages when its turn comes, from the conversation as the saves before it left
// it, never from a copy taken when its question was sent: two quick exchanges end up, in order,
// in one conversation, and a continued conversation keeps every earlier exchange.
//
// A `ChatThread` is one conversation as an engine sees it: its id (null until the first save
// gives it one), its stored messages and the exchanges answered but not yet stored. Every
// request remembers the thread it was asked in, so its answer is saved there even when the
// engine has moved on to another conversation.
import {
  generateConversationId,
  generateConversationTitle,
  stampExchange,
  type Conversation,
  type Message,
} from "./records";
import { getConversationById, saveConversation } from "./storage";

export interface HistoryPair {
  role: string;
  content: string;
}

export class ChatThread {
  readonly pending: { question: string; answer: string }[] = [];

  constructor(
    public id: string | null = null,
    public messages: Message[] = [],
    readonly kind: string = "chat",
  ) {}

  /** What a new question is sent with: the stored messages, then the exchanges still queued. */
  history(): HistoryPair[] {
    const stored = this.messages.map(({ role, content }) => ({ role, content }));
    const queued = this.pending.flatMap(({ question, answer }) => [
      { role: "user", content: question },
      { role: "assistant", content: answer },
    ]);
    return [...stored, ...queued];
  }
}

export interface ConversationStore {
  get(id: string): Promise<Conversation | null>;
  save(conversation: Conversation): Promise<Conversation>;
}

const databaseStore: ConversationStore = { get: getConversationById, save: saveConversation };

export interface ExchangeQueue {
  /**
   * Queues one exchange for its thread. The promise gives the stored conversation, or rejects
   * with the store's error (the thread is then left as it was and later saves still run).
   */
  save(thread: ChatThread, question: string, answer: string): Promise<Conversation>;
  /** Resolves when every save queued so far has finished. */
  idle(): Promise<void>;
}

export function createExchangeQueue(store: ConversationStore = databaseStore, now: () => number = Date.now): ExchangeQueue {
  let tail: Promise<unknown> = Promise.resolve();

  const write = async (thread: ChatThread, question: string, answer: string): Promise<Conversation> => {
    const id = thread.id ?? generateConversationId(thread.kind);
    let existing: Conversation | null = null;
    if (thread.id) {
      try {
        existing = await store.get(thread.id);
      } catch (error) {
        console.error("Failed to get existing conversation:", error);
      }
    }
    // Messages are read back in timestamp order: a later exchange never shares or precedes
    // the time of an earlier one, even within one millisecond.
    const last = thread.messages.at(-1)?.timestamp ?? -Infinity;
    const t = Math.max(now(), last + 1);
    const messages = [...thread.messages, ...stampExchange(question, answer, t)];
    const title =
      thread.messages.length === 0 ? generateConversationTitle(question) : (existing?.title ?? generateConversationTitle(question));
    const saved = await store.save({ id, title, createdAt: existing?.createdAt ?? t, updatedAt: t, messages });
    thread.id = id;
    thread.messages = messages;
    return saved;
  };

  return {
    save(thread, question, answer) {
      const entry = { question, answer };
      thread.pending.push(entry);
      const run = tail.then(() =>
        write(thread, question, answer).finally(() => {
          const index = thread.pending.indexOf(entry);
          if (index >= 0) thread.pending.splice(index, 1);
        }),
      );
      tail = run.catch(() => undefined);
      return run;
    },
    idle: () => tail.then(() => undefined),
  };
}
