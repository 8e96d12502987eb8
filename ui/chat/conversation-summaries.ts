// What the history list needs of every conversation, read in one query: the title, the times,
// the number of messages and the first words. The messages themselves (and their attachments)
// stay in the database until a conversation is opened.
import { getDatabase } from "./storage";

export interface ConversationSummary {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messageCount: number;
  /** The first words of the first message; empty when there is none. */
  preview: string;
}

export const PREVIEW_LENGTH = 100;

interface SummaryRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
  message_count: number;
  preview: string | null;
}

// Both subqueries are answered from the (conversation_id, timestamp) index.
const SUMMARY_QUERY = `SELECT c.id, c.title, c.created_at, c.updated_at,
  (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id) AS message_count,
  (SELECT substr(m.content, 1, ${PREVIEW_LENGTH}) FROM messages m WHERE m.conversation_id = c.id
     ORDER BY m.timestamp ASC LIMIT 1) AS preview
FROM conversations c ORDER BY c.updated_at DESC, c.id`;

/** Every conversation's summary, most recently updated first; with `limit`, only the newest that
 * many (a screenful comes in a millisecond, the whole list of thousands takes far longer). Failures
 * are thrown to the caller. */
export async function getConversationSummaries(limit?: number): Promise<ConversationSummary[]> {
  const db = await getDatabase();
  const rows = limit === undefined ? await db.select<SummaryRow>(SUMMARY_QUERY) : await db.select<SummaryRow>(`${SUMMARY_QUERY} LIMIT $1`, [limit]);
  return rows.map((row) => ({
    id: row.id,
    title: row.title,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
    messageCount: row.message_count,
    preview: row.preview ?? "",
  }));
}
