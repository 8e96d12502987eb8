// The text of a field that much else follows (a stored setting both windows read, a page that
// renders from it): what is typed shows in the field at once and is handed on once the keys
// pause, when the field loses the focus, and when it goes away. While the keys come the field
// holds its own text and nothing renders: a key costs the page no more than in a plain field.
// A value handed in from outside (another window, a form filled or reset) shows in the field
// unless keys typed there are still waiting to be handed on.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent } from "react";

export const TYPING_PAUSE_MS = 150;

export function useTypedText<E extends HTMLInputElement | HTMLTextAreaElement = HTMLInputElement>(value: string, commit: (text: string) => void) {
  const field = useRef<E>(null);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestCommit = useRef(commit);
  latestCommit.current = commit;
  // Later values reach the field through the layout effect below; a default that followed them
  // would have React write the field's value attribute again at every hand-on.
  const [initial] = useState(value);

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    const text = pending.current;
    if (text === null) return;
    pending.current = null;
    latestCommit.current(text);
  }, []);
  useEffect(() => flush, [flush]);

  useLayoutEffect(() => {
    if (pending.current === null && field.current && field.current.value !== value) field.current.value = value;
  }, [value]);

  const onChange = useCallback(
    (event: ChangeEvent<E>) => {
      pending.current = event.target.value;
      clearTimeout(timer.current);
      timer.current = setTimeout(flush, TYPING_PAUSE_MS);
    },
    [flush],
  );

  return { ref: field, defaultValue: initial, onChange, onBlur: flush };
}
