// The overlay bar in a real browser: real pointer and key events against the bar's page, the
// native side faked (every call recorded in window.__calls).
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { distSession } from "./dist-session";

const session = distSession({ width: 600, height: 510 }, "main");
let page: Page;

beforeEach(async () => {
  page = await session.context.newPage();
  await page.goto(session.url + "/");
  await page.getByLabel("Zorvek toolbar").waitFor();
});

type Call = { cmd: string; args: Record<string, unknown> };
const calls = (cmd: string) => page.evaluate((c) => (window as unknown as { __calls: Call[] }).__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const waitForCalls = (cmd: string, count: number) =>
  page.waitForFunction(([c, n]) => (window as unknown as { __calls: Call[] }).__calls.filter((x) => x.cmd === c).length >= (n as number), [
    cmd,
    count,
  ] as const);

async function centreOf(button: string): Promise<[number, number]> {
  const box = (await page.getByRole("button", { name: button }).boundingBox())!;
  return [box.x + box.width / 2, box.y + box.height / 2];
}

describe("overlay bar", () => {
  it("sizes the window for what it shows and answers its keys", async () => {
    await waitForCalls("resize_overlay", 1);
    expect(await calls("resize_overlay")).toEqual([{ layout: "toolbar" }]);

    await page.getByRole("button", { name: "Ask" }).click();
    await waitForCalls("resize_overlay", 2);
    expect((await calls("resize_overlay")).at(-1)).toEqual({ layout: "composer" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Question");
    await expect.poll(() => page.getByRole("region", { name: "Ask Zorvek" }).count()).toBe(1);

    // Control alone with Enter toggles; with Shift it is someone else's key.
    await page.keyboard.press("Control+Shift+Enter");
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => page.getByRole("region", { name: "Ask Zorvek" }).count()).toBe(0);
    await waitForCalls("resize_overlay", 3);
    expect((await calls("resize_overlay")).at(-1)).toEqual({ layout: "toolbar" });
    expect(await page.getByRole("button", { name: "Close" }).count()).toBe(0);

    await page.keyboard.press("Control+ArrowRight");
    await page.keyboard.press("Control+ArrowUp");
    await waitForCalls("move_window", 2);
    expect(await calls("move_window")).toEqual([
      { direction: "right", step: 20 },
      { direction: "up", step: 20 },
    ]);

    await page.getByRole("button", { name: "Open Zorvek dashboard" }).click();
    await waitForCalls("open_dashboard", 1);
  });

  it("a press that moves under the threshold clicks; a drag keeps one call in flight and does not click", async () => {
    const [x, y] = await centreOf("Ask");

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.mouse.up();
    await page.getByRole("button", { name: "Close" }).waitFor();
    expect(await calls("drag_overlay")).toEqual([]);

    // The native side holds every drag call open until the test lets it go.
    await page.evaluate(() => {
      const w = window as unknown as {
        webkit: { messageHandlers: { zorvek: { postMessage: (m: string) => Promise<unknown> } } };
        __release: () => void;
        __calls: Call[];
      };
      const handler = w.webkit.messageHandlers.zorvek;
      const original = handler.postMessage;
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      w.__release = release;
      handler.postMessage = async (text: string) => {
        const m = JSON.parse(text) as Call;
        if (m.cmd !== "drag_overlay") return original(text);
        w.__calls.push(m);
        await held;
        return "null";
      };
    });
    const [cx, cy] = await centreOf("Close");
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(cx + i * 2, cy + i);
    expect(await calls("drag_overlay")).toHaveLength(1);
    await page.evaluate(() => (window as unknown as { __release: () => void }).__release());
    await page.mouse.move(cx + 30, cy + 12);
    await waitForCalls("drag_overlay", 2);
    await page.mouse.move(cx, cy);
    await page.mouse.up();
    // The release after the drag did not press the toggle: the panel is still open.
    expect(await page.getByRole("region", { name: "Ask Zorvek" }).count()).toBe(1);
    const grabs = await calls("drag_overlay");
    expect(grabs[0]).toEqual(grabs[1]);
    expect(grabs[0].grabX).toBeCloseTo(cx, 0);
  });

  it("a press whose moves come merged into one, off the toolbar, still drags the bar", async () => {
    // As a page busy when the user dragged gets them: the press, one move at the pointer's last
    // place, then the release.
    const [x, y] = await centreOf("Ask");
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 40, y + 150);
    await page.mouse.up();
    await waitForCalls("drag_overlay", 1);
    const [grab] = await calls("drag_overlay");
    expect(grab.grabX).toBeCloseTo(x, 0);
    expect(grab.grabY).toBeCloseTo(y, 0);
    expect(await page.getByRole("region", { name: "Ask Zorvek" }).count()).toBe(0);
  });
});
