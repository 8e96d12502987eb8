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

export const DB_NAME = "sqlite:zorvek.db";

export interface ConversationRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
}

export interface MessageRow {
  id: string;
  conversation_id: string;
  role: Message["role"];
  content: string;
  timestamp: number;
  attached_files: string | null;
}

export const INSERT_MESSAGE =
  "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)";

// SQLite binds at most 32766 values in one statement; the list reads the messages in batches.
const IDS_PER_QUERY = 500;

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

export function safeJsonParse<T>(text: string | null | undefined, fallback: T): T {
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

export function validateConversation(record: unknown): record is Conversation {
  const c = (record ?? {}) as Partial<Record<keyof Conversation, unknown>>;
  if (!isNonEmptyText(c.id)) {
    console.error("Invalid conversation: missing or invalid id");
    return false;
  }
  if (!isNonEmptyText(c.title)) {
    console.error("Invalid conversation: missing or invalid title");
    return false;
  }
  if (!Array.isArray(c.messages)) {
    console.error("Invalid conversation: messages is not an array");
    return false;
  }
  return true;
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

export function toConversation(row: ConversationRow, messages: Message[]): Conversation {
  return { id: row.id, title: row.title, createdAt: row.created_at, updatedAt: row.updated_at, messages };
}

export function toMessage(row: MessageRow): Message {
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

async function insertMessages(db: Database, c: Conversation, skipWarning: string): Promise<void> {
  for (const message of c.messages) {
    if (!validateMessage(message)) {
      console.warn(skipWarning);
      continue;
    }
    await db.execute(INSERT_MESSAGE, messageValues(message, c.id));
  }
}

async function createUnqueued(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) throw new Error("Invalid conversation data");
  try {
    const db = await getDatabase();
    const now = Date.now();
    await inTransaction(db, async () => {
      // Inside the transaction a failure rolls back only what this call inserted: a conversation
      // that was already stored under the same id is never touched.
      await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", [
        c.id,
        c.title,
        c.createdAt || now,
        c.updatedAt || now,
      ]);
      await insertMessages(db, c, "Skipping invalid message in conversation creation");
    });
    return c;
  } catch (error) {
    console.error("Failed to create conversation:", error);
    throw error;
  }
}

async function updateUnqueued(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) throw new Error("Invalid conversation data");
  try {
    const db = await getDatabase();
    await inTransaction(db, async () => {
      const updated = await db.execute("UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?", [
        c.title,
        c.updatedAt,
        c.id,
      ]);
      if (updated.rowsAffected === 0) throw new Error("Conversation not found");
      await db.execute("DELETE FROM messages WHERE conversation_id = ?", [c.id]);
      await insertMessages(db, c, "Skipping invalid message in conversation update");
    });
    return c;
  } catch (error) {
    console.error("Failed to update conversation:", error);
    throw error;
  }
}

export function createConversation(c: Conversation): Promise<Conversation> {
  return queued(() => createUnqueued(c));
}

export function updateConversation(c: Conversation): Promise<Conversation> {
  return queued(() => updateUnqueued(c));
}

export async function getAllConversations(): Promise<Conversation[]> {
  try {
    const db = await getDatabase();
    const rows = await db.select<ConversationRow>("SELECT * FROM conversations ORDER BY updated_at DESC");
    if (rows.length === 0) return [];
    const byConversation = new Map<string, Message[]>(rows.map((row) => [row.id, []]));
    for (let start = 0; start < rows.length; start += IDS_PER_QUERY) {
      const ids = rows.slice(start, start + IDS_PER_QUERY).map((row) => row.id);
      const messages = await db.select<MessageRow>(
        `SELECT * FROM messages WHERE conversation_id IN (${ids.map(() => "?").join(",")}) ORDER BY conversation_id, timestamp ASC`,
        ids,
      );
      for (const row of messages) byConversation.get(row.conversation_id)?.push(toMessage(row));
    }
    return rows.map((row) => toConversation(row, byConversation.get(row.id) ?? []));
  } catch (error) {
    console.error("Failed to get all conversations:", error);
    throw error;
  }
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
    const messages = await db.select<MessageRow>(
      "SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC",
      [id],
    );
    return toConversation(rows[0], messages.map(toMessage));
  } catch (error) {
    console.error(`Failed to get conversation ${id}:`, error);
    return null;
  }
}

/** Updates the conversation when it is stored, else creates it. */
export function saveConversation(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) return Promise.reject(new Error("Invalid conversation data"));
  return queued(async () => {
    try {
      const existing = await getConversationById(c.id);
      return existing ? await updateUnqueued(c) : await createUnqueued(c);
    } catch (error) {
      console.error("Failed to save conversation:", error);
      throw error;
    }
  });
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
