// Page side of the native HTTP plug-in: a fetch for addresses the web view does not fetch
// itself. The request is started natively, the head awaited (with the body bytes that came with
// it), and the rest of the body pulled chunk by chunk into a ReadableStream; the abort signal
// cancels the native transfer.
//
// A text body (every provider request) goes as it is, at once, so the request leaves in the same
// task in which it was made: a page that sends and then updates its view never holds the request
// back behind its own rendering.
import { invoke } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { errorMessage } from "./error-message";

export interface PluginFetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
  signal?: AbortSignal;
}

interface BodyChunk {
  data: string; // base64
  done: boolean;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  /** The body bytes that came with the head. */
  body?: BodyChunk;
}

/** A body as the native side takes it: bytes as base64 text, or text as it is. */
interface EncodedBody {
  data: string | null;
  text?: string;
  contentType: string | null;
}

function abortError(): Error {
  return new DOMException("The operation was aborted.", "AbortError");
}

/** A text or byte body, encoded now; null for the kinds that are encoded asynchronously. */
function encodeBodyNow(body: BodyInit | null | undefined): EncodedBody | null {
  if (body === null || body === undefined) return { data: null, contentType: null };
  // Text goes as it is: encoding a long conversation as base64 took longer than sending it.
  if (typeof body === "string") return { data: null, text: body, contentType: "text/plain;charset=UTF-8" };
  if (body instanceof Uint8Array) return { data: bytesToBase64(body), contentType: null };
  if (body instanceof ArrayBuffer) return { data: bytesToBase64(new Uint8Array(body)), contentType: null };
  return null;
}

/** The body as bytes, and the content type a form or blob body brings (a multipart boundary). */
async function encodeBody(body: BodyInit): Promise<EncodedBody> {
  const encoded = new Response(body);
  const bytes = new Uint8Array(await encoded.arrayBuffer());
  return { data: bytesToBase64(bytes), contentType: encoded.headers.get("content-type") };
}

export function pluginFetch(url: string, init: PluginFetchInit = {}): Promise<Response> {
  if (init.signal?.aborted) return Promise.reject(abortError());
  const method = (init.method ?? "GET").toUpperCase();
  const body = method === "GET" || method === "HEAD" ? null : init.body;
  const now = encodeBodyNow(body);
  return now ? start(url, method, init, now) : encodeBody(body!).then((encoded) => start(url, method, init, encoded));
}

async function start(url: string, method: string, init: PluginFetchInit, { data, text, contentType }: EncodedBody): Promise<Response> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const headers = Object.entries(init.headers ?? {});
  if (contentType && !headers.some(([name]) => name.toLowerCase() === "content-type")) {
    headers.push(["Content-Type", contentType]);
  }
  const rid = await invoke<number>("plugin:http|fetch", text === undefined ? { method, url, headers, data } : { method, url, headers, data, text });
  const cancel = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  signal?.addEventListener("abort", cancel, { once: true });

  let head: ResponseHead;
  try {
    head = await invoke<ResponseHead>("plugin:http|fetch_send", { rid });
  } catch (e) {
    signal?.removeEventListener("abort", cancel);
    if (signal?.aborted) throw abortError();
    throw new TypeError(errorMessage(e, String(e)));
  }

  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      const first = head.body;
      if (first?.data) controller.enqueue(base64ToBytes(first.data));
      if (first?.done) {
        signal?.removeEventListener("abort", cancel);
        controller.close();
      }
    },
    async pull(controller) {
      if (signal?.aborted) {
        controller.error(abortError());
        return;
      }
      try {
        const chunk = await invoke<BodyChunk>("plugin:http|fetch_read_body", { rid });
        if (signal?.aborted) {
          controller.error(abortError());
          return;
        }
        if (chunk.data) controller.enqueue(base64ToBytes(chunk.data));
        if (chunk.done) {
          signal?.removeEventListener("abort", cancel);
          controller.close();
        }
      } catch (e) {
        signal?.removeEventListener("abort", cancel);
        controller.error(signal?.aborted ? abortError() : new TypeError(errorMessage(e, String(e))));
      }
    },
    cancel() {
      signal?.removeEventListener("abort", cancel);
      cancel();
    },
  });
  const nullBody = [204, 205, 304].includes(head.status) || method === "HEAD";
  if (nullBody) stream.cancel().catch(() => undefined);
  return new Response(nullBody ? null : stream, { status: head.status, statusText: head.statusText, headers: head.headers });
}
