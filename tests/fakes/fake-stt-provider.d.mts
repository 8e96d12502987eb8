import type { FakeServer } from "./fake-server.mjs";
export function startFakeSttProvider(options?: { port?: number; tls?: boolean; cors?: boolean }): Promise<FakeServer>;
