// The page side of the application database: each call is one statement run by the native side
// with its values bound there, never pasted into the SQL text.
import { invoke } from "./bridge";

/** A value bound to a "?" of the statement; arrays and objects are stored as their JSON text. */
export type BindValue = string | number | boolean | null | readonly unknown[] | { readonly [key: string]: unknown };

export interface QueryResult {
  /** Rows the statement itself inserted, updated or deleted (trigger and cascade writes not counted). */
  rowsAffected: number;
  /** The id of the last row this window inserted. */
  lastInsertId: number;
}

/**
 * A window's connection to a database. Each window has its own connection, so a window may run
 * "BEGIN IMMEDIATE" … "COMMIT" as separate calls without another window's statements joining
 * its transaction; another window's writes wait for it once (up to 5 s), then fail with a text
 * saying the database is locked until that transaction ends.
 */
export class Database {
  private constructor(readonly path: string) {}

  /** Opens this window's connection to `path` ("sqlite:zorvek.db"). Rejects with the native error text. */
  static async load(path: string): Promise<Database> {
    const loaded = await invoke<string>("plugin:sql|load", { db: path });
    return new Database(loaded);
  }

  /** Runs one statement that writes. */
  execute(query: string, values: readonly BindValue[] = []): Promise<QueryResult> {
    return invoke<QueryResult>("plugin:sql|execute", { db: this.path, query, values });
  }

  /** Runs one query; each row is an object keyed by column name (BLOBs come as byte arrays). */
  select<T = Record<string, unknown>>(query: string, values: readonly BindValue[] = []): Promise<T[]> {
    return invoke<T[]>("plugin:sql|select", { db: this.path, query, values });
  }

  /** Closes this window's connection, rolling back a transaction left open; false when none was open. */
  close(): Promise<boolean> {
    return invoke<boolean>("plugin:sql|close", { db: this.path });
  }
}
