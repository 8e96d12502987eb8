// The real SQL plug-in (tests/db/sql_stdio_server) behind the page's bridge, so storage code is
// tested against the program's own schema, triggers and connection rules.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { setTransport } from "@/shell/bridge";
import type { FakeHandler } from "@/shell/fake-bridge";

// CTest names the helper; run by hand, the tests use the one in the usual build folder.
const BUILT = path.resolve(import.meta.dirname, "../../build/tests/db/sql_stdio_server");
export const SQL_SERVER = process.env.ZORVEK_SQL_SERVER ?? (existsSync(BUILT) ? BUILT : "");

export interface RealDatabase {
  /** The database file, for checks made outside the page. */
  file: string;
  /** Runs one plug-in command as the given window ("dashboard" is loaded), bypassing the page code. */
  command(window: string, cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** What the shell does when a window is destroyed: its connection is closed. */
  closeWindow(window: string): Promise<void>;
  /** Fails the next plug-in "execute" whose statement starts with `prefix`, after `skip` matches. */
  failNextExecute(prefix: string, error: string, skip?: number): void;
  /** Holds the page's next "select" whose query `matches` until the hold is released (then it
   * runs) or failed (then it is refused with `error`), as a slow or failing read would. */
  holdNextSelect(matches: (query: string) => boolean): { release(): void; fail(error: string): void };
  /** Makes the page's later statements come from another window's connection. */
  actAs(window: string): void;
  stop(): Promise<void>;
}

/** `others` answers the commands that are not the SQL plug-in's. */
export async function startRealDatabase(window = "main", others: Record<string, FakeHandler> = {}): Promise<RealDatabase> {
  let pageWindow = window;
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
    queue = run.then(() => undefined, () => undefined);
    return run;
  };
  const command = async (win: string, cmd: string, args: Record<string, unknown> = {}) => {
    const answer = await send({ window: win, cmd, args });
    if ("err" in answer) throw answer.err;
    return answer.ok;
  };

  // A second window's connection, for checks made beside the page under test.
  await command("dashboard", "load", { db: "sqlite:zorvek.db" });

  const failures: { prefix: string; error: string; skip: number }[] = [];
  const holds: { matches: (query: string) => boolean; gate: Promise<void> }[] = [];
  setTransport({
    invoke(cmd, args) {
      const name = cmd.replace(/^plugin:sql\|/, "");
      if (name === cmd) {
        const other = others[cmd];
        return other ? Promise.resolve().then(() => other(args)) : Promise.reject(`Command ${cmd} not found`);
      }
      if (name === "execute") {
        const query = String(args.query);
        const failure = failures.find((f) => query.startsWith(f.prefix));
        if (failure) {
          if (failure.skip === 0) {
            failures.splice(failures.indexOf(failure), 1);
            return Promise.reject(failure.error);
          }
          failure.skip -= 1;
        }
      }
      if (name === "select") {
        const hold = holds.find((h) => h.matches(String(args.query)));
        if (hold) {
          holds.splice(holds.indexOf(hold), 1);
          return hold.gate.then(() => command(pageWindow, name, args));
        }
      }
      return command(pageWindow, name, args);
    },
  });

  return {
    file: ready.ready,
    command,
    async closeWindow(win) {
      await send({ window: win, cmd: "window_closed" });
    },
    failNextExecute(prefix, error, skip = 0) {
      failures.push({ prefix, error, skip });
    },
    holdNextSelect(matches) {
      let release = () => {};
      let fail = (_error: string) => {};
      const gate = new Promise<void>((resolve, reject) => {
        release = resolve;
        fail = reject;
      });
      holds.push({ matches, gate });
      return { release, fail };
    },
    actAs(win) {
      pageWindow = win;
    },
    async stop() {
      setTransport(null);
      child.stdin.end();
      await new Promise((resolve) => child.once("exit", resolve));
    },
  };
}
