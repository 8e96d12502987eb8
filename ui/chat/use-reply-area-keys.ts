// Keys and scrolling of the bar's reply area: the arrows scroll it, Control+K (Command+K on
// macOS) switches conversation mode, and the answer's end stays in view when the response
// settings ask for it (see answer-end).
import { useEffect, useLayoutEffect, useRef, type Dispatch, type RefObject, type SetStateAction } from "react";
import { getResponseSettings } from "@/ai/response-settings";
import { type AnswerEndFollower, followAnswerEnd } from "./answer-end";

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

  // Not in conversation mode, where earlier messages follow the answer, nor when the settings
  // say not to; read when the area changes, so a change of either applies at once.
  const wanted = useRef<() => boolean>(() => false);
  wanted.current = () => Boolean(response) && !keepEngaged && getResponseSettings().autoScroll;
  const follower = useRef<AnswerEndFollower | null>(null);
  useEffect(() => {
    const area = scrollAreaRef.current;
    if (!isPopoverOpen || !area) return;
    const following = followAnswerEnd(area, () => wanted.current());
    follower.current = following;
    return () => {
      following.stop();
      follower.current = null;
    };
  }, [isPopoverOpen, scrollAreaRef]);

  // A text that does not go on from the last one is a new answer (the clearing for the next
  // question and its first piece may come in one render on a busy machine).
  const lastResponse = useRef("");
  useLayoutEffect(() => {
    const before = lastResponse.current;
    lastResponse.current = response;
    if (response && !(before && response.startsWith(before))) follower.current?.followNewAnswer();
  }, [response]);
}
