/**
 * Calls `run` once the page has painted: in a task after the next frame's rendering, so what
 * the current task changed is on screen first. Gives the function that cancels it.
 */
export function afterPaint(run: () => void): () => void {
  let cancelled = false;
  const go = () => {
    if (!cancelled) setTimeout(() => !cancelled && run(), 0);
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(go);
  else go();
  return () => {
    cancelled = true;
  };
}
