import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";

const session = distSession({ width: 1200, height: 800 });

async function open(route: string, page?: Page): Promise<Page> {
  const p = page ?? (await session.context.newPage());
  await p.goto(session.url + route);
  return p;
}

const MENU: [string, string][] = [
  ["Dashboard", "/dashboard"],
  ["Chats", "/chats"],
  ["System prompts", "/system-prompts"],
  ["App Settings", "/settings"],
  ["Responses", "/responses"],
  ["Screenshot", "/screenshot"],
  ["Audio", "/audio"],
  ["Shortcuts", "/shortcuts"],
  ["Dev space", "/dev-space"],
];

describe("routes", () => {
  it("every dashboard route renders inside the layout with its sidebar entry highlighted", async () => {
    const page = await session.context.newPage();
    for (const [route, current] of [...MENU.map(([label, p]) => [p, label]), ["/chats/view/conv_1_abc", "Chats"]]) {
      await open(route, page);
      const nav = page.getByRole("navigation", { name: "Dashboard pages" });
      await nav.waitFor();
      await page.locator("main [data-slot=header]").first().waitFor();
      expect(await page.getByTestId("drag-strip").count(), route).toBe(1);
      const highlighted = await nav.locator('[aria-current="page"]').allInnerTexts();
      expect(
        highlighted.map((t) => t.trim()),
        route,
      ).toEqual([current]);
    }
  });

  it("the sidebar navigates without reloading the page", async () => {
    const page = await open("/dashboard");
    await page.evaluate(() => ((window as unknown as { __marker: number }).__marker = 1));
    await page.getByRole("button", { name: "App Settings" }).click();
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/settings");
    expect(await page.evaluate(() => (window as unknown as { __marker?: number }).__marker)).toBe(1);
  });

  it("the bar route has no dashboard frame and an unknown path renders nothing", async () => {
    const page = await open("/");
    await page.getByLabel("Zorvek toolbar").waitFor();
    expect(await page.getByRole("navigation").count()).toBe(0);
    await open("/no/such/page", page);
    await page.waitForFunction(() => document.getElementById("root") !== null && (window as unknown as { __calls: unknown[] }).__calls.length > 0);
    expect(await page.locator("#root").innerHTML()).toBe("");
  });

  it("pressing the top strip asks the shell to drag the window; the sidebar below still takes clicks", async () => {
    const page = await open("/dashboard");
    const strip = page.getByTestId("drag-strip");
    await strip.waitFor();
    const box = (await strip.boundingBox())!;
    expect(Math.round(box.height)).toBe(40);
    await page.mouse.click(box.x + 300, box.y + 10);
    await page.waitForFunction(() => (window as unknown as { __calls: { cmd: string }[] }).__calls.some((c) => c.cmd === "plugin:window|start_dragging"));
    await page.getByRole("button", { name: "Chats" }).click();
    await page.waitForURL(/\/chats$/);
    await page.getByRole("button", { name: "Quit" }).click();
    await page.waitForFunction(() => (window as unknown as { __calls: { cmd: string }[] }).__calls.some((c) => c.cmd === "exit_app"));
  });
});

describe("error screen", () => {
  it("a page that throws shows the full error screen; Reload brings the page back", async () => {
    const page = await open("/dashboard");
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    await page.evaluate(() => sessionStorage.setItem("break-render", "1"));
    await page.reload();
    await page.getByRole("heading", { name: "Oops!" }).waitFor();
    for (const text of ["Something unexpected happened", "Don't worry! Just click the reload button below to restart the app."])
      expect(await page.getByText(text, { exact: true }).count(), text).toBe(1);
    expect(await page.getByRole("heading", { name: "Zorvek" }).count()).toBe(1);
    expect(await page.getByRole("navigation").count()).toBe(0);

    // The fault is gone after the reload: the dashboard returns at the same path.
    await page.evaluate(() => sessionStorage.setItem("break-render", "0"));
    const reload = page.getByRole("button", { name: "Reload" });
    expect(await reload.innerText()).toContain("Reload");
    await Promise.all([page.waitForEvent("load"), reload.click()]);
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/dashboard");
  });
});

