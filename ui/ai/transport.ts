// What provider and speech-to-text requests share: they are sent by the native HTTP plug-in,
// never by the web view's fetch. Our pages' origin is our own scheme, which no provider's CORS
// allow-list knows; the plug-in sends exactly the request the curl template describes, with no
// preflight and no Origin header, as the same command in a terminal would.
export { pluginFetch as providerFetch } from "@/shell/http";

/** Milliseconds a provider stream may stay silent before it is ended. */
const STREAM_IDLE_LIMIT_MS = 60_000;

// End-to-end tests shorten the limit by setting this on the page's global object.
const IDLE_LIMIT_OVERRIDE = "__zorvekStreamIdleLimitMs";

export function streamIdleLimitMs(): number {
  const override = (globalThis as Record<string, unknown>)[IDLE_LIMIT_OVERRIDE];
  return typeof override === "number" && Number.isFinite(override) && override > 0 ? override : STREAM_IDLE_LIMIT_MS;
}

export class StreamIdleError extends Error {
  constructor(limitMs: number) {
    const seconds = Math.round(limitMs / 100) / 10;
    super(`The provider sent nothing for ${seconds} seconds, so the answer was stopped. Send the question again to retry.`);
    this.name = "StreamIdleError";
  }
}

/**
 * Waits for `step` at most `limitMs`; past that `onIdle` runs (it stops the transfer) and the
 * wait ends with a StreamIdleError. The limit counts silence, not the whole transfer: each step
 * of a stream gets its own.
 */
export async function withinIdleLimit<T>(step: Promise<T>, limitMs: number, onIdle: () => void): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const idle = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // Settled before the transfer stops: stopping it may end `step` at once.
      reject(new StreamIdleError(limitMs));
      onIdle();
    }, limitMs);
  });
  try {
    return await Promise.race([step, idle]);
  } finally {
    clearTimeout(timer);
  }
}

/** Appends filled query pairs, form-encoded, after "?" (or "&" when the address has one). */
export function withQuery(address: string, params: Record<string, string> | undefined): string {
  if (!params || Object.keys(params).length === 0) return address;
  const query = new URLSearchParams(params).toString();
  return `${address}${address.includes("?") ? "&" : "?"}${query}`;
}

/** Removes every header of that name, whatever its spelling. */
export function withoutHeader(headers: Record<string, string>, name: string): Record<string, string> {
  const lower = name.toLowerCase();
  return Object.fromEntries(Object.entries(headers).filter(([key]) => key.toLowerCase() !== lower));
}

export function isAbort(error: unknown): boolean {
  return (error instanceof Error || error instanceof DOMException) && error.name === "AbortError";
}

/** The body of a failed reply as text; a body that cannot be read counts as empty. */
export async function textOrEmpty(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return "";
  }
}
