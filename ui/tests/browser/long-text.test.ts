// Long text on the dashboard's pages, at the window's smallest size and a common one: a long word,
// a long title, a long code line or address stays inside its own box (wrapped, cut with the full
// text on hover, or scrolled in place) and never widens the page.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";
import { bindRealSql, type PageDatabase } from "./real-sql";

const QUESTION =
  "Could you explain, step by step and with examples, how the scheduler decides which of the waiting tasks runs next when two of them have equal priority?";
const CODE_LINE = `const table = [${Array.from({ length: 60 }, (_, i) => `"k${i}"`).join(",")}];`;
const ADDRESS = `https://example.com/${"very-long-path-segment/".repeat(8)}index.html?query=${"x".repeat(60)}`;
const WORD = "Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen".repeat(3);
const ANSWER = `Here is the line:\n\n\`\`\`js\n${CODE_LINE}\n\`\`\`\n\nSee ${ADDRESS} and ${WORD}.`;
const PROMPT_NAME = "A prompt named with a very long name that goes on and on past the card's width";

const SIZES = [
  { width: 800, height: 600 },
  { width: 1200, height: 800 },
];

const DASHBOARD_ROUTES = ["/dashboard", "/chats", "/system-prompts", "/settings", "/responses", "/screenshot", "/audio", "/shortcuts", "/dev-space"];

const session = distSession(SIZES[0]);
let db: PageDatabase;

beforeEach(async () => {
  // Outside text the pages show besides the database's: the hosted gallery and a custom provider.
  const hosted = { prompts: [{ title: WORD, prompt: `${WORD} ${ADDRESS}`, modelId: "m", modelName: WORD }], total: 1, last_updated: null };
  const custom = [{ id: "custom-1", curl: `curl ${ADDRESS} -d '{"q":"{{TEXT}}"}'`, streaming: false, responseContentPath: "a", isCustom: true }];
  await session.context.addInitScript(
    ([answer, providers]) => {
      (window as unknown as { __answers: Record<string, unknown> }).__answers.fetch_prompts = answer;
      localStorage.setItem("curl_custom_ai_providers", providers as string);
    },
    [hosted, JSON.stringify(custom)] as const,
  );
  db = await bindRealSql(session.context);
  const now = Date.now();
  for (const [id, title] of [
    ["conv_long", QUESTION],
    ["conv_word", WORD],
  ]) {
    await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", [id, title, now, now]);
  }
  const messages = [
    ["msg_1_user", "user", `${QUESTION} ${WORD}`],
    ["msg_2_assistant", "assistant", ANSWER],
  ];
  for (const [i, [id, role, content]] of messages.entries())
    await db.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)", [
      id,
      "conv_long",
      role,
      content,
      now + i,
      null,
    ]);
  await db.execute("INSERT INTO system_prompts (name, prompt) VALUES (?, ?)", [PROMPT_NAME + WORD, `${WORD} ${ADDRESS}`]);
});
afterEach(() => db.stop());

/** What scrolls sideways: the document, and every scroll area of the page. */
async function sidewaysOverflow(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const root = document.scrollingElement!;
    if (root.scrollWidth > root.clientWidth) out.push(`document ${root.scrollWidth} > ${root.clientWidth}`);
    for (const viewport of document.querySelectorAll<HTMLElement>("[data-slot=scroll-area-viewport]"))
      if (viewport.scrollWidth > viewport.clientWidth + 1) out.push(`page area ${viewport.scrollWidth} > ${viewport.clientWidth}`);
    return out;
  });
}

/** The right edge of the element, or of every element matching, against the window's width. */
async function beyondWindow(page: Page, selector: string): Promise<string[]> {
  return page.locator(selector).evaluateAll((elements) =>
    elements
      .map((el) => [el, el.getBoundingClientRect()] as const)
      .filter(([, box]) => box.width > 0 && box.right > window.innerWidth + 0.5)
      .map(([el, box]) => `${el.tagName.toLowerCase()} "${(el.textContent ?? "").slice(0, 30)}" ends at ${Math.round(box.right)}`),
  );
}

describe.each(SIZES)("at $width × $height", (size) => {
  let page: Page;
  beforeEach(async () => {
    page = await session.context.newPage();
    await page.setViewportSize(size);
  });
  const shot = (name: string) => page.screenshot({ path: path.join(SHOTS, `long-text-${name}-${size.width}.png`) });

  it("the history list keeps its cards, badges and search inside the window", async () => {
    await page.goto(session.url + "/chats");
    await page.locator("[data-conversation-id=conv_long]").waitFor();
    await shot("chats");
    expect(await sidewaysOverflow(page)).toEqual([]);
    expect(await beyondWindow(page, "main [data-conversation-id], main [data-slot=badge], main input")).toEqual([]);
    // The cut title still has its whole text on hover.
    for (const [id, title] of [
      ["conv_long", QUESTION],
      ["conv_word", WORD],
    ])
      expect(await page.locator(`[data-conversation-id=${id}] [title]`).first().getAttribute("title")).toBe(title);
  });

  it("a conversation with a long code line, address and word scrolls only the code block, in place", async () => {
    await page.goto(session.url + "/chats/view/conv_long");
    const code = page.locator("[data-role=assistant] pre").first();
    await code.waitFor();
    await page.getByText(ADDRESS.slice(0, 30), { exact: false }).first().waitFor();
    await shot("conversation");
    expect(await sidewaysOverflow(page)).toEqual([]);
    expect(await beyondWindow(page, "main [data-role] > div, main [data-role] a, main h2, main textarea, main button[aria-label='Send message']")).toEqual([]);
    // The code block keeps its line and scrolls it sideways by itself.
    const [scrollWidth, clientWidth] = await code.evaluate((el) => [el.scrollWidth, el.clientWidth]);
    expect(scrollWidth).toBeGreaterThan(clientWidth);
    expect(await page.locator("main h2 [title]").first().getAttribute("title")).toBe(QUESTION);
  });

  it("a prompt card with a long name and text stays inside the window", async () => {
    await page.goto(session.url + "/system-prompts");
    await page.getByTestId("system-prompt-card").first().waitFor();
    await shot("prompts");
    expect(await sidewaysOverflow(page)).toEqual([]);
    expect(await beyondWindow(page, "main [data-testid=system-prompt-card], main [data-testid=system-prompt-card] *")).toEqual([]);
    // The text wraps inside the card rather than running out of it under the card's edge.
    const text = page.getByTestId("system-prompt-card").locator("[data-slot=card-description]");
    expect(await text.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    expect(await page.getByTestId("system-prompt-card").locator("[title]").first().getAttribute("title")).toBe(PROMPT_NAME + WORD);
    // The hosted gallery's cards likewise.
    await page.getByTestId("hosted-prompt-card").waitFor();
    expect(await beyondWindow(page, "main [data-testid=hosted-prompt-card] *")).toEqual([]);
  });

  // At the dashboard's smallest size; wider windows only give the pages more room.
  it.runIf(size.width === 800)("no dashboard page scrolls sideways", async () => {
    for (const route of DASHBOARD_ROUTES) {
      await page.goto(session.url + route);
      await page.locator("main [data-slot=header]").first().waitFor();
      // The pages that read stored or fetched text have shown it.
      if (route === "/dev-space") await page.getByTestId("custom-provider").waitFor();
      if (route === "/chats") await page.locator("[data-conversation-id]").first().waitFor();
      expect(await sidewaysOverflow(page), route).toEqual([]);
      expect(await beyondWindow(page, "main *"), route).toEqual([]);
    }
  });
});
