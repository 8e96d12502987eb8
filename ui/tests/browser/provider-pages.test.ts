// The provider pages (/dev-space) and the response settings page (/responses) in Chromium against
// the built UI, with a fake native side. What they store is read back from local storage.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";
import { AI_PROVIDERS } from "@/ai/providers";

const session = distSession({ width: 1200, height: 900 });

async function open(route: string): Promise<Page> {
  const page = await session.context.newPage();
  await page.goto(session.url + route);
  await page.locator("main h1").waitFor();
  return page;
}

async function stored<T = unknown>(page: Page, key: string): Promise<T | null> {
  const text = await page.evaluate((k) => localStorage.getItem(k), key);
  return text === null ? null : (JSON.parse(text) as T);
}

/** Opens a select by its trigger and picks the option with that exact text. */
async function choose(page: Page, trigger: Locator, option: string) {
  await trigger.click();
  await page.getByRole("option", { name: option, exact: true }).click();
  await page.getByRole("listbox").waitFor({ state: "detached" });
}

const texts = async (locator: Locator) => (await locator.allInnerTexts()).map((t) => t.trim());

interface StoredRow {
  curl: string;
  streaming: boolean;
  responseContentPath: string;
  id: string;
  isCustom: boolean;
}

describe("custom AI providers", () => {
  it("refuses an incomplete form, auto-fills, saves, edits and deletes a provider", async () => {
    const page = await open("/dev-space");
    const section = page.locator("#ai-providers");
    await section.getByRole("button", { name: "Add Custom Provider" }).click();
    const form = section.getByTestId("provider-form");
    const curl = form.getByRole("textbox", { name: "Curl Command" });
    const path = form.getByPlaceholder("choices[0].message.content", { exact: true });
    const save = form.getByRole("button", { name: /Provider$|try again$/ });

    // Nothing typed: nothing to save.
    expect(await save.isDisabled()).toBe(true);

    // A template without the question's placeholder and no answer path: both refused, nothing stored.
    await curl.fill('curl https://llm.example/v1 -d \'{"q":"hi"}\'');
    await save.click();
    await form.getByText("The following required variables are missing: {{TEXT}}.").waitFor();
    await form.getByText("Response content path is required").waitFor();
    expect(await save.innerText()).toBe("Invalid cURL, try again");
    expect(await curl.getAttribute("aria-invalid")).toBe("true");
    expect(await stored(page, "curl_custom_ai_providers")).toBeNull();

    // Auto-fill from a built-in row clears the errors and fills template, switch and path.
    await choose(page, form.getByRole("combobox").filter({ hasText: "Auto-fill" }), "claude");
    expect(await curl.inputValue()).toContain("https://api.anthropic.com/v1/messages");
    expect(await path.inputValue()).toBe("content[0].text");
    expect(await form.getByRole("switch", { name: "Streaming" }).getAttribute("aria-checked")).toBe("true");
    expect(await form.getByText("Response content path is required").count()).toBe(0);
    expect(await save.innerText()).toBe("Save Provider");
    await save.click();

    const card = section.getByTestId("custom-provider");
    await card.waitFor();
    expect(await card.innerText()).toContain("https://api.anthropic.com/v1/messages");
    expect(await card.innerText()).toContain("Response Path: content[0].text • Streaming: Yes");
    const [row] = (await stored<StoredRow[]>(page, "curl_custom_ai_providers"))!;
    expect(Object.keys(row)).toEqual(["curl", "streaming", "responseContentPath", "id", "isCustom"]);
    expect(row).toMatchObject({ streaming: true, responseContentPath: "content[0].text", isCustom: true });
    expect(row.id).toMatch(/^custom-\d+-[0-9a-z]{1,9}$/);
    expect(row.curl).toBe(AI_PROVIDERS.find((p) => p.id === "claude")!.curl);

    // Edit: the same row changes, no second row appears.
    await card.getByRole("button", { name: "Edit Provider" }).click();
    await form.getByRole("heading", { name: "Edit Provider" }).waitFor();
    await path.fill("content[0].body");
    await form.getByRole("switch", { name: "Streaming" }).click();
    await form.getByRole("button", { name: "Update Provider" }).click();
    await form.waitFor({ state: "detached" });
    expect(await card.innerText()).toContain("Response Path: content[0].body • Streaming: No");
    const rows = (await stored<StoredRow[]>(page, "curl_custom_ai_providers"))!;
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: row.id, responseContentPath: "content[0].body", streaming: false });

    // Walking away from an edit and opening the form again starts a new, empty entry.
    await card.getByRole("button", { name: "Edit Provider" }).click();
    await form.getByRole("button", { name: "Cancel" }).click();
    await section.getByRole("button", { name: "Add Custom Provider" }).click();
    await form.getByRole("heading", { name: "Add Custom Provider" }).waitFor();
    expect(await curl.inputValue()).toBe("");
    expect(await path.inputValue()).toBe("");
    await form.getByRole("button", { name: "Cancel" }).click();

    // The new row is offered in the provider choice, under the custom group, by its address.
    await section.getByRole("combobox").filter({ hasText: "Choose your AI provider" }).click();
    expect(await texts(page.getByRole("group"))).toEqual([expect.stringContaining("Custom AI Providers")]);
    await page.keyboard.press("Escape");

    // Delete asks first; Cancel keeps the row, Delete removes it.
    await card.getByRole("button", { name: "Delete Provider" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Delete Custom Provider", { exact: true }).waitFor();
    await dialog.getByText("Are you sure you want to delete this custom provider? This action cannot be undone.").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await stored<StoredRow[]>(page, "curl_custom_ai_providers")).toHaveLength(1);
    await card.getByRole("button", { name: "Delete Provider" }).click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await card.waitFor({ state: "detached" });
    expect(await stored(page, "curl_custom_ai_providers")).toEqual([]);
  });

  it("choosing a provider shows its request, stores the variables typed for it and decides image support", async () => {
    const page = await open("/dev-space");
    const section = page.locator("#ai-providers");
    await choose(page, section.getByRole("combobox").filter({ hasText: "Choose your AI provider" }), "openai");
    await section.getByText("Method: POST, Endpoint: https://api.openai.com/v1/chat/completions").waitFor();
    expect(await texts(section.locator("h2"))).toEqual(expect.arrayContaining(["API Key", "MODEL"]));
    await section.getByText("Enter your openai API key to authenticate and access AI models. Your key is stored locally and never shared.").waitFor();
    await section.getByText("add your preferred model for openai").waitFor();

    expect(await section.getByRole("button", { name: "Submit API Key" }).isDisabled()).toBe(true);
    await section.getByLabel("API Key", { exact: true }).fill("sk-test");
    await section.getByPlaceholder("Enter openai model").fill("gpt-test");
    await page.waitForFunction(() => localStorage.getItem("curl_selected_ai_provider")?.includes("gpt-test"));
    expect(await stored(page, "curl_selected_ai_provider")).toEqual({
      provider: "openai",
      variables: { api_key: "sk-test", model: "gpt-test" },
    });
    expect(await page.evaluate(() => localStorage.getItem("supports_images"))).toBe("true");

    await section.getByRole("button", { name: "Remove API Key" }).click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("curl_selected_ai_provider")!).variables.api_key === "");
    expect(await section.getByLabel("API Key", { exact: true }).inputValue()).toBe("");

    // A provider of the user's own without an image placeholder: images are off, the variables
    // typed for the previous provider are gone, and the template's own variable has a field.
    await page.evaluate(() =>
      localStorage.setItem(
        "curl_custom_ai_providers",
        JSON.stringify([
          {
            curl: 'curl https://text.example/v1/ask -H "X-Team: {{TEAM_NAME}}" -d \'{"q":"{{TEXT}}"}\'',
            streaming: false,
            responseContentPath: "answer",
            id: "custom-1-abc",
            isCustom: true,
          },
        ]),
      ),
    );
    await page.reload();
    await choose(page, section.getByRole("combobox").first(), "https://text.example/v1/ask");
    await section.getByText("add your preferred team name for Custom Provider").waitFor();
    expect(await section.getByLabel("API Key", { exact: true }).count()).toBe(0);
    await page.waitForFunction(() => localStorage.getItem("supports_images") === "false");
    expect(await stored(page, "curl_selected_ai_provider")).toEqual({ provider: "custom-1-abc", variables: {} });
    await section.getByPlaceholder("Enter Custom Provider team name").fill("blue");

    // Chosen again, each provider gives back what was typed for it, the emptied key included.
    await choose(page, section.getByRole("combobox").first(), "openai");
    expect(await section.getByPlaceholder("Enter openai model").inputValue()).toBe("gpt-test");
    expect(await section.getByLabel("API Key", { exact: true }).inputValue()).toBe("");
    expect(await stored(page, "curl_selected_ai_provider")).toEqual({ provider: "openai", variables: { api_key: "", model: "gpt-test" } });
    await choose(page, section.getByRole("combobox").first(), "https://text.example/v1/ask");
    expect(await section.getByPlaceholder("Enter Custom Provider team name").inputValue()).toBe("blue");
  });
});

