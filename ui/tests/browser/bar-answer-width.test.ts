// Wide answers in the bar, at the size the bar has while it shows a long answer: a long heading, a
// long address or word wraps inside the reply area, a wide table and a long code line scroll
// inside their own box, and the reply area itself never scrolls sideways.
import { expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS } from "./dist-session";
import { forgetStream, openBarBeforeEach, sendPiece, streamOpened } from "./hosted-stream";

const HEADING = "Heading" + "x".repeat(143);
// Breaks are allowed after its slashes and hyphens, not inside its token.
const ADDRESS = `https://example.com/${"a-long-path-segment/".repeat(4)}download?token=${"Q7xk".repeat(30)}`;
const WORD = "Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen".repeat(3);
const TABLE_COLUMNS = Array.from({ length: 14 }, (_, i) => `Column ${i + 1}`);
const CODE_LINE = `const table = [${Array.from({ length: 60 }, (_, i) => `"k${i}"`).join(",")}];`;

// Each answer is long enough (over 420 characters) for the bar's largest layout. `first`: the
// answer's first element; `own`: the box that scrolls a wide part by itself.
const TAIL = "\n\n" + "Some words after it, to make the answer as long as a real one. ".repeat(6);
const CASES = [
  { name: "a long heading", question: "Show me a heading", answer: `# ${HEADING}${TAIL}`, first: "h1", own: null },
  { name: "a long address", question: "Where is it?", answer: `${ADDRESS}${TAIL}`, first: "a", own: null },
  { name: "a long word", question: "Say it in German", answer: `${WORD} and more.${TAIL}`, first: 'p:has-text("Donau")', own: null },
  {
    name: "a wide table",
    question: "Show me a table",
    answer: `| ${TABLE_COLUMNS.join(" | ")} |\n|${" --- |".repeat(TABLE_COLUMNS.length)}\n| ${TABLE_COLUMNS.map((_, i) => `value ${i}`).join(" | ")} |${TAIL}`,
    first: "table",
    own: "[data-streamdown=table-wrapper] > div:has(> table)",
  },
  {
    name: "a long code line",
    question: "Show me code",
    answer: "```js\n" + CODE_LINE + "\n```" + TAIL,
    first: "pre",
    own: "[data-streamdown=code-block-body]",
  },
  { name: "a long question", question: `${WORD} ${ADDRESS}`, answer: `Yes.${TAIL}`, first: 'p:has-text("Donau")', own: null },
];

let page: Page;
openBarBeforeEach((opened) => {
  page = opened;
});

/** Asks through the open panel and has the hosted service answer `answer` at once. */
async function ask(question: string, answer: string) {
  await forgetStream(page);
  await page.getByRole("textbox", { name: "Question" }).fill(question);
  await page.keyboard.press("Enter");
  await streamOpened(page);
  await sendPiece(page, answer, true);
  await page.getByRole("button", { name: "Summarize" }).waitFor();
}

/** What the scroller `selector` shows beyond its own sides, outside the boxes that scroll by
 * themselves, and its scroll width against its width. */
function beyondSides(selector: string): Promise<{ scroll: [number, number]; outside: string[] }> {
  return page.evaluate((selector) => {
    const area = document.querySelector<HTMLElement>(selector)!;
    const box = area.getBoundingClientRect();
    const outside: string[] = [];
    for (const el of area.querySelectorAll<HTMLElement>("*")) {
      let inOwnBox = false;
      for (let up = el.parentElement; up && up !== area; up = up.parentElement)
        if (/auto|scroll/.test(getComputedStyle(up).overflowX) && up.scrollWidth > up.clientWidth) inOwnBox = true;
      if (inOwnBox) continue;
      const r = el.getBoundingClientRect();
      if (r.width > 0 && (r.left < box.left - 0.5 || r.right > box.right + 0.5))
        outside.push(`${el.tagName.toLowerCase()} "${(el.textContent ?? "").slice(0, 24)}" ${Math.round(r.left)}…${Math.round(r.right)}`);
    }
    return { scroll: [area.scrollWidth, area.clientWidth] as [number, number], outside };
  }, selector);
}

// One page for all cases (each a new question in the open panel): the page's start and the
// renderer's first load are most of the time.
it("a wide answer stays inside the bar's reply area and its conversation popover", async () => {
  await page.getByRole("button", { name: "Ask" }).click();
  for (const { name, question, answer, first, own } of CASES) {
    await ask(question, answer);
    const firstElement = page.locator(`[data-testid=reply-area] ${first}`).first();
    await firstElement.waitFor();
    await page.screenshot({ path: path.join(SHOTS, `bar-answer-${name.replaceAll(" ", "-")}.png`) });

    const { scroll, outside } = await beyondSides("[data-testid=reply-area]");
    expect.soft(scroll[0], `${name}: the reply area's scroll width against its width`).toBeLessThanOrEqual(scroll[1]);
    expect.soft(outside, `${name}: beyond the reply area's sides`).toEqual([]);

    // Shift with the wheel over the answer does not move it sideways.
    const area = page.getByTestId("reply-area");
    await area.evaluate((el) => el.scrollTo(0, 0));
    const at = (await firstElement.boundingBox())!;
    await page.mouse.move(at.x + 10, at.y + Math.min(at.height, 20) / 2);
    await page.keyboard.down("Shift");
    await page.mouse.wheel(0, 400);
    await page.keyboard.up("Shift");
    await page.mouse.wheel(400, 0);
    expect.soft(await area.evaluate((el) => el.scrollLeft), `${name}: the reply area scrolled sideways`).toBe(0);

    // A table or a code block keeps its lines and scrolls them inside its own box.
    if (own) {
      const [scrollWidth, clientWidth] = await page
        .locator(`[data-testid=reply-area] ${own}`)
        .first()
        .evaluate((el) => [el.scrollWidth, el.clientWidth]);
      expect.soft(scrollWidth, `${name}: scrolls in its own box`).toBeGreaterThan(clientWidth);
    }
  }

  // All of them in one answer, listed in the conversation popover.
  await ask(`${WORD} ${ADDRESS}`, CASES.map((c) => c.answer).join("\n\n"));
  await page.getByRole("button", { name: "View Current Conversation" }).click();
  const list = "[data-slot=popover-content] ol";
  await page.locator(`${list} pre`).first().waitFor();
  await page.locator(`${list} table`).first().waitFor();
  await page.screenshot({ path: path.join(SHOTS, "bar-answer-conversation.png") });
  const { scroll, outside } = await beyondSides(list);
  expect.soft(scroll[0], "the conversation list's scroll width against its width").toBeLessThanOrEqual(scroll[1]);
  expect.soft(outside, "beyond the conversation list's sides").toEqual([]);
});
