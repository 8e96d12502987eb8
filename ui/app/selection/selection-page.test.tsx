import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { deliverEvent } from "@/shell/bridge";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { earlyPointer, parseEarlyPointer } from "./selection-geometry";
import { SelectionPage } from "./selection-page";

describe("the drag a selection page takes up when its capture begins", () => {
  it.each([
    ["nothing pressed", null, { released: false }, null],
    [
      "a press the native side kept, the page heard nothing",
      { down: { x: 10, y: 20 }, at: { x: 50, y: 60 }, released: false },
      { released: false },
      { down: { x: 10, y: 20 }, at: { x: 50, y: 60 }, released: false },
    ],
    [
      "kept by the native side, moved and let go on the page since",
      { down: { x: 10, y: 20 }, at: { x: 50, y: 60 }, released: false },
      { at: { x: 90, y: 95 }, released: true },
      { down: { x: 10, y: 20 }, at: { x: 90, y: 95 }, released: true },
    ],
    [
      "a press the page heard itself wins over the native record",
      { down: { x: 10, y: 20 }, at: { x: 50, y: 60 }, released: true },
      { down: { x: 300, y: 200 }, released: false },
      { down: { x: 300, y: 200 }, at: { x: 300, y: 200 }, released: false },
    ],
  ] as const)("%s", (_, native, heard, expected) => {
    expect(earlyPointer(native, heard)).toEqual(expected);
  });

  it.each([
    ["no press", { at: { x: 1, y: 2 }, released: true }, null],
    ["not an object", "down", null],
    ["a point that is not a number", { down: { x: "1", y: 2 } }, null],
    ["a press without a position since", { down: { x: 4, y: 5 } }, { down: { x: 4, y: 5 }, at: { x: 4, y: 5 }, released: false }],
    ["infinite", { down: { x: Infinity, y: 5 } }, null],
  ])("the native record: %s", (_, value, expected) => {
    expect(parseEarlyPointer(value)).toEqual(expected);
  });
});

describe("SelectionPage", () => {
  let bridge: FakeBridge;

  beforeEach(() => {
    bridge = installFakeBridge({ capture_selected_area: () => "UE5H", close_overlay_window: () => null });
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 1920 });
    Object.defineProperty(window, "innerHeight", { configurable: true, value: 1080 });
    Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 1 });
    // The picture decodes at once (the test has no server to serve it).
    // jsdom decodes no pictures.
    Object.defineProperty(HTMLImageElement.prototype, "decode", {
      configurable: true,
      value: () => Promise.resolve(),
    });
  });

  afterEach(() => {
    cleanup();
    bridge.restore();
    delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
  });

  const captures = () => bridge.calls.filter((c) => c.cmd === "capture_selected_area").map((c) => c.args.coords);
  const begin = (payload: unknown) =>
    act(async () => {
      expect(deliverEvent("selection-begin", payload)).toBe(true);
      await vi.waitFor(() => expect(document.querySelector(".selection-overlay")).not.toBeNull());
    });

  it("shows nothing until its capture begins, then the picture under the dimming and the instructions", async () => {
    render(<SelectionPage monitorIndex={0} />);
    expect(document.querySelector(".selection-overlay")).toBeNull();
    await begin({ capture: 3, pointer: null });
    const picture = document.querySelector<HTMLImageElement>(".selection-overlay img")!;
    expect(picture.getAttribute("src")).toBe("/selection/screen.png?capture=3");
    expect(document.body.textContent).toContain("Click and drag to select area");
  });

  it("a drag begun and ended before the page could hear it is captured as it was dragged", async () => {
    render(<SelectionPage monitorIndex={1} />);
    await begin({ capture: 1, pointer: { down: { x: 100, y: 120 }, at: { x: 400, y: 300 }, released: true } });
    expect(captures()).toEqual([{ x: 100, y: 120, width: 300, height: 180 }]);
  });

  it("a drag under way when the page is shown goes on to where the button is let go", async () => {
    render(<SelectionPage monitorIndex={0} />);
    // Pressed before the capture's news reached the page: the page heard the press itself.
    fireEvent.mouseDown(window, { button: 0, clientX: 200, clientY: 150 });
    fireEvent.mouseMove(window, { clientX: 250, clientY: 180 });
    await begin({ capture: 2, pointer: null });
    expect(captures()).toEqual([]);
    await act(async () => {
      fireEvent.mouseMove(window, { clientX: 500, clientY: 400 });
      fireEvent.mouseUp(window, { button: 0, clientX: 520, clientY: 410 });
    });
    expect(captures()).toEqual([{ x: 200, y: 150, width: 320, height: 260 }]);
  });

  it("a malformed begin is ignored and a later good one is taken", async () => {
    render(<SelectionPage monitorIndex={0} />);
    await act(async () => {
      deliverEvent("selection-begin", { capture: "x" });
    });
    expect(document.querySelector(".selection-overlay")).toBeNull();
    await begin({ capture: 5, pointer: null });
  });
});