describe("custom speech-to-text providers", () => {
  it("requires the audio placeholder, saves without streaming, edits and deletes", async () => {
    const page = await open("/dev-space");
    const section = page.locator("#stt-providers");
    await section.getByRole("button", { name: "Add Custom STT Provider" }).click();
    const form = section.getByTestId("provider-form");
    const curl = form.getByRole("textbox", { name: "Curl Command" });
    const path = form.getByPlaceholder("text", { exact: true });
    expect(await curl.getAttribute("placeholder")).toContain("https://api.openai.com/v1/audio/transcriptions");
    expect(await form.getByRole("switch", { name: "Streaming" }).isDisabled()).toBe(true);
    await form.getByText("Streaming is not supported for STT providers. it will be fixed in the future.").waitFor();

    // The audio check comes before any other: even a command that is not curl at all hears of it.
    await curl.fill("wget https://stt.example/v1");
    await path.fill("text");
    await form.getByRole("button", { name: "Save Provider" }).click();
    await form.getByText("cURL command must contain {{AUDIO}}.").waitFor();
    await curl.fill("wget https://stt.example/v1 --data-binary {{AUDIO}}");
    await form.getByRole("button", { name: "Invalid cURL, try again" }).click();
    await form.getByText("The command must start with 'curl'.").waitFor();

    await choose(page, form.getByRole("combobox").filter({ hasText: "Auto-fill" }), "deepgram-stt");
    expect(await curl.inputValue()).toContain("https://api.deepgram.com/v1/listen");
    expect(await path.inputValue()).toBe("results.channels[0].alternatives[0].transcript");
    await form.getByRole("button", { name: "Save Provider" }).click();

    const card = section.getByTestId("custom-provider");
    await card.waitFor();
    expect(await card.innerText()).toContain("https://api.deepgram.com/v1/listen");
    expect(await card.innerText()).toContain("Streaming: No");
    const [row] = (await stored<StoredRow[]>(page, "curl_custom_speech_providers"))!;
    expect(row).toMatchObject({ streaming: false, isCustom: true });
    expect(row.id).toMatch(/^custom-stt-\d+$/);

    await card.getByRole("button", { name: "Edit Provider" }).click();
    await form.getByRole("heading", { name: "Edit STT Provider" }).waitFor();
    await path.fill("results[0].transcript");
    await form.getByRole("button", { name: "Update Provider" }).click();
    await form.waitFor({ state: "detached" });
    expect(await card.innerText()).toContain("Response Path: results[0].transcript");
    expect(await stored(page, "curl_custom_speech_providers")).toEqual([{ ...row, responseContentPath: "results[0].transcript" }]);

    await card.getByRole("button", { name: "Delete Provider" }).click();
    await page.getByRole("dialog").getByText("Are you sure you want to delete this custom STT provider? This action cannot be undone.").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    await card.waitFor({ state: "detached" });
    expect(await stored(page, "curl_custom_speech_providers")).toEqual([]);
  });

  it("choosing a speech-to-text provider shows a field for each of its own variables", async () => {
    const page = await open("/dev-space");
    const section = page.locator("#stt-providers");
    await choose(page, section.getByRole("combobox").filter({ hasText: "Choose your STT provider" }), "google-stt");
    await section.getByText("Method: POST, Endpoint: https://speech.googleapis.com/v1/speech:recognize").waitFor();
    await section.getByText("Enter your google-stt API key to authenticate and access STT models. Your key is stored locally and never shared.").waitFor();
    await section.getByPlaceholder("Enter google-stt project id").fill("proj-7");
    await page.waitForFunction(() => localStorage.getItem("curl_selected_stt_provider")?.includes("proj-7"));
    expect(await stored(page, "curl_selected_stt_provider")).toEqual({ provider: "google-stt", variables: { project_id: "proj-7" } });

    await choose(page, section.getByRole("combobox").first(), "openai-whisper");
    await section.getByLabel("API Key", { exact: true }).fill("sk-whisper");
    await choose(page, section.getByRole("combobox").first(), "google-stt");
    expect(await section.getByPlaceholder("Enter google-stt project id").inputValue()).toBe("proj-7");
    await choose(page, section.getByRole("combobox").first(), "openai-whisper");
    expect(await section.getByLabel("API Key", { exact: true }).inputValue()).toBe("sk-whisper");
  });
});

