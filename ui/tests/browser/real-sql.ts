// The real SQL plug-in behind a browser context's pages: their SQL commands reach the program's
// own schema and rules, and a test fills the database beside them.
import type { BrowserContext } from "playwright-core";
import { spawnSqlServer, type SqlServer } from "../sql-server";

const DB = "sqlite:zorvek.db";

export interface PageDatabase {
  /** Runs one statement on a connection of the test's own. */
  execute(query: string, values?: unknown[]): Promise<void>;
  stop(): Promise<void>;
}

/** Every page of `context` talks to one fresh database as the window `label`. */
export async function bindRealSql(context: BrowserContext, label = "dashboard"): Promise<PageDatabase> {
  const server: SqlServer = await spawnSqlServer();
  await server.command("test", "load", { db: DB });
  // Speaks the bridge's text form: the value's JSON text, or "!" and the error text.
  await context.exposeBinding("__zorvekSql", async (_source, cmd: string, args: Record<string, unknown>) => {
    try {
      return JSON.stringify((await server.command(label, cmd, args)) ?? null);
    } catch (error) {
      return "!" + String(error);
    }
  });
  return {
    async execute(query, values = []) {
      await server.command("test", "execute", { db: DB, query, values });
    },
    stop: () => server.stop(),
  };
}
