// The page side of the bridge to the native side: commands with a promise reply, and events.
// In the program the transport is WebKit's script-message handler; tests install a fake one.

/** `stream` names the answer stream an event belongs to, for the events that have one. */
export type EventHandler<T = unknown> = (event: { event: string; payload: T; stream?: string }) => void;

export interface Transport {
  /** Sends one command; resolves with its JSON value, rejects with the native error text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

interface WebKitHandlers {
  webkit?: { messageHandlers?: Record<string, { postMessage(msg: unknown): Promise<unknown> }> };
  __ZORVEK_WINDOW__?: { label: string; opaqueSurfaces?: boolean };
  __zorvekEvent?: (message: { event: string; payload: unknown; stream?: string }) => boolean;
}

const host = globalThis as unknown as WebKitHandlers;

// Functions and symbols have no JSON form; left to JSON.stringify they would vanish silently.
function refuseUnsendable(key: string, value: unknown): unknown {
  if (typeof value === "function" || typeof value === "symbol") {
    throw new TypeError(`${typeof value} in ${key ? `\`${key}\`` : "the arguments"} cannot be sent`);
  }
  return value;
}

/** The call as the one JSON text the native side reads; throws what cannot be sent. */
export function encodeMessage(cmd: string, args: Record<string, unknown>): string {
  try {
    return JSON.stringify({ cmd, args }, refuseUnsendable);
  } catch (e) {
    // Cycles, BigInts, functions and nesting too deep for the engine: refused here at once,
    // rather than left to a message that never arrives.
    throw `Command ${cmd} cannot be sent: ${e instanceof Error ? e.message : String(e)}`;
  }
}

const UNKNOWN_FORM = "The native side answered in an unknown form";

/**
 * The value of a native answer, or its error text thrown. The native side answers with the
 * value's JSON text, or with "!" and the error text (no JSON text starts so).
 */
export function decodeAnswer(text: unknown): unknown {
  if (typeof text !== "string") throw UNKNOWN_FORM;
  if (text.startsWith("!")) throw text.slice(1);
  try {
    return JSON.parse(text);
  } catch {
    throw UNKNOWN_FORM;
  }
}

const webkitTransport: Transport = {
  async invoke(cmd, args) {
    const handler = host.webkit?.messageHandlers?.zorvek;
    if (!handler) throw "The native bridge is not available in this page";
    const message = encodeMessage(cmd, args);
    let text: unknown;
    try {
      text = await handler.postMessage(message);
    } catch (e) {
      // The native side hands every answer over as the text of a rejection: the one form it can
      // answer in without making a JS value of its own.
      text = e instanceof Error ? e.message : undefined;
    }
    return decodeAnswer(text);
  },
};

let transport: Transport = webkitTransport;

export function setTransport(next: Transport | null): void {
  transport = next ?? webkitTransport;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport.invoke(cmd, args) as Promise<T>;
}

const listeners = new Map<string, Set<EventHandler>>();

/** Called by the native side (and by `emit`) for every app-wide event; whether anything listened. */
export function deliverEvent(event: string, payload: unknown, stream?: string): boolean {
  const handlers = [...(listeners.get(event) ?? [])];
  for (const handler of handlers) {
    try {
      handler(stream === undefined ? { event, payload } : { event, payload, stream });
    } catch (e) {
      console.error(`Event handler for ${event} failed:`, e);
    }
  }
  return handlers.length > 0;
}

host.__zorvekEvent = (message) => deliverEvent(message.event, message.payload, typeof message.stream === "string" ? message.stream : undefined);

/** Listens to an app-wide event from now on; gives the function that stops listening. */
export function subscribe<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(handler as EventHandler);
  return () => {
    set!.delete(handler as EventHandler);
  };
}

/** Listens to an app-wide event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  return subscribe(event, handler);
}

/** Sends an app-wide event to every window (this one included) through the native side. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload: payload ?? null });
}

/** The label of the window this page is shown in ("main", "dashboard", "capture-overlay-N"). */
export function currentWindowLabel(): string {
  return host.__ZORVEK_WINDOW__?.label ?? "main";
}

/**
 * Calls `apply` with whether this window's surfaces must be opaque, at once and whenever the
 * native side says it changed (a compositing manager started or stopped). They must where the
 * window's see-through pixels would show black (nothing blends the window with the desktop) and
 * where the engine blends each repaint over the window's earlier frames (a see-through part keeps
 * traces of everything once drawn under it). Gives the function that stops following.
 */
export function followOpaqueSurfaces(apply: (opaque: boolean) => void): () => void {
  apply(host.__ZORVEK_WINDOW__?.opaqueSurfaces === true);
  return subscribe<{ opaque?: unknown } | null>("window-surfaces", ({ payload }) => apply(payload?.opaque === true));
}
