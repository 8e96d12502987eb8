"""Text on the dashboard's pages, in the real program at the dashboard's smallest size: an answer
in Chinese, Japanese, Korean, emoji, Arabic and Hebrew paints every glyph (read back from a
capture of the window), an all-Hebrew answer reads from the right, and a long title, word or code
line never makes a page scroll sideways."""

import subprocess
import unittest
from collections import Counter

from app_session import AppTestCase
from desktop import wait_for

DB = "sqlite:zorvek.db"
CJK = "中文汉字日本語한국어"
EMOJI = ["😀", "🎉", "🚀"]
ARABIC = "مرحبا بالعالم"
HEBREW = "שלום עולם, זוהי תשובה בעברית."
MIXED = f"中文汉字 日本語 한국어\n\n{' '.join(EMOJI)}\n\n{ARABIC}\n\nשלום עולם"
TITLE = ("Could you explain, step by step and with examples, how the scheduler decides which of the "
         "waiting tasks runs next when two of them have equal priority?")
CODE_LINE = "const table = [" + ",".join(f'"key{i}"' for i in range(50)) + "];"
WORD = "Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen" * 3


class TextOnPages(AppTestCase):
    screen = (1280, 800)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.driver.switch_to_label("dashboard")
        assert cls.driver.invoke("plugin:sql|load", {"db": DB}) == {"ok": DB}
        for cid, title, messages in (
                ("conv_scripts", "Scripts", [("user", "Say hello in other scripts"), ("assistant", MIXED),
                                             ("user", "And in Hebrew?"), ("assistant", HEBREW)]),
                ("conv_long", TITLE, [("user", TITLE + " " + WORD),
                                      ("assistant", f"Here:\n\n```js\n{CODE_LINE}\n```\n\n{WORD}")])):
            cls.sql("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                    cid, title, 1_000, 1_000)
            for i, (role, content) in enumerate(messages):
                cls.sql("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, ?, ?, ?)",
                        f"{cid}_m{i}", cid, role, content, 1_000 + i)
        # The dashboard's smallest size.
        cls.desktop.x("xdotool", "windowsize", str(cls.dashboard_id), "800", "600")
        wait_for(lambda: cls.driver.run("return [innerWidth, innerHeight]") == [800, 600], what="the dashboard at 800×600")

    @classmethod
    def sql(cls, query, *values):
        answer = cls.driver.invoke("plugin:sql|execute", {"db": DB, "query": query, "values": list(values)})
        assert "ok" in answer, answer

    def show(self, path, ready_css):
        """Loads `path` in the dashboard and waits for the new page (the old one is marked)."""
        self.driver.switch_to_label("dashboard")
        self.driver.run("window.__replaced = true; location.href = arguments[0];", path)

        def loaded():
            try:
                self.driver.switch_to_label("dashboard")
                return self.driver.run("return !window.__replaced && !!document.querySelector(arguments[0])", ready_css)
            except AssertionError:
                return False
        wait_for(loaded, what=path)

    def boxes(self, texts, root):
        """The box on the page of the first place where each text is written under `root`."""
        return self.driver.run(
            "const [texts, root] = arguments; const nodes = [];"
            "const walker = document.createTreeWalker(document.querySelector(root), NodeFilter.SHOW_TEXT);"
            "while (walker.nextNode()) nodes.push(walker.currentNode);"
            "const out = {};"
            "for (const text of texts) for (const node of nodes) {"
            "  const at = node.data.indexOf(text); if (at < 0) continue;"
            "  const range = document.createRange(); range.setStart(node, at); range.setEnd(node, at + text.length);"
            "  const b = range.getBoundingClientRect(); out[text] = [b.left, b.top, b.right, b.bottom]; break; }"
            "return out;", texts, root)

    def capture(self):
        """The dashboard window's pixels: (width, rows of RGB bytes); page pixels are window pixels."""
        raw = subprocess.run(["import", "-window", str(self.dashboard_id), "-depth", "8", "rgb:-"],
                             env=self.desktop.env, capture_output=True, check=True, timeout=60).stdout
        width = self.desktop.geometry(self.dashboard_id)["width"]
        return width, [raw[y * width * 3:(y + 1) * width * 3] for y in range(len(raw) // (width * 3))]

    def capture_painted(self):
        """The window once the page as laid out now has been painted into it. The DOM is ready
        before WebKit has drawn it, and on a busy machine the window may still show an older frame
        for a while: a mark is put in the page's bottom right corner after everything else, and the
        window is captured again until the mark shows, so that the frame holds all drawn before it."""
        self.driver.run(
            "const mark = document.createElement('div'); mark.id = 'painted-mark';"
            "mark.style.cssText = 'position:fixed;right:0;bottom:0;width:12px;height:12px;"
            "background:#ff00ff;z-index:2147483647;pointer-events:none';"
            "document.body.append(mark); return true;")
        width, height = self.driver.run("return [innerWidth, innerHeight]")

        def marked():
            shot = self.capture()
            _, rows = shot
            if len(rows) < height:
                return None
            mark = [rows[y][3 * x:3 * x + 3]
                    for y in range(height - 10, height - 2) for x in range(width - 10, width - 2)]
            return shot if all(p == b"\xff\x00\xff" for p in mark) else None
        try:
            return wait_for(marked, what="the page's paint mark in the window")
        finally:
            self.driver.run("document.getElementById('painted-mark').remove(); return true;")

    @staticmethod
    def ink(shot, box):
        """(share of pixels unlike the background, share of strongly coloured pixels) in `box`,
        and the same share of ink in its middle half, where a missing glyph's empty box has none."""
        width, rows = shot
        left, top, right, bottom = (round(v) for v in box)
        pixels = [tuple(rows[y][3 * x:3 * x + 3]) for y in range(top, bottom) for x in range(left, right)]
        if not pixels:  # a glyph no font has takes no room at all
            return 0, 0, 0
        background = Counter(pixels).most_common(1)[0][0]

        def unlike(p):
            return sum(abs(a - b) for a, b in zip(p, background)) > 150
        w, h = right - left, bottom - top
        middle = [tuple(rows[y][3 * x:3 * x + 3]) for y in range(top + h // 4, bottom - h // 4)
                  for x in range(left + w // 4, right - w // 4)]
        coloured = sum(1 for p in pixels if max(p) - min(p) > 80)
        return (sum(map(unlike, pixels)) / len(pixels), coloured / len(pixels),
                sum(map(unlike, middle)) / max(1, len(middle)))

    # ------------------------------------------------------------------------------------------

    def test_every_script_and_emoji_of_an_answer_paints(self):
        self.show("/chats/view/conv_scripts", "[data-role=assistant] p")
        texts = list(CJK) + EMOJI + [ARABIC, "שלום"]
        boxes = wait_for(lambda: (lambda b: b if len(b) == len(texts) else None)(
            self.boxes(texts, "[data-role=assistant]")), what="the answer's text")
        shot = self.capture_painted()
        for text in texts:
            with self.subTest(text=text):
                share, coloured, middle = self.ink(shot, boxes[text])
                if text in EMOJI:
                    self.assertGreater(coloured, 0.08, f"{text}: a colour emoji")
                else:
                    self.assertGreater(share, 0.08, f"{text}: ink")
                    if text in CJK:
                        self.assertGreater(middle, 0.05, f"{text}: strokes inside, not an empty box")

    def paragraph(self, text, root):
        """Direction and place of the paragraph under `root` whose text is `text`."""
        return wait_for(lambda: self.driver.run(
            "const p = [...document.querySelectorAll(arguments[1] + ' p')].find(e => e.textContent === arguments[0]);"
            "if (!p) return null; const node = p.firstChild; const r = document.createRange();"
            "const at = i => { r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect().x; };"
            "r.selectNodeContents(p); const text = r.getBoundingClientRect(), box = p.getBoundingClientRect();"
            "return {direction: getComputedStyle(p).direction, gapLeft: text.left - box.left,"
            " gapRight: box.right - text.right, stopLeftOfStart: at(node.data.length - 1) < at(0)};", text, root),
            what=f"the paragraph {text}")

    def assert_reads_from_the_right(self, layout):
        self.assertEqual(layout["direction"], "rtl", layout)
        self.assertTrue(layout["stopLeftOfStart"], layout)
        self.assertLess(layout["gapRight"], 2, layout)

    def test_hebrew_reads_from_the_right(self):
        self.show("/chats/view/conv_scripts", "[data-role=assistant] p")
        # An all-Hebrew answer: its full stop ends the sentence on the left.
        self.assert_reads_from_the_right(self.paragraph(HEBREW, "[data-role=assistant]"))
        # A Hebrew paragraph under a longer line of another script starts at the right edge.
        under = self.paragraph("שלום עולם", "[data-role=assistant]")
        self.assertEqual(under["direction"], "rtl")
        self.assertLess(under["gapRight"], 2, under)
        self.assertGreater(under["gapLeft"], 40, under)

        # The same answer opened in the bar, whose reply area is wider than the sentence.
        self.driver.run("document.querySelector('button[title=\"Open this conversation in overlay\"]').click(); return true;")
        self.driver.switch_to_label("main")
        in_bar = self.paragraph(HEBREW, "[data-testid=reply-area]")
        self.assert_reads_from_the_right(in_bar)
        self.assertGreater(in_bar["gapLeft"], 40, in_bar)

    def test_long_titles_words_and_code_lines_never_widen_a_page(self):
        for path, ready in (("/chats", "[data-conversation-id=conv_long]"),
                            ("/chats/view/conv_long", "[data-role=assistant] pre")):
            with self.subTest(path=path):
                self.show(path, ready)
                wide = self.driver.run(
                    "const out = []; const root = document.scrollingElement;"
                    "if (root.scrollWidth > root.clientWidth) out.push('document');"
                    "for (const v of document.querySelectorAll('[data-slot=scroll-area-viewport]'))"
                    "  if (v.scrollWidth > v.clientWidth + 1) out.push('page area ' + v.scrollWidth);"
                    # What a code block scrolls inside itself may run past the window.
                    "for (const e of document.querySelectorAll('main *')) {"
                    "  if (e.parentElement.closest('pre')) continue;"
                    "  const b = e.getBoundingClientRect(); if (b.width > 0 && b.right > innerWidth + 0.5)"
                    "    out.push(e.tagName + ' ends at ' + Math.round(b.right)); }"
                    "return out;")
                self.assertEqual(wide, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
