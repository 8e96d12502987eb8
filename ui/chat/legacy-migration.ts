// Conversations that an older version kept as one JSON list in local storage are moved into the
// database, once.
//
// Each entry moves inside its own transaction, so a failure leaves nothing of it behind and never
// touches a conversation stored before. The move is marked done only when nothing is left that a
// later try could still move: an entry that failed for a passing reason (the database busy or
// unreachable, a full disk) keeps the legacy list in place and the move runs again at the next
// start, skipping the entries that already arrived. Entries that can never be stored (no id or
// title, a message the table refuses) do not hold it back; the legacy list is then kept.
import { safeLocalStorage } from "@/settings/safe-storage";
import { errorMessage } from "@/shell/error-message";
import { INSERT_MESSAGE, getDatabase, inTransaction, queued } from "./storage";
import type { Database } from "@/shell/sql";

export const LEGACY_CHAT_HISTORY_KEY = "chat_history";
export const MIGRATION_DONE_KEY = "chat_history_migrated_to_sqlite";

export interface MigrationResult {
  success: boolean;
  migratedCount: number;
  error?: string;
}

interface LegacyMessage {
  id?: unknown;
  role?: unknown;
  content?: unknown;
  timestamp?: unknown;
  attachedFiles?: unknown;
}

interface LegacyConversation {
  id?: unknown;
  title?: unknown;
  createdAt?: unknown;
  updatedAt?: unknown;
  messages?: unknown;
}

/** A failure that no later try can mend: the entry's data is refused by the schema. */
function isPermanent(error: unknown): boolean {
  return /constraint failed/i.test(errorMessage(error, ""));
}

function timeOr(value: unknown, now: number): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : now;
}

async function isStored(db: Database, id: string): Promise<boolean> {
  const rows = await db.select("SELECT 1 AS found FROM conversations WHERE id = ?", [id]);
  return rows.length > 0;
}

async function moveEntry(db: Database, entry: LegacyConversation & { id: string; title: string }): Promise<void> {
  const now = Date.now();
  await inTransaction(db, async () => {
    await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", [
      entry.id,
      entry.title,
      timeOr(entry.createdAt, now),
      timeOr(entry.updatedAt, now),
    ]);
    const messages = Array.isArray(entry.messages) ? (entry.messages as LegacyMessage[]) : [];
    for (const message of messages) {
      if (!message?.id || !message.role || typeof message.content !== "string") {
        console.warn(`Skipping invalid message in conversation ${entry.id}:`, message);
        continue;
      }
      await db.execute(INSERT_MESSAGE, [
        String(message.id),
        entry.id,
        String(message.role),
        message.content,
        timeOr(message.timestamp, now),
        message.attachedFiles !== undefined ? JSON.stringify(message.attachedFiles) : null,
      ]);
    }
  });
}

function markDone(): void {
  safeLocalStorage.setItem(MIGRATION_DONE_KEY, "true");
}

export async function migrateLocalStorageToSQLite(): Promise<MigrationResult> {
  if (safeLocalStorage.getItem(MIGRATION_DONE_KEY) === "true") return { success: true, migratedCount: 0 };
  const legacy = safeLocalStorage.getItem(LEGACY_CHAT_HISTORY_KEY);
  if (legacy === null) {
    markDone();
    return { success: true, migratedCount: 0 };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(legacy);
  } catch (error) {
    // No later try can read it either; the value stays for the user.
    console.error("Failed to parse localStorage chat history:", error);
    markDone();
    return { success: false, migratedCount: 0, error: "Failed to parse localStorage data" };
  }
  const entries = Array.isArray(parsed) ? (parsed as LegacyConversation[]) : [];
  if (entries.length === 0) {
    markDone();
    return { success: true, migratedCount: 0 };
  }

  try {
    const db = await getDatabase();
    let moved = 0;
    let refused = 0;
    let retryable = 0;
    for (const entry of entries) {
      if (!entry || typeof entry.id !== "string" || !entry.id || typeof entry.title !== "string" || !entry.title) {
        console.warn("Skipping invalid conversation:", entry);
        refused += 1;
        continue;
      }
      const valid = entry as LegacyConversation & { id: string; title: string };
      try {
        const outcome = await queued(async () => {
          if (await isStored(db, valid.id)) return "skipped" as const;
          await moveEntry(db, valid);
          return "moved" as const;
        });
        if (outcome === "skipped") console.log(`Conversation ${valid.id} already exists, skipping`);
        else moved += 1;
      } catch (error) {
        console.error(`Failed to migrate conversation ${valid.id}:`, error);
        if (isPermanent(error)) refused += 1;
        else retryable += 1;
      }
    }

    const failed = refused + retryable;
    if (retryable === 0) markDone();
    if (failed === 0) safeLocalStorage.removeItem(LEGACY_CHAT_HISTORY_KEY);
    console.log(failed > 0 ? `Migrated ${moved}/${entries.length} conversations (${failed} failed)` : `Successfully migrated ${moved} conversations`);
    return {
      success: moved > 0 || failed === 0,
      migratedCount: moved,
      ...(failed > 0 ? { error: `${failed} conversations failed to migrate` } : {}),
    };
  } catch (error) {
    // The database could not be reached: nothing was moved, the next start tries again.
    console.error("Migration failed:", error);
    return { success: false, migratedCount: 0, error: errorMessage(error, String(error)) };
  }
}
