// The real SQL plug-in (tests/db/sql_stdio_server) as a child process: one JSON request a line,
// answered in order. Used behind the page's bridge in the unit tests and in the browser tests.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";

// CTest names the helper; run by hand, the tests use the one in the usual build folder.
const BUILT = path.resolve(import.meta.dirname, "../../build/tests/db/sql_stdio_server");
export const SQL_SERVER = process.env.ZORVEK_SQL_SERVER ?? (existsSync(BUILT) ? BUILT : "");

export interface SqlServer {
  /** The database file, for checks made outside the page. */
  file: string;
  /** Runs one plug-in command ("load", "select", "execute", …) as the given window. */
  command(window: string, cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** What the shell does when a window is destroyed: its connection is closed. */
  closeWindow(window: string): Promise<void>;
  stop(): Promise<void>;
}

export async function spawnSqlServer(): Promise<SqlServer> {
  const child: ChildProcessWithoutNullStreams = spawn(SQL_SERVER, [], { stdio: ["pipe", "pipe", "pipe"] });
  const lines = createInterface({ input: child.stdout });
  const waiting: ((line: string) => void)[] = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const nextLine = () => new Promise<string>((resolve) => waiting.push(resolve));

  const ready = JSON.parse(await nextLine()) as { ready: string };
  let queue = Promise.resolve();
  const send = (request: unknown): Promise<{ ok?: unknown; err?: string }> => {
    const run = queue.then(async () => {
      const answer = nextLine();
      child.stdin.write(JSON.stringify(request) + "\n");
      return JSON.parse(await answer) as { ok?: unknown; err?: string };
    });
    queue = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  };

  return {
    file: ready.ready,
    async command(window, cmd, args = {}) {
      const answer = await send({ window, cmd, args });
      if ("err" in answer) throw answer.err;
      return answer.ok;
    },
    async closeWindow(window) {
      await send({ window, cmd: "window_closed" });
    },
    async stop() {
      child.stdin.end();
      await new Promise((resolve) => child.once("exit", resolve));
    },
  };
}
