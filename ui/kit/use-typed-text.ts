// The text of a field that much else follows (a stored setting both windows read, a page that
// renders from it): what is typed shows in the field at once and is handed on once the keys
// pause, when the field loses the focus, and when it goes away. While the keys come the field
// holds its own text and nothing renders: a key costs the page no more than in a plain field.
// A value handed in from outside (another window, a form filled or reset) shows in the field
// unless keys typed there are still waiting to be handed on.
//
// What must not wait for the pause has two ways round it. `store` takes the text at every key,
// for a stored setting another window acts on (it writes the storage and renders nothing here).
// `blankTurns` hands the text on at once when a key makes it blank or not blank, for a page that
// shows whether the field holds text (a button enabled by it must be enabled by the first key).
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent } from "react";

export const TYPING_PAUSE_MS = 150;

export interface TypedTextOptions {
  /** Takes the text at every key, before it is handed on. */
  store?: (text: string) => void;
  /** Hands the text on at once when a key turns it blank or not blank. */
  blankTurns?: boolean;
}

const isBlank = (text: string) => text.trim() === "";

export function useTypedText<E extends HTMLInputElement | HTMLTextAreaElement = HTMLInputElement>(
  value: string,
  commit: (text: string) => void,
  { store, blankTurns = false }: TypedTextOptions = {},
) {
  const field = useRef<E>(null);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ commit, store, value });
  latest.current = { commit, store, value };
  // Later values reach the field through the layout effect below; a default that followed them
  // would have React write the field's value attribute again at every hand-on.
  const [initial] = useState(value);

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    const text = pending.current;
    if (text === null) return;
    pending.current = null;
    latest.current.commit(text);
  }, []);
  useEffect(() => flush, [flush]);

  useLayoutEffect(() => {
    if (pending.current === null && field.current && field.current.value !== value) field.current.value = value;
  }, [value]);

  const onChange = useCallback(
    (event: ChangeEvent<E>) => {
      const text = event.target.value;
      latest.current.store?.(text);
      pending.current = text;
      clearTimeout(timer.current);
      if (blankTurns && isBlank(text) !== isBlank(latest.current.value)) flush();
      else timer.current = setTimeout(flush, TYPING_PAUSE_MS);
    },
    [flush, blankTurns],
  );

  return { ref: field, defaultValue: initial, onChange, onBlur: flush };
}
