// Dragging the bar by its toolbar. A press becomes a drag only after the pointer has moved
// DRAG_THRESHOLD pixels, so a small wobble during a click still clicks; once dragging, the click
// that the release would cause is swallowed. At most one drag_overlay call is in flight: the
// native side places the window from the cursor it reads itself, so a move made meanwhile needs
// only one more placing once the call is done.
//
// The moves are followed on the whole page from the press: a press held while the page was busy
// reaches it with its moves merged into one, already at the pointer's last place, which is off
// the toolbar (and, with the button still down, would begin a text selection there).
import { useCallback, useEffect, useRef, type MouseEvent, type PointerEvent } from "react";
import { invoke } from "@/shell/bridge";

const DRAG_THRESHOLD = 4;

export function useToolbarDrag() {
  const dragged = useRef(false);
  const endPress = useRef<(() => void) | null>(null);

  useEffect(() => () => endPress.current?.(), []);

  const onPointerDown = useCallback((event: PointerEvent<HTMLElement>) => {
    if (!event.isPrimary || event.button !== 0) return;
    endPress.current?.();
    const handle = event.currentTarget;
    const { pointerId, screenX, screenY, clientX: grabX, clientY: grabY } = event;
    dragged.current = false;
    let inFlight = false;
    let placeAgain = false;

    const place = () => {
      inFlight = true;
      invoke("drag_overlay", { grabX, grabY })
        .catch((error) => console.error("Failed to drag the overlay:", error))
        .finally(() => {
          inFlight = false;
          if (placeAgain) {
            placeAgain = false;
            place();
          }
        });
    };
    const onMove = (move: globalThis.PointerEvent) => {
      if (move.pointerId !== pointerId || move.buttons !== 1) return;
      if (!dragged.current) {
        if (Math.hypot(move.screenX - screenX, move.screenY - screenY) < DRAG_THRESHOLD) return;
        dragged.current = true;
        // Captured only now: a pointer captured at the press would move the click of a plain
        // press from the button to the toolbar itself.
        handle.setPointerCapture?.(pointerId);
      }
      if (inFlight) placeAgain = true;
      else place();
    };
    const onEnd = (end: globalThis.PointerEvent) => {
      if (end.pointerId === pointerId) endPress.current?.();
    };
    const onSelectStart = (select: Event) => {
      if (dragged.current) select.preventDefault();
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onEnd);
    window.addEventListener("pointercancel", onEnd);
    window.addEventListener("selectstart", onSelectStart);
    endPress.current = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onEnd);
      window.removeEventListener("pointercancel", onEnd);
      window.removeEventListener("selectstart", onSelectStart);
      endPress.current = null;
    };
  }, []);

  const onClickCapture = useCallback((event: MouseEvent<HTMLElement>) => {
    if (dragged.current && event.detail > 0) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, []);

  return { onPointerDown, onClickCapture };
}
