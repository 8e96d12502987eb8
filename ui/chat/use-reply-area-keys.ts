// Keys and scrolling of the bar's reply area: the arrows scroll it, Control+K (Command+K on
// macOS) switches conversation mode, and a growing answer keeps its end in view when the
// response settings ask for it (a long answer that arrived at once grows as its parts are shown).
import { useEffect, type Dispatch, type RefObject, type SetStateAction } from "react";
import { getResponseSettings } from "@/ai/response-settings";

export interface ReplyAreaKeys {
  isPopoverOpen: boolean;
  keepEngaged: boolean;
  response: string;
  scrollAreaRef: RefObject<HTMLDivElement | null>;
  setKeepEngaged: Dispatch<SetStateAction<boolean>>;
  focusInputSoon: () => void;
}

export function useReplyAreaKeys({ isPopoverOpen, keepEngaged, response, scrollAreaRef, setKeepEngaged, focusInputSoon }: ReplyAreaKeys) {
  useEffect(() => {
    if (!isPopoverOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        scrollAreaRef.current?.scrollBy({ top: event.key === "ArrowDown" ? 100 : -100, behavior: "smooth" });
      } else if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setKeepEngaged((on) => !on);
        focusInputSoon();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isPopoverOpen, scrollAreaRef, setKeepEngaged, focusInputSoon]);

  useEffect(() => {
    if (response) keepAnswerEndInView(scrollAreaRef, keepEngaged);
  }, [response, keepEngaged, scrollAreaRef]);
}

/** Scrolls the reply area to the end of the answer, unless in conversation mode or the settings say not to. */
export function keepAnswerEndInView(scrollAreaRef: RefObject<HTMLDivElement | null>, keepEngaged: boolean): void {
  if (keepEngaged || !getResponseSettings().autoScroll) return;
  const area = scrollAreaRef.current;
  area?.scrollTo?.({ top: area.scrollHeight, behavior: "smooth" });
}
