import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { SelectionOverlay } from "./selection-overlay";

let bridge: FakeBridge;
let selectionAnswer: () => unknown;

beforeEach(() => {
  selectionAnswer = () => "UE5H";
  bridge = installFakeBridge({
    capture_selected_area: () => selectionAnswer(),
    close_overlay_window: () => null,
  });
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1920 });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: 1080 });
  Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 1 });
});

afterEach(() => {
  cleanup();
  bridge.restore();
});

const page = () => document.querySelector(".selection-overlay")!;

async function drag(from: [number, number], to: [number, number]) {
  await act(async () => {
    fireEvent.mouseDown(page(), { clientX: from[0], clientY: from[1] });
    fireEvent.mouseMove(window, { clientX: (from[0] + to[0]) / 2, clientY: (from[1] + to[1]) / 2 });
    fireEvent.mouseUp(window, { clientX: to[0], clientY: to[1] });
  });
}

const callsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);

describe("SelectionOverlay", () => {
  it("sends the rectangle of the release point in physical pixels with its monitor", async () => {
    Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 2 });
    render(<SelectionOverlay monitorIndex={1} />);
    await drag([300, 250], [100, 50]);
    expect(callsOf("capture_selected_area")).toEqual([
      { cmd: "capture_selected_area", args: { coords: { x: 200, y: 100, width: 400, height: 400 }, monitorIndex: 1 } },
    ]);
    expect(callsOf("close_overlay_window")).toEqual([]);
  });

  it("a drag past the left and top edges starts at the edge, never below zero", async () => {
    render(<SelectionOverlay monitorIndex={0} />);
    await drag([200, 150], [-50, -20]);
    expect(callsOf("capture_selected_area")[0].args.coords).toEqual({ x: 0, y: 0, width: 200, height: 150 });
  });

  it.each([
    ["a click", [400, 400], [400, 400]],
    ["a drag of 9 × 200", [400, 400], [409, 600]],
  ] as const)("%s cancels the capture", async (_, from, to) => {
    render(<SelectionOverlay monitorIndex={0} />);
    await drag([...from], [...to]);
    expect(callsOf("close_overlay_window")).toEqual([{ cmd: "close_overlay_window", args: { reason: "User cancelled" } }]);
    expect(callsOf("capture_selected_area")).toEqual([]);
  });

  it("Escape cancels once and reaches no other handler of the page", async () => {
    const other = vi.fn();
    document.addEventListener("keydown", other);
    render(<SelectionOverlay monitorIndex={0} />);
    await act(async () => {
      fireEvent.keyDown(document.body, { key: "Escape" });
    });
    document.removeEventListener("keydown", other);
    expect(callsOf("close_overlay_window")).toHaveLength(1);
    expect(other).not.toHaveBeenCalled();
  });

  it("the cancel button cancels once and starts no drag", async () => {
    render(<SelectionOverlay monitorIndex={0} />);
    const button = screen.getByRole("button", { name: "Cancel (ESC)" });
    await act(async () => {
      fireEvent.mouseDown(button, { clientX: 1800, clientY: 20 });
      fireEvent.mouseUp(window, { clientX: 1800, clientY: 20 });
      fireEvent.click(button);
    });
    expect(callsOf("close_overlay_window")).toHaveLength(1);
    expect(callsOf("capture_selected_area")).toEqual([]);
  });

  it("a refused selection is logged and the user can drag again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    selectionAnswer = () => Promise.reject("No captured image found for monitor 0");
    render(<SelectionOverlay monitorIndex={0} />);
    await drag([10, 10], [100, 100]);
    expect(error).toHaveBeenCalledWith("Error capturing selected area", "No captured image found for monitor 0");
    selectionAnswer = () => "UE5H";
    await drag([20, 20], [60, 80]);
    expect(callsOf("capture_selected_area").map((c) => c.args.coords)).toEqual([
      { x: 10, y: 10, width: 90, height: 90 },
      { x: 20, y: 20, width: 40, height: 60 },
    ]);
    expect(callsOf("close_overlay_window")).toEqual([]);
    error.mockRestore();
  });

  it("shows the instructions and the selection box while dragging", async () => {
    render(<SelectionOverlay monitorIndex={0} />);
    expect(page().textContent).toContain("Screen Capture: Click and drag to select area · Press ESC to cancel");
    await act(async () => {
      fireEvent.mouseDown(page(), { clientX: 50, clientY: 60 });
      fireEvent.mouseMove(window, { clientX: 150, clientY: 100 });
    });
    const box = screen.getByTestId("selection-box");
    expect([box.style.left, box.style.top, box.style.width, box.style.height]).toEqual(["50px", "60px", "100px", "40px"]);
  });
});
