"""The bar's chat through the real program: a question typed in the bar streams its answer from a
fake provider on loopback and ends up in the database; with screen context the provider receives
the monitor as a PNG; a newer question supersedes one still streaming."""

import base64
import json
import os
import sqlite3
import subprocess
import urllib.request

from app_session import AppTestCase
from desktop import wait_for
from png_pixels import read_rgba_png

FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakes")
SIZES = {"toolbar": (168, 56), "composer": (600, 182), "reply": (600, 365), "details": (600, 510)}
CHAT_ANSWER = "The answer is **42**. Nothing on your screen says otherwise."
RED, BLUE = (255, 0, 0, 255), (0, 0, 255, 255)
CELL = 8  # the root window's tile: 16x16, red in the top-left and bottom-right 8x8 cells, else blue


def tile_xbm(path):
    rows = ["0xff, 0x00"] * CELL + ["0x00, 0xff"] * CELL
    with open(path, "w") as f:
        f.write("#define tile_width 16\n#define tile_height 16\nstatic unsigned char tile_bits[] = {\n")
        f.write(",\n".join(rows) + "};\n")


def expected_colour(x, y):
    return RED if ((x // CELL) % 2 == 0) == ((y // CELL) % 2 == 0) else BLUE


class OverlayChat(AppTestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = subprocess.Popen(["node", os.path.join(FAKES, "fake-ai-provider.mjs")],
                                        stdout=subprocess.PIPE, text=True)
        try:
            cls.provider_port = json.loads(cls.provider.stdout.readline())["port"]
            super().setUpClass()
        except Exception:
            cls.provider.terminate()
            cls.provider.wait(timeout=10)
            raise
        xbm = os.path.join(cls.desktop.tmp, "tile.xbm")
        tile_xbm(xbm)
        cls.desktop.x("xsetroot", "-bitmap", xbm, "-fg", "#ff0000", "-bg", "#0000ff")
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.provider.terminate()
        cls.provider.wait(timeout=10)
        cls.provider.stdout.close()

    # The bar's page, started afresh with the given preferences.
    def start_bar(self, screen_context):
        template = ("curl http://127.0.0.1:%d/chat -H 'Content-Type: application/json' -d '%s'" % (
            self.provider_port, json.dumps({"stream": True, "messages": [
                {"role": "system", "content": "{{SYSTEM_PROMPT}}"},
                {"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"},
                                             {"type": "image_url", "image_url": {"url": "data:image/png;base64,{{IMAGE}}"}}]}]})))
        provider = {"curl": template, "streaming": True, "responseContentPath": "choices[0].message.content",
                    "id": "custom-e2e", "isCustom": True}
        prefs = {"curl_custom_ai_providers": json.dumps([provider]),
                 "curl_selected_ai_provider": json.dumps({"provider": "custom-e2e", "variables": {}}),
                 "screen_context_on_send": "true" if screen_context else "false"}
        self.driver.switch_to_label("main")
        self.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);", prefs)
        self.reload_bar()

    def reload_bar(self):
        """Starts the bar's page again and waits for the new page (the old one is marked)."""
        self.driver.switch_to_label("main")
        self.driver.run("window.__replaced = true; location.reload();")
        def reloaded():
            try:
                self.driver.switch_to_label("main")
                return self.driver.run("return !window.__replaced && "
                                       "!!document.querySelector('[aria-label=\"Zorvek toolbar\"]')")
            except AssertionError:
                return False
        wait_for(reloaded, what="the bar after reloading")
        self.wait_layout("toolbar")

    def wait_layout(self, layout):
        w, h = SIZES[layout]
        return wait_for(lambda: (lambda g: g if (g["width"], g["height"]) == (w, h) else None)(
            self.desktop.geometry(self.main_id)), what=f"the bar in its {layout} layout")

    def element(self, css):
        def find():
            try:
                return next(iter(self.driver.cmd("POST", "/element", {"using": "css selector", "value": css}).values()))
            except AssertionError:
                return None
        return wait_for(find, what=css)

    def ask(self, question):
        self.driver.cmd("POST", f"/element/{self.element('input[aria-label=Question]')}/value",
                        {"text": question + "\ue007"})

    def reply_text(self):
        return self.driver.run("const r = document.querySelector('[data-testid=reply-area]');"
                               "return r ? r.innerText : '';")

    def stored(self, question):
        """The conversation whose first message is `question`, with its messages, or None."""
        with sqlite3.connect(f"file:{self.db_file}?mode=ro", uri=True, timeout=10) as db:
            row = db.execute("SELECT c.id, c.title FROM conversations c JOIN messages m ON m.conversation_id = c.id "
                             "WHERE m.role = 'user' AND m.content = ?", (question,)).fetchone()
            if row is None:
                return None
            messages = db.execute("SELECT role, content FROM messages WHERE conversation_id = ? ORDER BY timestamp",
                                  (row[0],)).fetchall()
        return {"id": row[0], "title": row[1], "messages": messages}

    def screen_pixel(self, x, y):
        answer = self.invoke_from("main", "capture_to_base64")
        _, _, rows = read_rgba_png(base64.b64decode(answer["ok"]), {y})
        return tuple(rows[y][x * 4:x * 4 + 4])

    def recorded(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.provider_port}/_requests", timeout=10) as r:
            return [r for r in json.loads(r.read()) if r["method"] == "POST"]

    def test_a_typed_question_streams_its_answer_and_is_saved(self):
        self.start_bar(screen_context=False)
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.wait_layout("composer")
        self.ask("What is the answer?")
        # The reply area opens while the answer is still arriving.
        wait_for(lambda: "Generating response" in self.reply_text(), what="the answer streaming")
        self.wait_layout("reply")
        wait_for(lambda: "Nothing on your screen says otherwise." in self.reply_text(), what="the whole answer")
        self.assertIn("42", self.reply_text())
        # Rendered as markdown once the renderer has loaded (it loads with the first answer).
        wait_for(lambda: "**" not in self.reply_text(), what="the answer rendered as markdown")

        saved = wait_for(lambda: self.stored("What is the answer?"), what="the saved conversation")
        self.assertEqual(saved["title"], "What is the answer?")
        self.assertEqual(saved["messages"], [("user", "What is the answer?"), ("assistant", CHAT_ANSWER)])
        self.assertTrue(saved["id"].startswith("conv_"))
        # The draft is cleared once the save has finished, which may be just after the rows land.
        wait_for(lambda: self.driver.run("return document.querySelector('input[aria-label=Question]').value") == "",
                 what="the question field cleared")

        # A picture of the bar with its answer, to look at: the page as WebKit drew it, and the
        # screen as a person sees it (a compositor blends the transparent window onto the desktop).
        shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
        with open(os.path.join(shots, "overlay-answer-page.png"), "wb") as f:
            f.write(base64.b64decode(self.driver.cmd("GET", "/screenshot")))
        compositor = self.desktop.start(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            g = self.desktop.geometry(self.main_id)
            wait_for(lambda: self.screen_pixel(g["x"] + 2, g["y"] + 2) != (0, 0, 0, 255),
                     what="the compositor blending the bar's transparent corner")
            subprocess.run(["import", "-window", "root", "-crop", f"{g['width']}x{g['height']}+{g['x']}+{g['y']}",
                            os.path.join(shots, "overlay-answer-screen.png")], env=self.desktop.env, check=True, timeout=30)
        finally:
            compositor.terminate()
            compositor.wait(timeout=10)

    def test_screen_context_sends_the_monitor_as_a_png(self):
        self.start_bar(screen_context=True)
        before = len(self.recorded())
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("What is on my screen?")
        wait_for(lambda: self.stored("What is on my screen?"), what="the saved conversation")
        request = self.recorded()[before]
        body = json.loads(request["body"])
        url = body["messages"][1]["content"][1]["image_url"]["url"]
        self.assertTrue(url.startswith("data:image/png;base64,"))
        self.assertIn("automatic snapshot of the user's display", body["messages"][0]["content"])

        png = base64.b64decode(url.split(",", 1)[1], validate=True)
        wanted = set(range(3, 1440, 97))
        width, height, rows = read_rgba_png(png, wanted)
        self.assertEqual((width, height), self.screen)

        # Our own windows show in the capture (X11 cannot hide them); the pattern is checked around them.
        covered = [self.desktop.geometry(w) for w in (self.main_id, self.dashboard_id)]
        def hidden(x, y):
            return any(g["x"] - 60 <= x < g["x"] + g["width"] + 60 and g["y"] - 60 <= y < g["y"] + g["height"] + 60
                       for g in covered)
        checked = 0
        for y in sorted(wanted):
            for x in range(5, width, 89):
                if hidden(x, y):
                    continue
                self.assertEqual(tuple(rows[y][x * 4:x * 4 + 4]), expected_colour(x, y), f"pixel {x},{y}")
                checked += 1
        self.assertGreater(checked, 200)

    def test_a_conversation_chosen_in_the_dashboard_opens_in_the_bar(self):
        self.start_bar(screen_context=False)
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("Remember this question")
        saved = wait_for(lambda: self.stored("Remember this question"), what="the saved conversation")
        self.reload_bar()

        self.driver.switch_to_label("dashboard")
        self.driver.run("localStorage.setItem('drobel-conversation-selected', JSON.stringify({id: arguments[0], "
                        "timestamp: Date.now()}));", saved["id"])
        self.driver.switch_to_label("main")
        # The bar opens on the conversation's last exchange and continues it.
        wait_for(lambda: "Nothing on your screen says otherwise." in self.reply_text(), what="the loaded answer")
        self.assertIn("Remember this question", self.reply_text())
        self.wait_layout("reply")
        self.ask("And a follow-up")
        wait_for(lambda: len((self.stored("Remember this question") or {}).get("messages", [])) == 4,
                 what="the follow-up saved into the same conversation")
        self.assertEqual(self.stored("And a follow-up")["id"], saved["id"])

    def test_a_newer_question_supersedes_the_one_streaming(self):
        self.start_bar(screen_context=False)
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("Count for me slowly")
        wait_for(lambda: "s3 " in self.reply_text(), what="the slow answer streaming")
        # The field is disabled while an answer streams; a question then comes from the microphone's
        # transcript, which goes through the same submit as the send button.
        self.driver.run(
            "const props = el => el[Object.keys(el).find(k => k.startsWith('__reactProps$'))];"
            "props(document.querySelector('input[aria-label=Question]')).onChange({target: {value: arguments[0]}});",
            "Quick question")
        wait_for(lambda: self.driver.run("return document.querySelector('input[aria-label=Question]').value")
                 == "Quick question", what="the second draft")
        self.driver.run("const b = document.querySelector('button[aria-label=\"Send question\"]');"
                        "b[Object.keys(b).find(k => k.startsWith('__reactProps$'))].onClick();")

        saved = wait_for(lambda: self.stored("Quick question"), what="the second answer saved")
        self.assertEqual(saved["messages"], [("user", "Quick question"), ("assistant", CHAT_ANSWER)])
        self.assertNotIn("s3 ", self.reply_text())
        # The first answer's stream was given up by the page, so it can never complete and be saved.
        wait_for(lambda: next((r for r in self.recorded() if "slowly" in r["body"] and r["closedEarly"]), None),
                 what="the slow request given up by the page")
        self.assertIsNone(self.stored("Count for me slowly"))


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
