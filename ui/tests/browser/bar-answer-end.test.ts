// The end of a streamed answer in the bar's reply area: once the answer is in, its last line is in
// view, whatever took its size after the last piece (the renderer loading while the first answer
// streams, a table, the follow-up chips below the area). A reader who scrolled up stays where they
// are while the answer goes on, and the view follows again once they are back at the end, or once
// they ask again.
import { expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS } from "./dist-session";
import { forgetStream, openBarBeforeEach, sendPiece, streamOpened } from "./hosted-stream";

let page: Page;
openBarBeforeEach((opened) => {
  page = opened;
});

const tableRows = (from: number, to: number) =>
  Array.from({ length: to - from }, (_, i) => `| Row ${from + i} | ${"a value that takes room ".repeat(2)}|\n`).join("");
const TABLE_HEAD = "| Name | Value |\n| --- | --- |\n";
const paragraphs = (from: number, to: number) =>
  Array.from({ length: to - from }, (_, i) => `Paragraph ${from + i}: ${"words of a long answer ".repeat(6)}\n\n`);

// Each answer as its pieces, and what the renderer makes of it. The first one arrives while the
// renderer is still loading.
const CASES = [
  {
    name: "a table while the renderer loads",
    rendered: "table",
    pieces: ["Here is the table:\n\n", TABLE_HEAD, tableRows(1, 8), tableRows(8, 16), tableRows(16, 24)],
  },
  { name: "plain markdown", rendered: "h2", pieces: ["## A heading\n\n", ...paragraphs(1, 9), "- one\n- two\n- the last item"] },
  {
    name: "a table, then a last line",
    rendered: "table",
    pieces: ["A table:\n\n", TABLE_HEAD + tableRows(1, 12), tableRows(12, 24), "\n\nThat is the whole table."],
  },
];

/** How far the answer's last line lies below what the reply area (and any box in it that scrolls
 * the line by itself) shows, two frames on. */
function endBelowView(): Promise<number> {
  return page.evaluate(async () => {
    for (let i = 0; i < 2; i++) await new Promise(requestAnimationFrame);
    const area = document.querySelector<HTMLElement>("[data-testid=reply-area]")!;
    const texts = document.createTreeWalker(area, NodeFilter.SHOW_TEXT, {
      acceptNode: (node) => (node.textContent?.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP),
    });
    let last: Node | null = null;
    while (texts.nextNode()) last = texts.currentNode;
    const range = document.createRange();
    range.selectNodeContents(last!);
    const bottom = Math.max(...[...range.getClientRects()].map((r) => r.bottom));
    let below = -Infinity;
    for (let box = last!.parentElement; box && area.contains(box); box = box.parentElement)
      if (box === area || /auto|scroll|hidden/.test(getComputedStyle(box).overflowY)) below = Math.max(below, bottom - box.getBoundingClientRect().bottom);
    return Math.round(below);
  });
}

async function ask(question: string) {
  await forgetStream(page);
  await page.getByRole("textbox", { name: "Question" }).fill(question);
  await page.keyboard.press("Enter");
  await streamOpened(page);
}

it("ends every answer with its last line in view, and leaves a reader who scrolled up where they are", async () => {
  await page.getByRole("button", { name: "Ask" }).click();
  for (const { name, rendered, pieces } of CASES) {
    await ask(`Show me ${name}`);
    for (const [i, piece] of pieces.entries()) await sendPiece(page, piece, i === pieces.length - 1);
    await page.getByRole("button", { name: "Summarize" }).waitFor();
    await page.locator(`[data-testid=reply-area] ${rendered}`).waitFor();
    await expect.poll(endBelowView, { message: `${name}: the last line below the view`, timeout: 5000 }).toBeLessThanOrEqual(1);
    await page.screenshot({ path: path.join(SHOTS, `bar-answer-end-${name.replaceAll(" ", "-")}.png`) });
  }

  // A reader scrolls up while the answer streams: the further pieces leave the view where it is.
  await ask("Tell me a long story");
  const story = paragraphs(1, 30);
  for (const piece of story.slice(0, 12)) await sendPiece(page, piece);
  await page.getByText("Paragraph 12:").waitFor();
  await expect.poll(endBelowView, { timeout: 5000 }).toBeLessThanOrEqual(1);
  const area = page.getByTestId("reply-area");
  const box = (await area.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -300);
  await expect.poll(() => area.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight)).toBeGreaterThan(100);
  const readingAt = await area.evaluate((el) => el.scrollTop);
  for (let i = 12; i < 20; i++) {
    await sendPiece(page, story[i]);
    await page.getByText(`Paragraph ${i + 1}:`).waitFor();
    expect(await endBelowView(), `the answer's end after paragraph ${i + 1}`).toBeGreaterThan(100);
    expect(await area.evaluate((el) => el.scrollTop), `where the reader scrolled to, after paragraph ${i + 1}`).toBe(readingAt);
  }

  // Back at the end, the view follows the answer again, to its last line.
  await page.mouse.wheel(0, 100_000);
  await expect.poll(endBelowView, { timeout: 5000 }).toBeLessThanOrEqual(1);
  for (const [i, piece] of story.slice(20).entries()) await sendPiece(page, piece, i === story.length - 21);
  await page.getByRole("button", { name: "Summarize" }).waitFor();
  await expect.poll(endBelowView, { message: "the last line after the reader came back", timeout: 5000 }).toBeLessThanOrEqual(1);

  // A reader who left that answer at its very top asks again: the new answer is followed to its end.
  await page.mouse.wheel(0, -100_000);
  await expect.poll(() => area.evaluate((el) => el.scrollTop)).toBe(0);
  await ask("And another one");
  const next = paragraphs(1, 12);
  for (const [i, piece] of next.entries()) await sendPiece(page, piece, i === next.length - 1);
  await page.getByRole("button", { name: "Summarize" }).waitFor();
  await expect.poll(endBelowView, { message: "the next answer after the reader left the last at its top", timeout: 5000 }).toBeLessThanOrEqual(1);
});
