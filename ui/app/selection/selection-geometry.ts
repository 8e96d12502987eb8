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
const MIN_SELECTION_SIZE = 10;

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

/** What the pointer did on the window before its page could hear it, as the native side kept it. */
export interface EarlyPointer {
  down: PointerPoint;
  at: PointerPoint;
  released: boolean;
}

function point(value: unknown): PointerPoint | null {
  if (typeof value !== "object" || value === null) return null;
  const { x, y } = value as Record<string, unknown>;
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

/** The early pointer a capture hands the page: a press (and where it is now), else nothing. */
export function parseEarlyPointer(value: unknown): EarlyPointer | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const down = point(record.down);
  if (!down) return null;
  return { down, at: point(record.at) ?? down, released: record.released === true };
}

/** What the page itself heard of the main button before its capture began. */
export interface HeardPointer {
  down?: PointerPoint;
  at?: PointerPoint;
  released: boolean;
}

/**
 * The drag to take up when a capture begins: what the page heard itself, else what the native
 * side kept from before the page could hear anything, brought up to date by what the page heard
 * since (a later position, the release).
 */
export function earlyPointer(native: EarlyPointer | null, heard: HeardPointer): EarlyPointer | null {
  if (heard.down) return { down: heard.down, at: heard.at ?? heard.down, released: heard.released };
  if (!native) return null;
  return { down: native.down, at: heard.at ?? native.at, released: native.released || heard.released };
}
