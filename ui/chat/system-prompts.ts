// The user's library of system prompts in the application database.
import { getDatabase } from "./storage";

export interface SystemPrompt {
  id: number;
  name: string;
  prompt: string;
  /** The database's UTC date-time text, set at insert. */
  created_at: string;
  updated_at: string;
}

export interface SystemPromptFields {
  name?: string;
  prompt?: string;
}

const SELECT_BY_ID = "SELECT * FROM system_prompts WHERE id = ?";

function trimmedOrThrow(value: string, emptyText: string): string {
  const trimmed = value.trim();
  if (!trimmed) throw new Error(emptyText);
  return trimmed;
}

const NAME_EMPTY = "System prompt name cannot be empty";
const TEXT_EMPTY = "System prompt text cannot be empty";

export async function createSystemPrompt(data: { name: string; prompt: string }): Promise<SystemPrompt> {
  const name = trimmedOrThrow(data.name, NAME_EMPTY);
  const prompt = trimmedOrThrow(data.prompt, TEXT_EMPTY);
  const db = await getDatabase();
  const inserted = await db.execute("INSERT INTO system_prompts (name, prompt) VALUES (?, ?)", [name, prompt]);
  const rows = await db.select<SystemPrompt>(SELECT_BY_ID, [inserted.lastInsertId]);
  if (rows.length === 0) throw new Error("Failed to retrieve created system prompt");
  return rows[0];
}

/**
 * Newest first. The creation time has whole seconds only, so prompts made in the same second
 * are ordered by their ids, newest first too, and keep that order on every read.
 */
export async function getAllSystemPrompts(): Promise<SystemPrompt[]> {
  const db = await getDatabase();
  return db.select<SystemPrompt>("SELECT * FROM system_prompts ORDER BY created_at DESC, id DESC");
}

export async function updateSystemPrompt(id: number, data: SystemPromptFields): Promise<SystemPrompt> {
  const assignments: string[] = [];
  const values: string[] = [];
  if (data.name !== undefined) {
    assignments.push("name = ?");
    values.push(trimmedOrThrow(data.name, NAME_EMPTY));
  }
  if (data.prompt !== undefined) {
    assignments.push("prompt = ?");
    values.push(trimmedOrThrow(data.prompt, TEXT_EMPTY));
  }
  if (assignments.length === 0) throw new Error("No fields to update");
  const db = await getDatabase();
  await db.execute(`UPDATE system_prompts SET ${assignments.join(", ")} WHERE id = ?`, [...values, id]);
  const rows = await db.select<SystemPrompt>(SELECT_BY_ID, [id]);
  if (rows.length === 0) throw new Error("System prompt not found after update");
  return rows[0];
}

export async function deleteSystemPrompt(id: number): Promise<void> {
  const db = await getDatabase();
  const result = await db.execute("DELETE FROM system_prompts WHERE id = ?", [id]);
  if (result.rowsAffected === 0) throw new Error("System prompt not found");
}
