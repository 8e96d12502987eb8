// Puts a whole conversation into the database as a test's starting point. The program itself only
// ever appends exchanges (chat/exchange-store.ts); tests need stored histories to read, list and
// delete. A conversation stored before under the same id is replaced, messages included.
import { INSERT_MESSAGE, getDatabase, inTransaction, messageValues, queued } from "@/chat/storage";
import type { Conversation } from "@/chat/records";

export function saveConversation(c: Conversation): Promise<Conversation> {
  return queued(async () => {
    const db = await getDatabase();
    await inTransaction(db, async () => {
      const stored = await db.select<{ id: string }>("SELECT id FROM conversations WHERE id = ?", [c.id]);
      if (stored.length > 0) {
        await db.execute("UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?", [c.title, c.updatedAt, c.id]);
        await db.execute("DELETE FROM messages WHERE conversation_id = ?", [c.id]);
      } else {
        await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", [c.id, c.title, c.createdAt, c.updatedAt]);
      }
      for (const message of c.messages) await db.execute(INSERT_MESSAGE, messageValues(message, c.id));
    });
    return c;
  });
}
