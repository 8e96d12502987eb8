// The page of a selection window: shows its monitor as it was grabbed, dimmed, lets the user drag
// a rectangle and asks the native side for that part of the picture; Escape, the cancel button or
// a click without a drag cancels the capture on every monitor.
//
// The picture is drawn by the page itself, so the page is opaque: a see-through page would keep
// traces of the box and the pointer where the engine blends repaints over earlier frames.
import { useCallback, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { MousePointer2Icon } from "lucide-react";
import { invoke } from "@/shell/bridge";
import { boxBetween, clampToView, isSelection, type EarlyPointer, toPhysical, type PointerPoint, type SelectionBox } from "./selection-geometry";

// Dimming alone: a blur of the whole picture would be redrawn with every move of the box.
const DIM = "rgba(15, 23, 42, 0.35)";

function clientPoint(event: { clientX: number; clientY: number }): PointerPoint {
  return clampToView({ x: event.clientX, y: event.clientY }, window.innerWidth, window.innerHeight);
}

export interface SelectionOverlayProps {
  monitorIndex: number;
  /** The monitor as grabbed, decoded already, shown under the dimming. */
  picture?: HTMLImageElement | null;
  /** A drag the window received before the selection was shown: taken up from where it is. */
  early?: EarlyPointer | null;
}

export function SelectionOverlay({ monitorIndex, picture, early = null }: SelectionOverlayProps) {
  const [box, setBox] = useState<SelectionBox | null>(null);
  const [pointer, setPointer] = useState<PointerPoint | null>(null);
  const start = useRef<PointerPoint | null>(null);
  const cancelled = useRef(false);

  // The cancel button hears both its press and its click: the capture is cancelled once.
  const cancel = useCallback(() => {
    start.current = null;
    if (cancelled.current) return;
    cancelled.current = true;
    void invoke("close_overlay_window", { reason: "User cancelled" }).catch(() => {});
  }, []);

  const capture = useCallback(
    (selection: SelectionBox) => {
      const coords = toPhysical(selection, window.devicePixelRatio);
      invoke("capture_selected_area", { coords, monitorIndex }).catch((error) => {
        console.error("Error capturing selected area", error);
      });
    },
    [monitorIndex],
  );

  const finish = useCallback(
    (selection: SelectionBox) => {
      if (isSelection(selection)) capture(selection);
      else cancel();
    },
    [cancel, capture],
  );

  // Moves and the release are followed on the window, so a drag that leaves the page still ends
  // where the button is let go (clamped to this monitor). Listening from the commit on: a drag
  // may already be under way.
  useLayoutEffect(() => {
    const onMove = (event: MouseEvent) => {
      const point = clientPoint(event);
      setPointer(point);
      if (!start.current) return;
      event.preventDefault();
      event.stopPropagation();
      setBox(boxBetween(start.current, point));
    };
    const onUp = (event: MouseEvent) => {
      const point = clientPoint(event);
      setPointer(point);
      const from = start.current;
      if (!from) return;
      start.current = null;
      event.preventDefault();
      event.stopPropagation();
      const selection = boxBetween(from, point);
      setBox(selection);
      finish(selection);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" && event.keyCode !== 27) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      cancel();
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    const keyTargets: EventTarget[] = [window, document, document.body];
    keyTargets.forEach((t) => t.addEventListener("keydown", onKey as EventListener, true));
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      keyTargets.forEach((t) => t.removeEventListener("keydown", onKey as EventListener, true));
    };
  }, [cancel, finish]);

  // A drag begun before the page was there goes on from where it is now, or ends where it ended.
  const earlyTaken = useRef(false);
  useLayoutEffect(() => {
    if (!early || earlyTaken.current || start.current) return;
    earlyTaken.current = true;
    const from = clampToView(early.down, window.innerWidth, window.innerHeight);
    const at = clampToView(early.at, window.innerWidth, window.innerHeight);
    const selection = boxBetween(from, at);
    setBox(selection);
    setPointer(at);
    if (early.released) finish(selection);
    else start.current = from;
  }, [early, finish]);

  const onMouseDown = (event: ReactMouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const point = clientPoint(event);
    start.current = point;
    setBox({ left: point.x, top: point.y, width: 0, height: 0 });
  };

  const cancelButton = (event: ReactMouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    cancel();
  };

  return (
    <div
      data-monitor-index={monitorIndex}
      className="selection-overlay fixed inset-0 overflow-hidden select-none"
      style={{ background: picture ? undefined : DIM, cursor: "none" }}
      onMouseDown={onMouseDown}
    >
      {picture && (
        <>
          <div
            className="pointer-events-none absolute inset-0"
            ref={(frame) => {
              if (!frame) return;
              picture.alt = "";
              picture.draggable = false;
              picture.className = "size-full max-w-none";
              frame.replaceChildren(picture);
            }}
          />
          <div className="pointer-events-none absolute inset-0" style={{ background: DIM }} />
        </>
      )}
      <div className="pointer-events-none absolute top-4 left-1/2 -translate-x-1/2 rounded-full bg-slate-900/85 px-4 py-2 text-sm text-white shadow-lg">
        <span className="font-semibold">Screen Capture:</span> Click and drag to select area · Press ESC to cancel
      </div>
      <button
        type="button"
        className="absolute top-4 right-4 rounded-md bg-slate-900/85 px-3 py-1.5 text-sm text-white shadow-lg hover:bg-slate-800"
        style={{ cursor: "none" }}
        onMouseDown={cancelButton}
        onClick={cancelButton}
      >
        Cancel (ESC)
      </button>
      {box && (
        <div
          data-testid="selection-box"
          className="pointer-events-none absolute"
          style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
        >
          <div className="absolute inset-0 rounded-sm border-2 border-white/90 bg-white/10" />
          <div className="absolute inset-0 rounded-sm border-[0.5px] border-slate-900/80" />
        </div>
      )}
      {pointer && (
        <MousePointer2Icon
          aria-hidden
          className="pointer-events-none absolute z-50 size-5 fill-white text-slate-900"
          style={{ left: pointer.x - 2, top: pointer.y - 2 }}
        />
      )}
    </div>
  );
}
