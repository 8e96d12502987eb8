// Conversations in the application database, through the SQL plug-in: one statement per call,
// values always bound, never pasted into the SQL text.
//
// A save that writes several rows runs as one transaction on this window's own connection, so a
// failure, or the window closing half-way (the native side then rolls back), leaves the stored
// conversation exactly as it was: never some of the new messages, never none of the old ones.
// Writes of this page are queued one after the other, because two engines of one window (the
// chat and the system-audio assistant) share the connection and their statements must not land
// inside each other's transaction.
import { Database, type BindValue } from "@/shell/sql";
import type { AttachedFile, Conversation, Message } from "./records";
import { errorMessage } from "@/shell/error-message";

const DB_NAME = "sqlite:zorvek.db";

interface ConversationRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
}

interface MessageRow {
  id: string;
  conversation_id: string;
  role: Message["role"];
  content: string;
  timestamp: number;
  attached_files: string | null;
}

export const INSERT_MESSAGE = "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)";

let database: Promise<Database> | null = null;

export function getDatabase(): Promise<Database> {
  if (!database) {
    database = Database.load(DB_NAME).catch((error: unknown) => {
      database = null;
      throw new Error(`Failed to initialize database: ${errorMessage(error, String(error))}`);
    });
  }
  return database;
}

/** Forgets the cached handle (tests start each case with a fresh page state). */
export function resetDatabaseHandle(): void {
  database = null;
  writes = Promise.resolve();
}

let writes: Promise<unknown> = Promise.resolve();

/** Runs `work` after every write of this page queued before it has finished. */
export function queued<T>(work: () => Promise<T>): Promise<T> {
  const run = writes.then(work, work);
  writes = run.catch(() => undefined);
  return run;
}

/** Runs `work` inside BEGIN IMMEDIATE … COMMIT; any failure rolls back and is rethrown. */
export async function inTransaction<T>(db: Database, work: () => Promise<T>): Promise<T> {
  await db.execute("BEGIN IMMEDIATE");
  try {
    const result = await work();
    await db.execute("COMMIT");
    return result;
  } catch (error) {
    await db.execute("ROLLBACK").catch(() => undefined);
    throw error;
  }
}

function safeJsonParse<T>(text: string | null | undefined, fallback: T): T {
  if (text === null || text === undefined || text === "") return fallback;
  try {
    return JSON.parse(text) as T;
  } catch (error) {
    console.error("Failed to parse JSON:", error);
    return fallback;
  }
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

export function validateMessage(record: unknown): record is Message {
  const m = (record ?? {}) as Partial<Record<keyof Message, unknown>>;
  if (!isNonEmptyText(m.id)) {
    console.error("Invalid message: missing or invalid id");
    return false;
  }
  if (m.role !== "user" && m.role !== "assistant" && m.role !== "system") {
    console.error("Invalid message: missing or invalid role");
    return false;
  }
  if (typeof m.content !== "string") {
    console.error("Invalid message: content must be a string");
    return false;
  }
  if (typeof m.timestamp !== "number" || Number.isNaN(m.timestamp) || m.timestamp < 0) {
    console.error("Invalid message: invalid timestamp");
    return false;
  }
  return true;
}

function toConversation(row: ConversationRow, messages: Message[]): Conversation {
  return { id: row.id, title: row.title, createdAt: row.created_at, updatedAt: row.updated_at, messages };
}

function toMessage(row: MessageRow): Message {
  const message: Message = { id: row.id, role: row.role, content: row.content, timestamp: row.timestamp };
  const files = safeJsonParse<AttachedFile[] | null>(row.attached_files, null);
  if (files !== null) message.attachedFiles = files;
  return message;
}

export function messageValues(message: Message, conversationId: string): BindValue[] {
  return [
    message.id,
    conversationId,
    message.role,
    message.content,
    message.timestamp,
    message.attachedFiles !== undefined ? JSON.stringify(message.attachedFiles) : null,
  ];
}

export async function getConversationById(id: string): Promise<Conversation | null> {
  if (!isNonEmptyText(id)) {
    console.error("Invalid conversation id");
    return null;
  }
  try {
    const db = await getDatabase();
    const rows = await db.select<ConversationRow>("SELECT * FROM conversations WHERE id = ?", [id]);
    if (rows.length === 0) return null;
    const messages = await db.select<MessageRow>("SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC", [id]);
    return toConversation(rows[0], messages.map(toMessage));
  } catch (error) {
    console.error(`Failed to get conversation ${id}:`, error);
    return null;
  }
}

export function deleteConversation(id: string): Promise<boolean> {
  if (!isNonEmptyText(id)) {
    console.error("Invalid conversation id");
    return Promise.resolve(false);
  }
  return queued(async () => {
    try {
      const db = await getDatabase();
      const result = await db.execute("DELETE FROM conversations WHERE id = ?", [id]);
      return result.rowsAffected > 0;
    } catch (error) {
      console.error(`Failed to delete conversation ${id}:`, error);
      throw error;
    }
  });
}
