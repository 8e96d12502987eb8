// Saving one exchange into a conversation by adding its messages, inside one transaction.
//
// A save never rewrites the message list it read earlier: two windows continuing the same
// conversation each add their own exchange, and neither drops the other's. A conversation that
// is gone when the save runs (deleted in the meantime) stays gone, unless the caller has never
// seen it stored, in which case this first save creates it.
import type { Conversation, Message } from "./records";
import { INSERT_MESSAGE, getConversationById, getDatabase, inTransaction, messageValues, queued, validateMessage } from "./storage";

export interface ExchangeTarget {
  id: string;
  /** Used only when the conversation is created by this save; a stored title is kept. */
  title: string;
  createdAt: number;
  updatedAt: number;
}

export type ExchangeOutcome = "created" | "appended" | "gone";

export function appendExchange(target: ExchangeTarget, messages: readonly Message[], mayCreate: boolean): Promise<ExchangeOutcome> {
  return queued(async () => {
    const db = await getDatabase();
    return inTransaction(db, async () => {
      const touched = await db.execute("UPDATE conversations SET updated_at = ? WHERE id = ?", [target.updatedAt, target.id]);
      let outcome: ExchangeOutcome = "appended";
      if (touched.rowsAffected === 0) {
        if (!mayCreate) return "gone";
        await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", [
          target.id,
          target.title,
          target.createdAt,
          target.updatedAt,
        ]);
        outcome = "created";
      }
      for (const message of messages) {
        if (!validateMessage(message)) throw new Error("Invalid message in exchange");
        await db.execute(INSERT_MESSAGE, messageValues(message, target.id));
      }
      return outcome;
    });
  });
}

/** The conversation as stored, read after this window's writes in flight (never half of one). */
export function readStoredConversation(id: string): Promise<Conversation | null> {
  return queued(() => getConversationById(id));
}
