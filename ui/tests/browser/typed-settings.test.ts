// Settings typed into the dashboard and used by the bar the next moment: the bar acts on what the
// field shows, not on what was stored before the keys. The two windows share one local storage,
// as the program's windows do; the bar's request to the provider is read from its bridge calls.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { distSession } from "./dist-session";

// Tall enough for the provider form's template and its save button in one view.
const session = distSession({ width: 900, height: 1800 }, "main");

type Call = { cmd: string; args: { headers?: [string, string][]; text?: string } };
const OPENAI = { provider: "openai", variables: { api_key: "old-key", model: "gpt-test" } };

let bar: Page;

beforeEach(async () => {
  bar = await session.context.newPage();
  await bar.goto(session.url + "/");
  await bar.evaluate((selection) => {
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify(selection));
    localStorage.setItem("screenshot_config", JSON.stringify({ mode: "auto", autoPrompt: "The previous prompt", enabled: true }));
  }, OPENAI);
  await bar.reload();
  await bar.getByLabel("Zorvek toolbar").waitFor();
  await bar.evaluate(() => {
    (window as unknown as { __answers: Record<string, unknown> }).__answers.capture_to_base64 = "U0NSRUVO";
  });
});

// Opened from the bar, as the program's windows share one web process: the two pages share a
// renderer, so the storage reads at once what the other stored, while its storage event may
// still be on the way.
async function dashboard(route: string): Promise<Page> {
  const [page] = await Promise.all([
    session.context.waitForEvent("page"),
    bar.evaluate((address) => void window.open(address), `${session.url}${route}?window=dashboard`),
  ]);
  await page.waitForLoadState();
  return page;
}

/** The first request the bar sent to a provider. */
async function providerRequest(): Promise<Call["args"]> {
  const handle = await bar.waitForFunction(() => (window as unknown as { __calls: Call[] }).__calls.find((c) => c.cmd === "plugin:http|fetch")?.args);
  return (await handle.jsonValue()) as Call["args"];
}

describe("a setting typed and used at once", () => {
  it("the screenshot shortcut pressed as the prompt's last key is typed asks with the whole prompt", async () => {
    const page = await dashboard("/screenshot");
    const prompt = page.getByPlaceholder("Enter prompt for automatic screenshot analysis...");
    await prompt.fill("");
    await prompt.pressSequentially("Describe the chart and its numbers", { delay: 0 });
    await bar.evaluate(() => (window as unknown as { __zorvekEvent: (m: unknown) => void }).__zorvekEvent({ event: "trigger-screenshot", payload: null }));
    const request = await providerRequest();
    expect(JSON.parse(request.text!).messages.at(-1).content).toContainEqual({ type: "text", text: "Describe the chart and its numbers" });
  });

  it("a question sent as the API key's last key is typed goes with that key", async () => {
    await bar.getByRole("button", { name: "Ask" }).click();
    const question = bar.getByRole("textbox", { name: "Question" });
    await question.fill("What is on my screen?");
    const page = await dashboard("/dev-space");
    const key = page.getByLabel("API Key", { exact: true });
    await key.fill("");
    await key.pressSequentially("new-key-0123456789", { delay: 0 });
    await question.press("Enter");
    const request = await providerRequest();
    expect(request.headers).toContainEqual(["Authorization", "Bearer new-key-0123456789"]);
  });

  it("a click on Save Provider as the template's last key is typed saves the provider", async () => {
    const page = await dashboard("/dev-space");
    const section = page.locator("#ai-providers");
    await section.getByRole("button", { name: "Add Custom Provider" }).click();
    const form = section.getByTestId("provider-form");
    await form.getByPlaceholder("choices[0].message.content", { exact: true }).fill("choices[0].message.content");
    const template = form.getByRole("textbox", { name: "Curl Command" });
    const save = form.getByRole("button", { name: "Save Provider" });
    const curl = 'curl https://llm.example/v1 -d \'{"q":"{{TEXT}}"}\'';
    // The template's box shrinks from its tall placeholder to the text typed: where the button
    // stands then is measured on a first typing, which is then cleared. The click goes to that
    // place, so that a click landing on the button while it is still disabled is not waited out.
    await template.click();
    await page.keyboard.type(curl);
    await expect.poll(() => save.isEnabled()).toBe(true);
    const box = (await save.boundingBox())!;
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Delete");
    await expect.poll(() => save.isEnabled()).toBe(false);

    await page.keyboard.type(curl, { delay: 0 });
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await section.getByTestId("custom-provider").waitFor();
    const rows = await page.evaluate(() => JSON.parse(localStorage.getItem("curl_custom_ai_providers") ?? "[]"));
    expect(rows).toMatchObject([{ curl, responseContentPath: "choices[0].message.content" }]);
  });
});
