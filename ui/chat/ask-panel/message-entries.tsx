// The messages of a conversation as the ask panel lists them, newest first. Only the newest
// entries are rendered at first and more are added as the list is scrolled towards its end, so
// a conversation of thousands of messages opens in the bar as fast as a short one.
import { useEffect, useRef, useState } from "react";
import type { Message } from "../records";
import { MessageEntry } from "./message-entry";

/** Entries rendered at first, and added each time the end of the list comes near. */
export const ENTRIES_PER_STEP = 12;

export function MessageEntries({
  messages,
  assistantName,
  className,
  entryClassName,
}: {
  /** Newest first. */
  messages: readonly Message[];
  assistantName: string;
  className?: string;
  entryClassName?: (message: Message) => string | undefined;
}) {
  const [shown, setShown] = useState(ENTRIES_PER_STEP);
  const end = useRef<HTMLLIElement | null>(null);

  useEffect(() => {
    const sentinel = end.current;
    if (!sentinel || shown >= messages.length || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShown((n) => n + ENTRIES_PER_STEP);
      },
      { rootMargin: "0px 0px 400px 0px" },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [shown, messages.length]);

  return (
    <ol className={className}>
      {messages.slice(0, shown).map((message) => (
        <MessageEntry key={message.id} message={message} assistantName={assistantName} className={entryClassName?.(message)} />
      ))}
      {shown < messages.length && <li ref={end} aria-hidden className="h-4" />}
    </ol>
  );
}
