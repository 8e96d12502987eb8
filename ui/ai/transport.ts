// Which fetch sends a provider request: the web view's own for ordinary web addresses, the
// native HTTP plug-in for any other address the template yields.
import { pluginFetch } from "@/shell/http";

export interface TransportInit {
  method: string;
  headers: Record<string, string>;
  body?: BodyInit;
  signal?: AbortSignal;
}

export type Transport = (url: string, init: TransportInit) => Promise<Response>;

export function transportFor(address: string): Transport {
  if (address.includes("http")) return (url, init) => globalThis.fetch(url, init);
  return pluginFetch;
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

export function messageOf(error: unknown, fallback = "Unknown error"): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === "string") return error || fallback;
  return fallback;
}

/** The body of a failed reply as text; a body that cannot be read counts as empty. */
export async function textOrEmpty(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return "";
  }
}
