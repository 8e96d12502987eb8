// The bar's question field: what is typed stays in the field and reaches the chat engine's draft
// once the keys pause (handed to the engine at each key, the text re-rendered the whole bar, and
// the field took keys at half the rate of a plain one). Whether the question is blank, which the
// send button and the follow-up chips follow, is told only when typing makes it blank or not
// blank. Sending reads the engine's draft, so `handOn` gives it the typed text first, at once.
import { useCallback, useRef, useState, type ChangeEvent, type RefObject } from "react";
import { flushSync } from "react-dom";
import { useTypedText } from "@/kit/use-typed-text";

const isBlank = (text: string) => text.trim() === "";

export function useQuestionText(input: string, setInput: (text: string) => void, inputRef: RefObject<HTMLInputElement | null>) {
  // Whether the typed text not yet handed on is blank; null once it has been handed on.
  const [typedBlank, setTypedBlank] = useState<boolean | null>(null);
  const told = useRef<boolean | null>(null);
  const latestInput = useRef(input);
  latestInput.current = input;

  const typed = useTypedText(input, (text) => {
    told.current = null;
    setTypedBlank(null);
    setInput(text);
  });
  const { ref: typedRef, defaultValue, onChange: keep, onBlur: flush } = typed;

  const ref = useCallback(
    (field: HTMLInputElement | null) => {
      typedRef.current = field;
      inputRef.current = field;
    },
    [typedRef, inputRef],
  );

  const onChange = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      keep(event);
      const blank = isBlank(event.target.value);
      if (blank === (told.current ?? isBlank(latestInput.current))) return;
      told.current = blank;
      setTypedBlank(blank);
    },
    [keep],
  );

  const handOn = useCallback(() => flushSync(flush), [flush]);

  return { field: { ref, defaultValue, onChange, onBlur: flush }, blank: typedBlank ?? isBlank(input), handOn };
}