describe("response settings", () => {
  it("shows the defaults, stores each choice at once and shows the stored values again", async () => {
    const page = await open("/responses");
    const lengths = page.getByRole("radiogroup", { name: "Response Length" });
    expect(await lengths.getByRole("radio", { checked: true }).innerText()).toContain("Auto");
    const language = page.getByRole("combobox", { name: "Response Language" });
    expect(await language.innerText()).toContain("English");
    const scroll = page.getByRole("switch", { name: "Toggle to disable auto-scroll" });
    expect(await scroll.getAttribute("aria-checked")).toBe("true");
    await page.getByText("Responses will automatically scroll to the bottom as they arrive").waitFor();

    await lengths.getByRole("radio").filter({ hasText: "Short" }).click();
    await choose(page, language, "🇩🇪 German");
    await scroll.click();
    await page.getByText("Auto-Scroll Disabled").waitFor();
    expect(await page.getByRole("switch").getAttribute("title")).toBe("Toggle to enable auto-scroll");
    expect(await stored(page, "response_settings")).toEqual({ responseLength: "short", language: "german", autoScroll: false });

    await page.reload();
    await page.locator("main h1").waitFor();
    await page.getByText("Responses will stay at your current scroll position").waitFor();
    expect(await lengths.getByRole("radio", { checked: true }).innerText()).toContain("Short");
    expect(await language.innerText()).toContain("German");
  });
});

