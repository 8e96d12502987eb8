// The arithmetic of a drag on a selection window: the box between two pointer positions and the
// rectangle of the monitor's picture it stands for.

export interface PointerPoint {
  x: number;
  y: number;
}

export interface SelectionBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** What `capture_selected_area` takes: whole physical pixels of the monitor's picture. */
export interface SelectionCoords {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A smaller drag (in CSS pixels, on either axis) is a click: it cancels the capture. */
export const MIN_SELECTION_SIZE = 10;

/**
 * The pointer kept on the window: during a drag the pointer may leave it (past any edge, where
 * client positions turn negative or exceed the view), but the selection never does.
 */
export function clampToView(point: PointerPoint, viewWidth: number, viewHeight: number): PointerPoint {
  return {
    x: Math.min(Math.max(point.x, 0), Math.max(viewWidth, 0)),
    y: Math.min(Math.max(point.y, 0), Math.max(viewHeight, 0)),
  };
}

/** The box spanned by the start and the current point, whichever way the drag goes. */
export function boxBetween(start: PointerPoint, end: PointerPoint): SelectionBox {
  return {
    left: Math.min(start.x, end.x),
    top: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}

export function isSelection(box: SelectionBox): boolean {
  return box.width >= MIN_SELECTION_SIZE && box.height >= MIN_SELECTION_SIZE;
}

/** CSS pixels to physical pixels at the window's device-pixel ratio (1 when missing or zero). */
export function toPhysical(box: SelectionBox, devicePixelRatio: number | undefined): SelectionCoords {
  const scale = devicePixelRatio || 1;
  return {
    x: Math.round(box.left * scale),
    y: Math.round(box.top * scale),
    width: Math.round(box.width * scale),
    height: Math.round(box.height * scale),
  };
}
