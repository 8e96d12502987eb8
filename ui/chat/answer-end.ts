// The end of the answer in the bar's reply area stays in view while anything in the area changes
// size: the answer growing piece by piece, the renderer replacing the plain text it showed while it
// loaded, a table or a diagram taking its room, the area itself shrinking when the follow-up
// chips appear below it. A reader who scrolls up is left where they are until they scroll back to
// the end.

/** How close to the end (in pixels) still counts as at the end. */
const AT_END = 2;
/** How long after the reader's wheel, key or touch a move up of the view is taken as theirs. */
const READER_MOVE_MS = 1500;
/** The keys that scroll the area from anywhere in the bar, the question field too. */
const BAR_SCROLL_KEYS = new Set(["ArrowUp", "ArrowDown"]);
/** The keys that scroll it from outside a text field (in one they move the caret). */
const PAGE_SCROLL_KEYS = new Set(["PageUp", "PageDown", "Home", "End", " "]);

function scrollsTheArea(event: KeyboardEvent): boolean {
  if (BAR_SCROLL_KEYS.has(event.key)) return true;
  const target = event.target;
  const inText = target instanceof HTMLElement && (target.isContentEditable || target.matches("input, textarea, select"));
  return !inText && PAGE_SCROLL_KEYS.has(event.key);
}

export interface AnswerEndFollower {
  /** A new answer begins: follow its end, wherever the reader had left the last one. */
  followNewAnswer(): void;
  stop(): void;
}

/** Follows the end of `area` (a scroller) while `wanted()` says so. */
export function followAnswerEnd(area: HTMLElement, wanted: () => boolean): AnswerEndFollower {
  let following = true;
  let lastTop = area.scrollTop;
  const atEnd = () => area.scrollHeight - area.scrollTop - area.clientHeight <= AT_END;

  // Only the reader moves the view up: the area's own growth moves nothing, and scrolling to the
  // end only moves it down. The engine's scroll anchoring would move it up too, when a line above
  // the view goes (the loading line as the answer completes) while the area shrinks.
  area.style.overflowAnchor = "none";
  // A move up counts as the reader's only when they just moved: the area shrinking (a new
  // question clears the last answer, the renderer replaces its plain text) pulls the view up too,
  // and on a busy machine it has grown again by the time the scroll is reported.
  let readerAt = -Infinity;
  let readerHolds = false;
  const readerMoves = (event: Event) => {
    // Of the keys, only those that scroll: Enter sends the next question, which clears the area.
    if (event instanceof KeyboardEvent && !scrollsTheArea(event)) return;
    readerAt = performance.now();
  };
  const readerPresses = () => {
    readerHolds = true;
  };
  const readerReleases = () => {
    readerHolds = false;
  };
  const byReader = () => readerHolds || performance.now() - readerAt < READER_MOVE_MS;
  const onScroll = () => {
    if (atEnd()) following = true;
    else if (area.scrollTop < lastTop - 1 && byReader()) following = false;
    lastTop = area.scrollTop;
  };
  const toEnd = () => {
    if (following && wanted() && !atEnd()) area.scrollTo({ top: area.scrollHeight, behavior: "smooth" });
  };

  const sizes = new ResizeObserver(toEnd);
  sizes.observe(area);
  for (const child of area.children) sizes.observe(child);
  const children = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.removedNodes) if (node instanceof Element) sizes.unobserve(node);
      for (const node of record.addedNodes) if (node instanceof Element) sizes.observe(node);
    }
  });
  children.observe(area, { childList: true });
  area.addEventListener("scroll", onScroll, { passive: true });
  // The arrow keys scroll the area from anywhere in the bar; a press on the area may drag its
  // scroll bar.
  const moves = ["wheel", "touchmove", "keydown"] as const;
  for (const type of moves) window.addEventListener(type, readerMoves, { capture: true, passive: true });
  area.addEventListener("pointerdown", readerPresses, { passive: true });
  window.addEventListener("pointerup", readerReleases, { capture: true, passive: true });
  window.addEventListener("pointercancel", readerReleases, { capture: true, passive: true });
  return {
    followNewAnswer() {
      // A reader who left the last answer at its very top moved nothing when it was cleared, so
      // no scroll says they are back.
      following = true;
      lastTop = area.scrollTop;
      toEnd();
    },
    stop() {
      sizes.disconnect();
      children.disconnect();
      area.removeEventListener("scroll", onScroll);
      for (const type of moves) window.removeEventListener(type, readerMoves, { capture: true });
      area.removeEventListener("pointerdown", readerPresses);
      window.removeEventListener("pointerup", readerReleases, { capture: true });
      window.removeEventListener("pointercancel", readerReleases, { capture: true });
    },
  };
}
