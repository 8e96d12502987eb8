// The end of the answer in the bar's reply area stays in view while anything in the area changes
// size: the answer growing piece by piece, the renderer replacing the plain text it showed while it
// loaded, a table or a diagram taking its room, the area itself shrinking when the follow-up
// chips appear below it. A reader who scrolls up is left where they are until they scroll back to
// the end.

/** How close to the end (in pixels) still counts as at the end. */
const AT_END = 2;

/**
 * Follows the end of `area` (a scroller) while `wanted()` says so; gives back the function that
 * stops following.
 */
export function followAnswerEnd(area: HTMLElement, wanted: () => boolean): () => void {
  let following = true;
  let lastTop = area.scrollTop;
  const atEnd = () => area.scrollHeight - area.scrollTop - area.clientHeight <= AT_END;

  // Only the reader moves the view up: the area's own growth moves nothing, and scrolling to the
  // end only moves it down. The engine's scroll anchoring would move it up too, when a line above
  // the view goes (the loading line as the answer completes) while the area shrinks.
  area.style.overflowAnchor = "none";
  const onScroll = () => {
    if (atEnd()) following = true;
    else if (area.scrollTop < lastTop - 1) following = false;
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
  return () => {
    sizes.disconnect();
    children.disconnect();
    area.removeEventListener("scroll", onScroll);
  };
}
