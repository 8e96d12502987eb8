// Right-to-left text in messages: each block of an answer or question takes its direction from its
// own text, so an all-Hebrew or all-Arabic paragraph starts at the right with its full stop at the
// left end, while English beside it and code stay left-to-right.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import path from "node:path";
import { SHOTS, distSession } from "./dist-session";
import { bindRealSql, type PageDatabase } from "./real-sql";

const HEBREW = "שלום עולם, זוהי תשובה בעברית.";
const ARABIC = "مرحبا بالعالم، هذه إجابة باللغة العربية.";
const ENGLISH = "This paragraph is in English.";
const ANSWER = `${HEBREW}\n\n${ENGLISH}\n\n\`\`\`js\nconst x = 1;\n\`\`\`\n\n${ARABIC}`;

const session = distSession({ width: 1000, height: 700 });
let db: PageDatabase;
let page: Page;

beforeEach(async () => {
  db = await bindRealSql(session.context);
  const now = Date.now();
  await db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", ["conv_rtl", HEBREW, now, now]);
  for (const [i, [id, role, content]] of [
    ["msg_1_user", "user", ARABIC],
    ["msg_2_assistant", "assistant", ANSWER],
  ].entries())
    await db.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)", [
      id,
      "conv_rtl",
      role,
      content,
      now + i,
      null,
    ]);
  page = await session.context.newPage();
  await page.goto(session.url + "/chats/view/conv_rtl");
  await page.locator("[data-role=assistant] pre").waitFor();
});
afterEach(() => db.stop());

/** Where a paragraph's text sits in its box, and where its first and last letters are. */
function layoutOf(text: string, role: string) {
  return page.evaluate(
    ([wanted, who]) => {
      const block = [...document.querySelectorAll(`[data-role=${who}] p`)].find((p) => p.textContent === wanted);
      if (!block) return null;
      const node = block.firstChild!;
      const range = document.createRange();
      const charAt = (i: number) => {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        return range.getBoundingClientRect().x;
      };
      range.selectNodeContents(block);
      const text = range.getBoundingClientRect();
      const box = block.getBoundingClientRect();
      const style = getComputedStyle(block);
      return {
        direction: style.direction,
        // Distance of the text from the box's start and end edges, in its own direction.
        fromLeft: text.left - box.left - parseFloat(style.paddingLeft),
        fromRight: box.right - parseFloat(style.paddingRight) - text.right,
        lastBeforeFirst: charAt((node.textContent ?? "").length - 1) < charAt(0),
      };
    },
    [text, role] as const,
  );
}

describe("the direction of message text", () => {
  it("a Hebrew or Arabic paragraph is right-to-left, English and code beside it left-to-right", async () => {
    await page.screenshot({ path: path.join(SHOTS, "text-direction.png") });
    for (const [text, role] of [
      [HEBREW, "assistant"],
      [ARABIC, "assistant"],
      [ARABIC, "user"],
    ]) {
      const layout = await layoutOf(text, role);
      expect(layout, `${role}: ${text}`).toMatchObject({ direction: "rtl", lastBeforeFirst: true });
      expect(layout!.fromRight, `${role}: ${text}`).toBeLessThan(2);
    }
    const english = await layoutOf(ENGLISH, "assistant");
    expect(english).toMatchObject({ direction: "ltr", lastBeforeFirst: false });
    expect(english!.fromLeft).toBeLessThan(2);
    expect(await page.locator("[data-role=assistant] pre").evaluate((el) => getComputedStyle(el).direction)).toBe("ltr");
  });

  it("the composer writes in the direction of what is typed", async () => {
    const composer = page.getByRole("textbox", { name: "Message" });
    await composer.fill(HEBREW);
    expect(await composer.evaluate((el) => el.matches(":dir(rtl)"))).toBe(true);
    await composer.fill(ENGLISH);
    expect(await composer.evaluate((el) => el.matches(":dir(ltr)"))).toBe(true);
  });
});
