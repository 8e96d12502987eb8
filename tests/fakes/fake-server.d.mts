// Types of the fakes for the TypeScript tests that import them.
export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  rawHeaders: string[];
  body: string;
  bodyBase64: string;
  finished: boolean;
  closedEarly: boolean;
  form?: ({ name: string; value: string } | { name: string; fileName: string; type: string; size: number })[];
}

export interface FakeServer {
  port: number;
  url: string;
  requests: RecordedRequest[];
  close(): Promise<void>;
}

export const CORS_HEADERS: Record<string, string>;
export function startFakeServer(handle: unknown, options?: { port?: number; tls?: boolean; cors?: boolean }): Promise<FakeServer>;
