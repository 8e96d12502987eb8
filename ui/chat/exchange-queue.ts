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
//
// Other windows add to the same conversations. A refresh reads a thread's conversation as it is
// stored now, without waiting for this queue's saves: an exchange already stamped and stored is
// then both read and still queued, so messages are told apart by their ids and counted once.
// Every stored exchange is announced to all windows, so that they refresh too.
import { generateConversationId, generateConversationTitle, generateMessageId, type Conversation, type Message } from "./records";
import { appendExchange, readStoredConversation, type ExchangeOutcome, type ExchangeTarget } from "./exchange-store";
import { announceConversationChange } from "./conversation-changes";

export interface HistoryPair {
  role: string;
  content: string;
}

/** One message of an exchange before its save stamps it with its id and time. */
export interface Turn {
  role: "user" | "assistant";
  content: string;
}

interface PendingExchange {
  turns: Turn[];
  /** Its messages, once its save has stamped them. */
  stamped?: Message[];
}

/** The turns as messages one millisecond apart from `time`: an answer sorts right after its question. */
function stampTurns(turns: readonly Turn[], time: number): Message[] {
  return turns.map(({ role, content }, i) => ({ id: generateMessageId(role, time + i), role, content, timestamp: time + i }));
}

/** `messages` with those of `more` whose ids it does not hold yet, in time order. */
function withMissing(messages: Message[], more: readonly Message[]): Message[] {
  const ids = new Set(messages.map((m) => m.id));
  const missing = more.filter((m) => !ids.has(m.id));
  return missing.length === 0 ? messages : [...messages, ...missing].sort((a, b) => a.timestamp - b.timestamp);
}

export class ChatThread {
  readonly pending: PendingExchange[] = [];

  constructor(
    public id: string | null = null,
    public messages: Message[] = [],
    readonly kind: string = "chat",
    /** Read from the database (or saved there by this thread); a thread with an id defaults to it. */
    public stored: boolean = id !== null,
  ) {}

  /** What a new question is sent with: the stored messages, then the exchanges still queued. */
  history(): HistoryPair[] {
    const ids = new Set(this.messages.map((m) => m.id));
    const stored = this.messages.map(({ role, content }) => ({ role, content }));
    const queued = this.pending.flatMap(({ turns, stamped }) =>
      (stamped ? stamped.filter((m) => !ids.has(m.id)) : turns).map(({ role, content }) => ({ role, content })),
    );
    return [...stored, ...queued];
  }
}

function sameMessages(a: readonly Message[], b: readonly Message[]): boolean {
  return a.length === b.length && a.every((m, i) => m.id === b[i].id && m.content === b[i].content);
}

export interface ConversationStore {
  append(target: ExchangeTarget, messages: readonly Message[], mayCreate: boolean): Promise<ExchangeOutcome>;
  /** The conversation as stored, or null when it is not (or cannot be read). */
  read(id: string): Promise<Conversation | null>;
}

const databaseStore: ConversationStore = {
  async append(target, messages, mayCreate) {
    const outcome = await appendExchange(target, messages, mayCreate);
    if (outcome !== "gone") announceConversationChange(target.id);
    return outcome;
  },
  read: readStoredConversation,
};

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
  /** Queues messages of any roles (a question still unanswered, say) as `save` queues an exchange. */
  saveTurns(thread: ChatThread, turns: Turn[]): Promise<string>;
  /**
   * Reads the thread's conversation as stored now and makes its messages the thread's own.
   * Gives that conversation, or null when the thread is not stored (not saved yet, deleted, or
   * unreadable: the thread is then left as it was).
   */
  refresh(thread: ChatThread): Promise<Conversation | null>;
  /** Resolves when every save queued so far has finished. */
  idle(): Promise<void>;
}

export function createExchangeQueue(store: ConversationStore = databaseStore, now: () => number = Date.now): ExchangeQueue {
  let tail: Promise<unknown> = Promise.resolve();

  const write = async (thread: ChatThread, entry: PendingExchange): Promise<string> => {
    const id = thread.id ?? generateConversationId(thread.kind);
    // Messages are read back in timestamp order: a later exchange never shares or precedes
    // the time of an earlier one, even within one millisecond.
    const last = thread.messages.at(-1)?.timestamp ?? -Infinity;
    const t = Math.max(now(), last + 1);
    const exchange = stampTurns(entry.turns, t);
    // Used only when this save creates the conversation; a stored title stays.
    const title = generateConversationTitle(entry.turns.find((turn) => turn.role === "user")?.content ?? "");
    entry.stamped = exchange;
    const outcome = await store.append({ id, title, createdAt: t, updatedAt: t }, exchange, !thread.stored);
    if (outcome === "gone") throw new ConversationGoneError(id);
    thread.id = id;
    thread.stored = true;
    thread.messages = withMissing(thread.messages, exchange);
    return id;
  };

  const saveTurns = (thread: ChatThread, turns: Turn[]): Promise<string> => {
    const entry: PendingExchange = { turns };
    thread.pending.push(entry);
    const run = tail.then(() =>
      write(thread, entry).finally(() => {
        const index = thread.pending.indexOf(entry);
        if (index >= 0) thread.pending.splice(index, 1);
      }),
    );
    tail = run.catch(() => undefined);
    return run;
  };

  return {
    save: (thread, question, answer) =>
      saveTurns(thread, [
        { role: "user", content: question },
        { role: "assistant", content: answer },
      ]),
    saveTurns,
    async refresh(thread) {
      const id = thread.id;
      if (id === null) return null;
      const stored = await store.read(id).catch(() => null);
      if (stored === null || thread.id !== id) return null;
      thread.stored = true;
      // Unchanged messages stay the same list, so a view that shows them need not redraw.
      if (!sameMessages(thread.messages, stored.messages)) thread.messages = stored.messages;
      return stored;
    },
    idle: () => tail.then(() => undefined),
  };
}