describe("settings", () => {
  it("a first start shows the defaults; always on top reaches the native side", async () => {
    const page = await open("/settings");
    await page.getByRole("heading", { name: "Appearance" }).waitFor();
    expect(await page.getByText("Light Mode").count()).toBe(1);
    expect(await page.getByTestId("transparency-value").innerText()).toBe("10%");
    expect(await page.getByRole("switch", { name: "Toggle autostart" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("switch", { name: "Toggle app icon visibility" }).getAttribute("aria-checked")).toBe("true");
    const onTop = page.getByRole("switch", { name: "Toggle always on top" });
    expect(await onTop.getAttribute("aria-checked")).toBe("false");
    expect(await page.getByText("Window behaves like normal applications").count()).toBe(1);

    await onTop.click();
    await page.getByText("Window stays above all other applications (default)").waitFor();
    await page.waitForFunction(() =>
      (window as unknown as { __calls: { cmd: string; args: { enabled?: boolean } }[] }).__calls.some(
        (c) => c.cmd === "set_always_on_top" && c.args.enabled === true,
      ),
    );
    expect(await onTop.getAttribute("title")).toBe("Toggle to Disabled always on top");
  });

  it("a refused launch-at-login change puts the switch back", async () => {
    const page = await open("/settings");
    const toggle = page.getByRole("switch", { name: "Toggle autostart" });
    await toggle.waitFor();
    await page.evaluate(() => ((window as unknown as { __answers: Record<string, unknown> }).__answers["plugin:autostart|disable"] = { reject: "no" }));
    await toggle.click();
    await page.waitForFunction(() => (window as unknown as { __calls: { cmd: string }[] }).__calls.some((c) => c.cmd === "plugin:autostart|disable"));
    await page.waitForFunction(() => document.querySelector('[aria-label="Toggle autostart"]')?.getAttribute("aria-checked") === "true");
    expect(await page.getByText("Zorvek will launch automatically on system startup").count()).toBe(1);
  });

  it("theme and transparency set in one window reach the other through storage", async () => {
    const settings = await open("/settings");
    const other = await open("/dashboard");
    await other.getByRole("heading", { name: "Dashboard" }).waitFor();
    await settings.getByRole("button", { name: "Change theme" }).click();
    await settings.getByRole("menuitem", { name: "Dark" }).click();
    await settings.getByText("Dark Mode").waitFor();
    // The closed menu hands focus back to its button in a task of its own: the slider is focused
    // after that, or the key would go to the button.
    await settings.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Change theme");
    const thumb = settings.getByRole("slider");
    await thumb.focus();
    await thumb.press("Home");
    await settings.getByText("0%", { exact: true }).waitFor();

    await other.waitForFunction(
      () =>
        document.documentElement.classList.contains("dark") &&
        document.documentElement.style.getPropertyValue("--opacity") === "1" &&
        document.documentElement.style.getPropertyValue("--backdrop-blur") === "none",
    );
    // A card there is now opaque.
    const background = await other.getByTestId("usage-card").evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(background).not.toMatch(/\/ 0\.\d|, 0\.\d+\)$/);
  });

  it("the home and settings pages read in both themes: dark text on light, light text on dark", async () => {
    for (const theme of ["light", "dark"]) {
      const page = await session.context.newPage();
      await page.addInitScript((t) => localStorage.setItem("theme", t), theme);
      for (const route of ["/dashboard", "/settings"]) {
        await open(route, page);
        await page.locator("main [data-slot=header]").first().waitFor();
        await page.waitForFunction((t) => document.documentElement.classList.contains(t), theme);
        const [text, card] = await Promise.all([
          page.locator("main h1").evaluate((el) => getComputedStyle(el).color),
          page
            .locator("[data-slot=card]")
            .first()
            .evaluate((el) => getComputedStyle(el).backgroundColor),
        ]);
        const [textLight, cardLight] = [lightness(text), lightness(card)];
        if (theme === "light") expect([textLight < 0.5, cardLight > 0.5], `${route} ${text} on ${card}`).toEqual([true, true]);
        else expect([textLight > 0.5, cardLight < 0.5], `${route} ${text} on ${card}`).toEqual([true, true]);
        // Kept for a person to look at.
        await page.screenshot({ path: path.join(SHOTS, `${route.slice(1)}-${theme}.png`) });
      }
      await page.close();
    }
  });
});

/** Perceived lightness 0–1 of a computed CSS colour (rgb/rgba or oklch/oklab). */
function lightness(colour: string): number {
  const ok = /^ok(?:lch|lab)\(([\d.]+)(%?)/.exec(colour);
  if (ok) return Number(ok[1]) / (ok[2] ? 100 : 1);
  const rgb = /^rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)/.exec(colour);
  if (!rgb) throw new Error(`unreadable colour ${colour}`);
  const [r, g, b] = rgb.slice(1, 4).map((v) => Number(v) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
