// Windows tell each other when a stored conversation gains an exchange: the bar, the conversation
// page and the history list each hold a copy of what they show, and a copy that is not read again
// after another window wrote would leave out that window's messages.
import { useEffect, useRef } from "react";
import { emit, listen } from "@/shell/bridge";

/** App-wide event sent with {id} after an exchange is stored in that conversation. */
export const CONVERSATION_CHANGED_EVENT = "conversation-changed";

/** Tells every window (this one too) that the conversation changed; a failure is only logged. */
export function announceConversationChange(id: string): void {
  emit(CONVERSATION_CHANGED_EVENT, { id }).catch((error: unknown) => console.error("Failed to announce the changed conversation:", error));
}

/** Calls `onChange` with the id of every conversation changed, in any window, while mounted. */
export function useConversationChanges(onChange: (id: string) => void): void {
  const latest = useRef(onChange);
  latest.current = onChange;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void listen<{ id?: unknown }>(CONVERSATION_CHANGED_EVENT, ({ payload }) => {
      if (typeof payload?.id === "string") latest.current(payload.id);
    }).then((s) => (stopped ? s() : (stop = s)));
    return () => {
      stopped = true;
      stop?.();
    };
  }, []);
}
