// A long answer arriving at once is shown a part at a time: the first part in the render that
// receives it, each further part after the page has painted the one before. What a part shows is
// what the renderer would show of an answer still streaming, so a burst looks like a fast stream,
// and its first screenful is on screen long before the rest has been laid out. Text that grows by
// small pieces (a streamed answer) is shown whole at every render.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { afterPaint } from "./after-paint";

/** Characters of new text one render may add. */
export const PART_CHARS = 3000;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Where the part of `text` that starts at `from` should end: at the first blank line at least
 * `size` characters on that is outside a fenced code block and a math block, or at the end.
 */
export function partEnd(text: string, from: number, size = PART_CHARS): number {
  const target = from + size;
  if (target >= text.length) return text.length;
  let fence: string | null = null;
  let math = false;
  let start = 0;
  while (start < text.length) {
    const newline = text.indexOf("\n", start);
    const end = newline < 0 ? text.length : newline;
    const line = text.slice(start, end);
    const opener = FENCE.exec(line)?.[1];
    if (fence) {
      if (opener && opener[0] === fence[0] && opener.length >= fence.length && line.trim() === opener) fence = null;
    } else if (opener) {
      fence = opener;
    } else if (line.trim() === "$$") {
      math = !math;
    } else if (line.trim() === "" && !math && start >= target) {
      return Math.min(end + 1, text.length);
    }
    if (newline < 0) break;
    start = newline + 1;
  }
  return text.length;
}

/** The part of `text` to show now. */
export function useProgressiveText(text: string): string {
  const shown = useRef("");
  const [, setParts] = useState(0);
  const from = text.startsWith(shown.current) ? shown.current.length : 0;
  const part = text.length - from <= PART_CHARS ? text : text.slice(0, partEnd(text, from));
  const partial = part.length < text.length;

  useLayoutEffect(() => {
    shown.current = part;
  });
  useEffect(() => (partial ? afterPaint(() => setParts((n) => n + 1)) : undefined), [partial, part]);
  return part;
}
