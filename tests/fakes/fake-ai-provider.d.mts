import type { FakeServer } from "./fake-server.mjs";
export const STREAM_PIECES: string[];
export const STREAM_ANSWER: string;
export const JSON_ANSWER: string;
export function sseText(eol?: string): string;
export function startFakeAiProvider(options?: { port?: number; tls?: boolean; cors?: boolean }): Promise<FakeServer>;
export const CHAT_PIECES: string[];
export const CHAT_ANSWER: string;
export const SLOW_PIECES: number;
