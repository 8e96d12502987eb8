// The HTTP plug-in's four commands answered by Node's own HTTP client, for unit tests of code
// that sends through the plug-in. Like the native plug-in it is an ordinary client: no CORS, no
// Origin header. The page's global fetch is replaced by one that fails the test, so a request
// that bypasses the plug-in is caught.
import { vi } from "vitest";
import { installFakeBridge, type FakeBridge, type FakeHandler } from "@/shell/fake-bridge";

const nodeFetch = globalThis.fetch.bind(globalThis);

interface Transfer {
  controller: AbortController;
  request: { method: string; url: string; headers: [string, string][]; data: string | null; text?: string | null };
  reader?: ReadableStreamDefaultReader<Uint8Array>;
}

export function httpPluginHandlers(): Record<string, FakeHandler> {
  const transfers = new Map<number, Transfer>();
  let next = 1;
  const transfer = (args: Record<string, unknown>) => {
    const found = transfers.get(Number(args.rid));
    if (!found) throw "unknown request id";
    return found;
  };
  return {
    "plugin:http|fetch": (args) => {
      const rid = next++;
      transfers.set(rid, { controller: new AbortController(), request: args as Transfer["request"] });
      return rid;
    },
    "plugin:http|fetch_send": async (args) => {
      const t = transfer(args);
      const { method, url, headers, data, text } = t.request;
      let response: Response;
      try {
        response = await nodeFetch(url, {
          method,
          headers,
          body: typeof text === "string" ? text : data === null || data === undefined ? undefined : Buffer.from(data, "base64"),
          signal: t.controller.signal,
        });
      } catch (error) {
        throw error instanceof Error ? String((error.cause as Error | undefined)?.message ?? error.message) : String(error);
      }
      t.reader = response.body?.getReader();
      return { status: response.status, statusText: response.statusText, url: response.url, headers: [...response.headers] };
    },
    "plugin:http|fetch_read_body": async (args) => {
      const t = transfer(args);
      const chunk = t.reader ? await t.reader.read().catch((error: Error) => Promise.reject(error.message)) : { done: true, value: undefined };
      if (chunk.done) transfers.delete(Number(args.rid));
      return { data: chunk.value ? Buffer.from(chunk.value).toString("base64") : "", done: chunk.done };
    },
    "plugin:http|fetch_cancel": (args) => {
      transfers.get(Number(args.rid))?.controller.abort();
      transfers.delete(Number(args.rid));
      return null;
    },
  };
}

/** A fake bridge with the HTTP plug-in (and any other handlers given); the page's fetch fails. */
export function installHttpPlugin(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  vi.stubGlobal("fetch", () => Promise.reject(new Error("the page's own fetch was used for a provider request")));
  return installFakeBridge({ ...httpPluginHandlers(), ...handlers });
}
