import { describe, expect, it } from "vitest";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";

// The page of the selection window of monitor 1.
const session = distSession({ width: 1280, height: 720 }, "capture-overlay-1");

describe("selection overlay page", () => {
  it("a drag sends its rectangle with the window's monitor and a click cancels", async () => {
    const page = await session.context.newPage();
    await page.addInitScript(() => {
      (window as unknown as { __answers: Record<string, unknown> }).__answers = {
        capture_selected_area: "UE5H",
        close_overlay_window: null,
      };
    });
    await page.goto(session.url + "/selection.html");
    // The native side offers the page its capture until a listener takes it.
    const begin = () =>
      page.evaluate(() =>
        (window as unknown as { __zorvekEvent?: (m: unknown) => boolean }).__zorvekEvent?.({
          event: "selection-begin",
          payload: { capture: 1, pointer: null },
        }),
      );
    await expect.poll(begin).toBe(true);
    await page.getByText("Click and drag to select area · Press ESC to cancel").waitFor();
    await page.mouse.move(200, 150);
    await page.mouse.down();
    await page.mouse.move(400, 300, { steps: 4 });
    await page.mouse.move(520, 390, { steps: 4 });
    await page.screenshot({ path: path.join(SHOTS, "selection-overlay.png") });
    await page.mouse.up();
    const calls = () => page.evaluate(() => (window as unknown as { __calls: unknown[] }).__calls);
    await expect.poll(calls).toEqual([{ cmd: "capture_selected_area", args: { coords: { x: 200, y: 150, width: 320, height: 240 }, monitorIndex: 1 } }]);

    await page.mouse.click(700, 500);
    await expect.poll(async () => (await calls()).length).toBe(2);
    expect((await calls())[1]).toEqual({ cmd: "close_overlay_window", args: { reason: "User cancelled" } });
  });
});