describe("the whole pages at a glance", () => {
  it("a tall window shows the provider page with a choice, a saved row and an open form, all in view", async () => {
    const page = await open("/dev-space");
    // Tall enough for the whole page: the page scrolls inside its own area, not the window.
    await page.setViewportSize({ width: 1200, height: 3400 });
    const ai = page.locator("#ai-providers");
    await choose(page, ai.getByRole("combobox").filter({ hasText: "Choose your AI provider" }), "openai");
    await ai.getByRole("button", { name: "Add Custom Provider" }).click();
    await choose(page, ai.getByRole("combobox").filter({ hasText: "Auto-fill" }), "openai");
    await ai.getByRole("button", { name: "Save Provider" }).click();
    await ai.getByTestId("custom-provider").waitFor();
    await ai.getByRole("button", { name: "Add Custom Provider" }).click();
    await ai.getByTestId("provider-form").waitFor();
    const shown = [
      ai.getByText("Method: POST, Endpoint: https://api.openai.com/v1/chat/completions"),
      ai.getByLabel("API Key", { exact: true }),
      ai.getByTestId("custom-provider"),
      ai.getByTestId("provider-form"),
      page.locator("#stt-providers").getByRole("button", { name: "Add Custom STT Provider" }),
    ];
    for (const locator of shown) expect(await inView(page, locator), String(locator)).toBe(true);
    // Kept for a person to look at.
    await page.screenshot({ path: path.join(SHOTS, "dev-space-light.png") });

    const responses = await open("/responses");
    for (const name of ["Response Length", "Response Language"]) {
      expect(await inView(responses, responses.getByRole(name === "Response Length" ? "radiogroup" : "combobox", { name })), name).toBe(true);
    }
    expect(await inView(responses, responses.getByRole("switch"))).toBe(true);
    await responses.screenshot({ path: path.join(SHOTS, "responses-light.png") });
  });
});

/** The element is drawn inside the window, not scrolled or clipped out of it. */
async function inView(page: Page, locator: Locator): Promise<boolean> {
  const box = await locator.boundingBox();
  const viewport = page.viewportSize()!;
  return box !== null && box.width > 0 && box.height > 0 && box.y >= 0 && box.y + box.height <= viewport.height;
}
