// The text of a field that much else follows (a stored setting both windows read, a page that
// renders from it): what is typed shows in the field at once and is handed on once the keys
// pause, when the field loses the focus, and when it goes away. A burst of keys then renders the
// field alone, not all that follows its value, one render and one stored write per key.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from "react";

export const TYPING_PAUSE_MS = 150;

export function useTypedText(value: string, commit: (text: string) => void) {
  const [typed, setTyped] = useState<string | null>(null);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestCommit = useRef(commit);
  latestCommit.current = commit;

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    const text = pending.current;
    if (text === null) return;
    pending.current = null;
    latestCommit.current(text);
    setTyped(null);
  }, []);
  useEffect(() => flush, [flush]);

  const onChange = useCallback(
    (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      pending.current = event.target.value;
      setTyped(event.target.value);
      clearTimeout(timer.current);
      timer.current = setTimeout(flush, TYPING_PAUSE_MS);
    },
    [flush],
  );

  return { value: typed ?? value, onChange, onBlur: flush };
}
