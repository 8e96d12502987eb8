import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { ThemeProvider } from "@/kit/theme/theme-provider";
import { surfaceOutline, useWindowSurfaces, windowOpacity } from "./use-window-surfaces";

// jsdom lays nothing out: each element's box comes from its data-box attribute.
function boxes() {
  return vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const [x, y, width, height] = (this.dataset.box ?? "0 0 0 0").split(" ").map(Number);
    return { x, y, width, height, left: x, top: y, right: x + width, bottom: y + height, toJSON() {} } as DOMRect;
  });
}

const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));

describe("the page's outline", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  it("lists the outermost surfaces that take room, with their corner radius", () => {
    boxes();
    document.body.innerHTML = `
      <div data-slot="card" data-box="216 4 168 48" style="border-top-left-radius: 14px">
        <div data-slot="card" data-box="220 8 20 20"></div>
      </div>
      <div data-slot="card" data-box="4 60 592 118" style="border-top-left-radius: 14px"></div>
      <div data-radix-popper-content-wrapper><div data-slot="select-content" data-box="26 79 229 294" style="border-top-left-radius: 6px"></div></div>
      <div data-slot="popover-content" data-box="0 0 0 0"></div>
      <div data-box="0 0 600 510"></div>`;
    expect(surfaceOutline(document)).toEqual([
      { x: 216, y: 4, width: 168, height: 48, radius: 14 },
      { x: 4, y: 60, width: 592, height: 118, radius: 14 },
      { x: 26, y: 79, width: 229, height: 294, radius: 6 },
    ]);
  });
});

describe("the window's opacity", () => {
  it.each([
    [0, 1],
    [10, 0.9],
    [55, 0.45],
    [80, 0.2],
    [100, 0.2],
    [-5, 1],
    [Number.NaN, 1],
  ])("transparency %s gives %s", (transparency, opacity) => {
    expect(windowOpacity(transparency)).toBeCloseTo(opacity);
  });
});

describe("useWindowSurfaces", () => {
  let bridge: FakeBridge;

  beforeEach(() => {
    boxes();
    localStorage.clear();
    bridge = installFakeBridge({ "plugin:window|set_shape": () => null, "plugin:window|set_opacity": () => null });
  });
  afterEach(() => {
    cleanup();
    bridge.restore();
    vi.restoreAllMocks();
  });

  function Bar() {
    useWindowSurfaces();
    const [open, setOpen] = useState(false);
    return (
      <>
        <div data-slot="card" data-box="216 4 168 48" onClick={() => setOpen(!open)} data-testid="toolbar" />
        {open && <div data-slot="card" data-box="4 60 592 118" />}
      </>
    );
  }
  const shapes = () => bridge.calls.filter((c) => c.cmd === "plugin:window|set_shape").map((c) => c.args.rects);
  const opacities = () => bridge.calls.filter((c) => c.cmd === "plugin:window|set_opacity").map((c) => c.args.opacity);

  it("sends the outline once, and again only when it changes", async () => {
    const view = render(
      <ThemeProvider>
        <Bar />
      </ThemeProvider>,
    );
    await frame();
    expect(shapes()).toEqual([[{ x: 216, y: 4, width: 168, height: 48, radius: 0 }]]);
    window.dispatchEvent(new Event("resize"));
    await frame();
    expect(shapes()).toHaveLength(1);
    act(() => view.getByTestId("toolbar").click());
    await frame();
    expect(shapes()).toEqual([
      [{ x: 216, y: 4, width: 168, height: 48, radius: 0 }],
      [
        { x: 216, y: 4, width: 168, height: 48, radius: 0 },
        { x: 4, y: 60, width: 592, height: 118, radius: 0 },
      ],
    ]);
  });

  it("asks for the whole window when nothing on the page is a surface", async () => {
    function ErrorScreen() {
      useWindowSurfaces();
      return <p>Something went wrong</p>;
    }
    render(<ErrorScreen />);
    await frame();
    expect(shapes()).toEqual([null]);
  });

  it("sends the transparency as the window's opacity, and each change of it", async () => {
    // The native side shows it where the surfaces are opaque and a compositing manager blends.
    localStorage.setItem("transparency", "30");
    render(
      <ThemeProvider>
        <Bar />
      </ThemeProvider>,
    );
    await frame();
    expect(opacities()).toEqual([0.7]);
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "transparency", newValue: "100" })));
    expect(opacities()).toEqual([0.7, 0.2]);
  });
});
