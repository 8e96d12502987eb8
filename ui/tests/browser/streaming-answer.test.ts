// An answer streaming into a long conversation on its page: with auto-scroll on, the view keeps
// the answer's end in sight as it grows, although only the rows near the view are in the page
// and their heights are measured as they come.
import { afterEach, beforeEach, expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";
import { holdHostedStreams, sendPiece, streamOpened } from "./hosted-stream";
import { bindRealSql, type PageDatabase } from "./real-sql";

const session = distSession({ width: 1000, height: 700 });
let db: PageDatabase;
let page: Page;

beforeEach(async () => {
  // The hosted service answers: the test hands the page each piece of the answer as an event.
  await holdHostedStreams(session.context);
  db = await bindRealSql(session.context);
  const now = Date.now();
  await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", ["conv_long", "Long", now, now]);
  for (let i = 0; i < 60; i++)
    await db.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)", [
      `msg_${i}`,
      "conv_long",
      i % 2 ? "assistant" : "user",
      i % 2 ? `Answer ${i}.\n\n${"A line of the answer that wraps. ".repeat(8)}\n\n- one\n- two` : `Question ${i}?`,
      now + i,
      null,
    ]);
  page = await session.context.newPage();
  await page.goto(session.url + "/chats/view/conv_long");
  await page.getByText("Question 58?").waitFor();
});
afterEach(() => db.stop());

/** How far the end of the newest answer lies below the bottom of the visible part of the list,
 * two frames on: the view answers the rows' measuring in the frame that shows them. */
function answerEndBelowView(): Promise<number> {
  return page.evaluate(async () => {
    for (let i = 0; i < 2; i++) await new Promise(requestAnimationFrame);
    const viewport = document.querySelector<HTMLElement>("[data-slot=scroll-area-viewport]")!;
    const rows = document.querySelectorAll<HTMLElement>("[aria-label=Messages] > li");
    const last = [...rows].sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index)).at(-1)!;
    const composer = viewport.querySelector<HTMLElement>("textarea")!.closest<HTMLElement>(".sticky")!;
    return last.getBoundingClientRect().bottom - composer.getBoundingClientRect().top;
  });
}

it("keeps a streaming answer's end in view while it grows, and leaves a reader who scrolled up", async () => {
  await page.locator("textarea").fill("Tell me a long story.");
  await page.keyboard.press("Enter");
  await streamOpened(page);

  for (let i = 1; i <= 12; i++) {
    await sendPiece(page, `Paragraph ${i} of the story, long enough to wrap onto a second line in the bubble. `.repeat(2) + "\n\n");
    await page.getByText(`Paragraph ${i} of the story`).first().waitFor();
    expect(await answerEndBelowView(), `after piece ${i}`).toBeLessThanOrEqual(1);
  }
  // A burst of pieces, as a fast model sends them.
  for (let i = 100; i < 110; i++) await sendPiece(page, `Paragraph ${i} of the story. `.repeat(3) + "\n\n");
  await page.getByText("Paragraph 109 of the story").first().waitFor();
  expect(await answerEndBelowView(), "after a burst").toBeLessThanOrEqual(1);
  await page.screenshot({ path: path.join(SHOTS, "streaming-answer-follows.png") });

  // Scrolled up to read: the next pieces do not pull the view back down.
  await page.mouse.move(500, 300);
  await page.mouse.wheel(0, -600);
  await expect.poll(answerEndBelowView).toBeGreaterThan(400);
  const before = await answerEndBelowView();
  for (let i = 113; i <= 115; i++) {
    await sendPiece(page, `Paragraph ${i} of the story. `.repeat(3) + "\n\n");
    await page.getByText(`Paragraph ${i} of the story`).first().waitFor();
  }
  expect(await answerEndBelowView()).toBeGreaterThan(before);
});
