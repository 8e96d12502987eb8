import { describe, expect, it } from "vitest";
import path from "node:path";
import type { Page } from "playwright-core";
import { SHOTS, distSession } from "./dist-session";

const session = distSession({ width: 1200, height: 800 });

async function stored(page: Page): Promise<unknown> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("screenshot_config") ?? "null"));
}

async function choose(page: Page, select: string, item: string) {
  await page.getByRole("combobox", { name: select }).click();
  await page.getByRole("option", { name: item }).click();
}

describe("screenshot settings page", () => {
  it("edits the stored configuration; the prompt typed at full speed reaches the other window whole", async () => {
    const page = await session.context.newPage();
    await page.goto(session.url + "/screenshot");
    const capture = page.getByRole("combobox", { name: "Capture Method" });
    const processing = page.getByRole("combobox", { name: "Processing Mode" });
    await expect.poll(() => capture.innerText()).toBe("Screenshot Mode");
    expect(await processing.innerText()).toBe("Manual Mode");
    expect(await page.getByPlaceholder("Enter prompt for automatic screenshot analysis...").count()).toBe(0);
    await page.getByText("Screenshot mode captures the full screen with one click.", { exact: false }).waitFor();
    expect(await stored(page)).toBeNull();

    await choose(page, "Capture Method", "Selection Mode");
    await page.getByText("Selection Mode: Click and drag to select a specific area to capture.").waitFor();
    await page.getByText("Selection mode lets you choose specific areas to capture.", { exact: false }).waitFor();
    expect(await stored(page)).toEqual({ mode: "manual", autoPrompt: "Analyze this screenshot and provide insights", enabled: false });

    // The other window (the bar) follows through the storage notification.
    const other = await session.context.newPage();
    await other.goto(session.url + "/screenshot");
    await expect.poll(() => other.getByRole("combobox", { name: "Capture Method" }).innerText()).toBe("Selection Mode");

    await choose(page, "Processing Mode", "Auto Mode");
    const prompt = page.getByPlaceholder("Enter prompt for automatic screenshot analysis...");
    await prompt.fill("");
    await prompt.pressSequentially("Describe the chart and its numbers", { delay: 0 });
    // Stored once the typing pauses, all of it.
    await expect.poll(() => stored(page)).toEqual({ mode: "auto", autoPrompt: "Describe the chart and its numbers", enabled: false });
    const otherPrompt = other.getByPlaceholder("Enter prompt for automatic screenshot analysis...");
    await expect.poll(() => otherPrompt.inputValue()).toBe("Describe the chart and its numbers");
    expect(await prompt.inputValue()).toBe("Describe the chart and its numbers");
    // Nothing here talks to the native side.
    expect(await page.evaluate(() => (window as unknown as { __calls: { cmd: string }[] }).__calls.map((c) => c.cmd))).not.toContain("update_shortcuts");

    await page.getByRole("switch", { name: "Include screen with typed messages" }).click();
    expect(await page.evaluate(() => localStorage.getItem("screen_context_on_send"))).toBe("true");
    await page.screenshot({ path: path.join(SHOTS, "screenshot-settings.png") });
  });
});
