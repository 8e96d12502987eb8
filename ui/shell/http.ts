// Page side of the native HTTP plug-in: a fetch for addresses the web view does not fetch
// itself. The request is started natively, the head awaited, and the body pulled chunk by
// chunk into a ReadableStream; the abort signal cancels the native transfer.
import { invoke } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { errorMessage } from "./error-message";

export interface PluginFetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
  signal?: AbortSignal;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

interface BodyChunk {
  data: string; // base64
  done: boolean;
}

function abortError(): Error {
  return new DOMException("The operation was aborted.", "AbortError");
}

/** The body as bytes, and the content type a form or blob body brings (a multipart boundary). */
async function encodeBody(body: BodyInit | null | undefined): Promise<{ data: string | null; contentType: string | null }> {
  if (body === null || body === undefined) return { data: null, contentType: null };
  const encoded = new Response(body);
  const bytes = new Uint8Array(await encoded.arrayBuffer());
  return { data: bytesToBase64(bytes), contentType: encoded.headers.get("content-type") };
}

export async function pluginFetch(url: string, init: PluginFetchInit = {}): Promise<Response> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const method = (init.method ?? "GET").toUpperCase();
  const { data, contentType } = await encodeBody(method === "GET" || method === "HEAD" ? null : init.body);
  const headers = Object.entries(init.headers ?? {});
  if (contentType && !headers.some(([name]) => name.toLowerCase() === "content-type")) {
    headers.push(["Content-Type", contentType]);
  }
  const rid = await invoke<number>("plugin:http|fetch", { method, url, headers, data });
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
