// Dragging the bar by its toolbar. A press becomes a drag only after the pointer has moved
// DRAG_THRESHOLD pixels, so a small wobble during a click still clicks; once dragging, the click
// that the release would cause is swallowed. At most one drag_overlay call is in flight: the
// native side places the window from the cursor it reads itself, so dropped moves cost nothing.
import { useCallback, useRef, type MouseEvent, type PointerEvent } from "react";
import { invoke } from "@/shell/bridge";

const DRAG_THRESHOLD = 4;

interface Press {
  pointerId: number;
  screenX: number;
  screenY: number;
  grabX: number;
  grabY: number;
}

export function useToolbarDrag() {
  const press = useRef<Press | null>(null);
  const dragged = useRef(false);
  const inFlight = useRef(false);

  const onPointerDown = useCallback((event: PointerEvent<HTMLElement>) => {
    if (!event.isPrimary || event.button !== 0) return;
    press.current = {
      pointerId: event.pointerId,
      screenX: event.screenX,
      screenY: event.screenY,
      grabX: event.clientX,
      grabY: event.clientY,
    };
    dragged.current = false;
  }, []);

  const onPointerMove = useCallback((event: PointerEvent<HTMLElement>) => {
    const start = press.current;
    if (!start || event.pointerId !== start.pointerId || event.buttons !== 1) return;
    if (!dragged.current) {
      const distance = Math.hypot(event.screenX - start.screenX, event.screenY - start.screenY);
      if (distance < DRAG_THRESHOLD) return;
      dragged.current = true;
      // Captured only now: a pointer captured at the press would move the click of a plain
      // press from the button to the toolbar itself.
      event.currentTarget.setPointerCapture?.(event.pointerId);
    }
    if (inFlight.current) return;
    inFlight.current = true;
    invoke("drag_overlay", { grabX: start.grabX, grabY: start.grabY })
      .catch((error) => console.error("Failed to drag the overlay:", error))
      .finally(() => {
        inFlight.current = false;
      });
  }, []);

  const onPointerEnd = useCallback((event: PointerEvent<HTMLElement>) => {
    if (press.current?.pointerId === event.pointerId) press.current = null;
  }, []);

  const onClickCapture = useCallback((event: MouseEvent<HTMLElement>) => {
    if (dragged.current && event.detail > 0) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, []);

  return {
    onPointerDown,
    onPointerMove,
    onPointerUp: onPointerEnd,
    onPointerCancel: onPointerEnd,
    onLostPointerCapture: onPointerEnd,
    onClickCapture,
  };
}
