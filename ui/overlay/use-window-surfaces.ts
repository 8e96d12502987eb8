// The bar's window is see-through around its cards. Two things the page tells the native side:
// - its outline (the cards and open popovers, with their rounded corners), which cuts the window
//   to its surfaces where no compositing manager blends transparent pixels (they would show black);
// - the transparency setting as the opacity of the whole window, which a compositing manager
//   shows where the surfaces must be opaque (see followOpaqueSurfaces).
import { useEffect } from "react";
import { useTheme } from "@/kit/theme/theme-provider";
import { invoke } from "@/shell/bridge";

/** What the page paints as a surface of its own; nested ones lie inside another. */
const SURFACE_SELECTOR = [
  '[data-slot="card"]',
  '[data-slot="popover-content"]',
  '[data-slot="dropdown-menu-content"]',
  '[data-slot="select-content"]',
  '[data-slot="dialog-content"]',
].join(", ");

export interface OutlineRect {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
}

/** The outermost surfaces in `root` that take room, in viewport pixels. */
export function surfaceOutline(root: ParentNode): OutlineRect[] {
  const rects: OutlineRect[] = [];
  for (const element of root.querySelectorAll<HTMLElement>(SURFACE_SELECTOR)) {
    if (element.parentElement?.closest(SURFACE_SELECTOR)) continue;
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) continue;
    const radius = Number.parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0;
    rects.push({ x: box.left, y: box.top, width: box.width, height: box.height, radius });
  }
  return rects;
}

/** The lowest opacity the window is given: the bar never disappears altogether. */
const MIN_WINDOW_OPACITY = 0.2;

/** The whole window's opacity for a transparency setting (0 to 100). */
export function windowOpacity(transparency: number): number {
  const t = Number.isFinite(transparency) ? Math.min(100, Math.max(0, transparency)) : 0;
  return Math.max(MIN_WINDOW_OPACITY, (100 - t) / 100);
}

/**
 * Sends the outline whenever it may have changed: the window resized, the page's elements changed
 * (popovers open and close), an animation or transition ended.
 */
function useOutline() {
  useEffect(() => {
    let sent = "";
    let frame = 0;
    const send = () => {
      frame = 0;
      const rects = surfaceOutline(document);
      // No surface (an error screen): the whole window rather than nothing at all.
      const text = JSON.stringify(rects.length ? rects : null);
      if (text === sent) return;
      sent = text;
      invoke("plugin:window|set_shape", { rects: rects.length ? rects : null }).catch((error) => console.debug("The window's outline was not applied:", error));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(send);
    };
    const mutations = new MutationObserver(schedule);
    mutations.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["style", "class", "data-state"] });
    window.addEventListener("resize", schedule);
    document.addEventListener("animationend", schedule, true);
    document.addEventListener("transitionend", schedule, true);
    schedule();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      mutations.disconnect();
      window.removeEventListener("resize", schedule);
      document.removeEventListener("animationend", schedule, true);
      document.removeEventListener("transitionend", schedule, true);
    };
  }, []);
}

function useWindowOpacity() {
  const { transparency } = useTheme();
  useEffect(() => {
    invoke("plugin:window|set_opacity", { opacity: windowOpacity(transparency) }).catch((error) =>
      console.debug("The window's opacity was not applied:", error),
    );
  }, [transparency]);
}

export function useWindowSurfaces() {
  useOutline();
  useWindowOpacity();
}
