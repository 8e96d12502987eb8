// The real SQL plug-in (tests/db/sql_stdio_server) behind the page's bridge, so storage code is
// tested against the program's own schema, triggers and connection rules.
import { setTransport } from "@/shell/bridge";
import type { FakeHandler } from "@/shell/fake-bridge";
import { SQL_SERVER, spawnSqlServer } from "./sql-server";

export { SQL_SERVER };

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
  const server = await spawnSqlServer();
  const command = server.command;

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
    file: server.file,
    command,
    closeWindow: server.closeWindow,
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
      await server.stop();
    },
  };
}
