// Saves a chat engine's completed exchanges one after the other.
//
// A question may be sent while the previous answer is still being saved. Each save therefore
// builds its messages when its turn comes, from the conversation as the saves before it left
// it, never from a copy taken when its question was sent: two quick exchanges end up, in order,
// in one conversation, and a continued conversation keeps every earlier exchange.
//
// A save adds its exchange's two messages to the stored conversation inside one transaction; it
// never writes back a list read earlier. Two windows continuing one conversation keep each
// other's exchanges, and a conversation deleted while a save of it waits stays deleted: only a
// thread that has never been stored may create its conversation.
//
// A `ChatThread` is one conversation as an engine sees it: its id (null until the first save
// gives it one), its messages, whether it is stored, and the exchanges answered but not yet
// stored. Every request remembers the thread it was asked in, so its answer is saved there even
// when the engine has moved on to another conversation.
import { generateConversationId, generateConversationTitle, stampExchange, type Message } from "./records";
import { appendExchange, type ExchangeOutcome, type ExchangeTarget } from "./exchange-store";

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
    /** Read from the database (or saved there by this thread); a thread with an id defaults to it. */
    public stored: boolean = id !== null,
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
  append(target: ExchangeTarget, messages: readonly Message[], mayCreate: boolean): Promise<ExchangeOutcome>;
}

const databaseStore: ConversationStore = { append: appendExchange };

/** The thread's conversation was deleted before the save ran; it was not brought back. */
export class ConversationGoneError extends Error {
  constructor(readonly id: string) {
    super(`Conversation ${id} was deleted`);
  }
}

export interface ExchangeQueue {
  /**
   * Queues one exchange for its thread. The promise gives the conversation's id, or rejects with
   * the store's error or `ConversationGoneError` (the thread is then left as it was and later
   * saves still run).
   */
  save(thread: ChatThread, question: string, answer: string): Promise<string>;
  /** Resolves when every save queued so far has finished. */
  idle(): Promise<void>;
}

export function createExchangeQueue(store: ConversationStore = databaseStore, now: () => number = Date.now): ExchangeQueue {
  let tail: Promise<unknown> = Promise.resolve();

  const write = async (thread: ChatThread, question: string, answer: string): Promise<string> => {
    const id = thread.id ?? generateConversationId(thread.kind);
    // Messages are read back in timestamp order: a later exchange never shares or precedes
    // the time of an earlier one, even within one millisecond.
    const last = thread.messages.at(-1)?.timestamp ?? -Infinity;
    const t = Math.max(now(), last + 1);
    const exchange = stampExchange(question, answer, t);
    // Used only when this save creates the conversation; a stored title stays.
    const title = generateConversationTitle(question);
    const outcome = await store.append({ id, title, createdAt: t, updatedAt: t }, exchange, !thread.stored);
    if (outcome === "gone") throw new ConversationGoneError(id);
    thread.id = id;
    thread.stored = true;
    thread.messages = [...thread.messages, ...exchange];
    return id;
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
