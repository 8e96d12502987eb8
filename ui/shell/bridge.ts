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
  __ZORVEK_WINDOW__?: { label: string };
  __zorvekEvent?: (message: { event: string; payload: unknown; stream?: string }) => void;
}

const host = globalThis as unknown as WebKitHandlers;

const webkitTransport: Transport = {
  async invoke(cmd, args) {
    const handler = host.webkit?.messageHandlers?.zorvek;
    if (!handler) throw "The native bridge is not available in this page";
    try {
      return await handler.postMessage({ cmd, args });
    } catch (e) {
      // The native side rejects with a plain text; keep it a plain text for callers.
      throw e instanceof Error ? e.message : String(e);
    }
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

/** Called by the native side (and by `emit`) for every app-wide event. */
export function deliverEvent(event: string, payload: unknown, stream?: string): void {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(stream === undefined ? { event, payload } : { event, payload, stream });
    } catch (e) {
      console.error(`Event handler for ${event} failed:`, e);
    }
  }
}

host.__zorvekEvent = (message) =>
  deliverEvent(message.event, message.payload, typeof message.stream === "string" ? message.stream : undefined);

/** Listens to an app-wide event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(handler as EventHandler);
  return () => {
    set!.delete(handler as EventHandler);
  };
}

/** Sends an app-wide event to every window (this one included) through the native side. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload: payload ?? null });
}

/** The label of the window this page is shown in ("main", "dashboard", "capture-overlay-N"). */
export function currentWindowLabel(): string {
  return host.__ZORVEK_WINDOW__?.label ?? "main";
}
