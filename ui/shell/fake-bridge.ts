// A stand-in for the native side in tests: answers commands from a table of handlers and
// records every call.
import { setTransport } from "./bridge";

export type FakeHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handle(cmd: string, handler: FakeHandler): void;
  restore(): void;
}

export function installFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const table = new Map(Object.entries(handlers));
  const fake: FakeBridge = {
    calls: [],
    handle(cmd, handler) {
      table.set(cmd, handler);
    },
    restore() {
      setTransport(null);
    },
  };
  setTransport({
    async invoke(cmd, args) {
      fake.calls.push({ cmd, args });
      const handler = table.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    },
  });
  return fake;
}
