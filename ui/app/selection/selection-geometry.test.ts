import { describe, expect, it } from "vitest";
import { boxBetween, clampToView, isSelection, toPhysical } from "./selection-geometry";

describe("selection geometry", () => {
  it.each([
    ["down-right", { x: 100, y: 50 }, { x: 300, y: 250 }],
    ["up-left", { x: 300, y: 250 }, { x: 100, y: 50 }],
    ["down-left", { x: 300, y: 50 }, { x: 100, y: 250 }],
  ])("a drag %s spans the same box", (_, start, end) => {
    expect(boxBetween(start, end)).toEqual({ left: 100, top: 50, width: 200, height: 200 });
  });

  it.each([
    // box, device-pixel ratio, physical rectangle
    [{ left: 100, top: 50, width: 200, height: 200 }, 2, { x: 200, y: 100, width: 400, height: 400 }],
    [{ left: 10, top: 20, width: 30, height: 40 }, 1, { x: 10, y: 20, width: 30, height: 40 }],
    [{ left: 10, top: 20, width: 30, height: 40 }, 0, { x: 10, y: 20, width: 30, height: 40 }],
    [{ left: 10, top: 20, width: 30, height: 40 }, undefined, { x: 10, y: 20, width: 30, height: 40 }],
    [{ left: 10.2, top: 20.6, width: 33.3, height: 40.5 }, 1.5, { x: 15, y: 31, width: 50, height: 61 }],
  ])("%o at ratio %s is %o", (box, ratio, expected) => {
    expect(toPhysical(box, ratio)).toEqual(expected);
  });

  it.each([
    [
      { x: -40, y: -3 },
      { x: 0, y: 0 },
    ],
    [
      { x: 2000, y: 1200 },
      { x: 1920, y: 1080 },
    ],
    [
      { x: 500, y: -1 },
      { x: 500, y: 0 },
    ],
    [
      { x: 700, y: 800 },
      { x: 700, y: 800 },
    ],
  ])("a pointer at %o counts at %o on a 1920×1080 view", (point, expected) => {
    expect(clampToView(point, 1920, 1080)).toEqual(expected);
  });

  it.each([
    [9, 200, false],
    [200, 9, false],
    [10, 10, true],
    [0, 0, false],
  ])("%i × %i is a selection: %s", (width, height, expected) => {
    expect(isSelection({ left: 0, top: 0, width, height })).toBe(expected);
  });
});
