import type { FakeServer } from "./fake-server.mjs";
export const PLAIN_PIECES: string[];
export const PLAIN_ANSWER: string;
export const AWKWARD_PIECES: string[];
export const AWKWARD_ANSWER: string;
export const SLOW_PIECES: number;
export const STT_TEXT: string;
export function startFakeHostedService(options?: { port?: number; tls?: boolean }): Promise<FakeServer>;
