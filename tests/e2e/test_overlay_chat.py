"""The bar's chat through the real program: a question typed in the bar streams its answer from a
fake provider on loopback and ends up in the database; with screen context the provider receives
the monitor as a PNG; a newer question supersedes one still streaming; a question sent the moment
an answer ends joins the same conversation; a stalled stream ends with an error; a streaming
provider that answers in one JSON body is read whole, or says why it gave no answer. The fake provider
sends no CORS headers and refuses preflights, as many real APIs do towards a browser."""

import base64
import json
import os
import sqlite3
import subprocess

from app_session import AppTestCase
from fakes import ConnectionRecorder, FakeProgram, WithFakeProvider, custom_provider_prefs
from desktop import wait_for
from png_pixels import read_rgba_png

SIZES = {"toolbar": (168, 56), "composer": (600, 182), "reply": (600, 365), "details": (600, 510)}
CHAT_ANSWER = "The answer is **42**. Nothing on your screen says otherwise."
JSON_ANSWER = "A whole answer, ünicode included."
RED, BLUE = (255, 0, 0, 255), (0, 0, 255, 255)
REDIRECT_STATUSES = {301: "Moved Permanently", 302: "Found", 303: "See Other", 307: "Temporary Redirect",
                     308: "Permanent Redirect"}
CELL = 8  # the root window's tile: 16x16, red in the top-left and bottom-right 8x8 cells, else blue


def tile_xbm(path):
    rows = ["0xff, 0x00"] * CELL + ["0x00, 0xff"] * CELL
    with open(path, "w") as f:
        f.write("#define tile_width 16\n#define tile_height 16\nstatic unsigned char tile_bits[] = {\n")
        f.write(",\n".join(rows) + "};\n")


def expected_colour(x, y):
    return RED if ((x // CELL) % 2 == 0) == ((y // CELL) % 2 == 0) else BLUE


class OverlayChat(WithFakeProvider, AppTestCase):
    provider_args = ("--no-cors",)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        xbm = os.path.join(cls.desktop.tmp, "tile.xbm")
        tile_xbm(xbm)
        cls.desktop.x("xsetroot", "-bitmap", xbm, "-fg", "#ff0000", "-bg", "#0000ff")
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")

    # The bar's page, started afresh with the given preferences.
    def start_bar(self, screen_context, scenario="chat", headers=(), variables=None):
        prefs = {**custom_provider_prefs("http://127.0.0.1:%d/%s" % (self.provider_port, scenario), [
                     {"role": "system", "content": "{{SYSTEM_PROMPT}}"},
                     {"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"},
                                                  {"type": "image_url", "image_url": {"url": "data:image/png;base64,{{IMAGE}}"}}]}],
                     headers, variables),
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

    def recorded(self, method="POST"):
        return self.provider.requests(method)

    def field_value(self):
        return self.driver.run("return document.querySelector('input[aria-label=Question]').value")

    def send_the_moment_the_answer_ends(self, question):
        """Puts `question` in the draft while an answer streams (the field is disabled then: a
        microphone transcript arrives this way), and presses Send from the page itself in the
        same task in which the field is enabled again: the previous exchange is still being saved."""
        self.driver.run(
            "const question = arguments[0];"
            "const props = el => el[Object.keys(el).find(k => k.startsWith('__reactProps$'))];"
            "const field = () => document.querySelector('input[aria-label=Question]');"
            "props(field()).onChange({target: {value: question}});"
            "window.__sentAtOnce = false;"
            "const watch = new MutationObserver(() => {"
            "  if (field().disabled) return;"
            "  watch.disconnect();"
            "  const b = document.querySelector('button[aria-label=\"Send question\"]');"
            "  props(b).onClick(); window.__sentAtOnce = true;"
            "});"
            "watch.observe(document.body, {subtree: true, attributes: true, attributeFilter: ['disabled']});",
            question)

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
        # Sent by the program's own HTTP client: no preflight, and none was needed.
        self.assertEqual(self.recorded("OPTIONS"), [])
        self.assertNotIn("origin", self.recorded()[-1]["headers"])

        # A picture of the bar with its answer, to look at, as a person sees it: a compositor blends
        # the transparent window onto the desktop. (WebDriver's own snapshot can stall when WebKit
        # does not composite, as it chooses under Xvfb.)
        shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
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

    def test_a_panel_the_user_closed_stays_closed_when_the_bar_is_hidden_and_shown_again(self):
        self.start_bar(screen_context=False)
        wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+backslash" in self.driver.log_text(),
                 what="the toggle shortcut registered")
        toggle = self.element('[aria-controls=zorvek-panel]')
        self.driver.cmd("POST", f"/element/{toggle}/click", {})
        self.wait_layout("composer")
        self.ask("What is the answer?")
        wait_for(lambda: "Nothing on your screen says otherwise." in self.reply_text(), what="the whole answer")
        self.wait_layout("reply")
        self.driver.cmd("POST", f"/element/{toggle}/click", {})
        self.wait_layout("toolbar")

        self.driver.run("window.__seen = []; const deliver = window.__zorvekEvent;"
                        "window.__zorvekEvent = (m) => { window.__seen.push(m.event); deliver(m); }; return true;")
        for shown in (False, True):
            self.desktop.x("xdotool", "key", "ctrl+backslash")
            wait_for(lambda: (self.desktop.geometry(self.main_id)["map_state"] == "IsViewable") == shown,
                     what="the bar " + ("shown" if shown else "hidden"))
        wait_for(lambda: "focus-text-input" in self.driver.run("return window.__seen"), what="the bar shown again told")
        # Two frames after the event the bar is as the user left it.
        self.assertFalse(self.driver.run_async(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() =>"
            "  done(!!document.getElementById('zorvek-panel'))));"))
        g = self.desktop.geometry(self.main_id)
        self.assertEqual((g["width"], g["height"]), SIZES["toolbar"])

        # The focus shortcut opens it again, its answer and all, the question field focused.
        self.desktop.x("xdotool", "key", "ctrl+shift+i")
        self.wait_layout("reply")
        wait_for(lambda: "Nothing on your screen says otherwise." in self.reply_text(), what="the answer shown again")
        wait_for(lambda: self.driver.run("return document.activeElement.getAttribute('aria-label')") == "Question",
                 what="the question field focused")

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

    def test_a_question_sent_the_moment_an_answer_ends_joins_the_same_conversation(self):
        slow_answer = "".join(f"s{i} " for i in range(150))

        def conversation_of(question, length):
            return wait_for(lambda: (lambda c: c if c and len(c["messages"]) == length else None)(self.stored(question)),
                            what=f"{length} messages with {question!r}")

        def ask_then_send_at_once(first, second):
            self.ask(first)
            wait_for(lambda: "s3 " in self.reply_text(), what="the first answer streaming")
            self.send_the_moment_the_answer_ends(second)
            wait_for(lambda: self.driver.run("return window.__sentAtOnce"), what="the second question sent at once")

        # A new conversation.
        self.start_bar(screen_context=False)
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        ask_then_send_at_once("Answer slowly, first", "Right after, second")
        saved = conversation_of("Answer slowly, first", 4)
        # The fake answers slowly to any request that mentions "slowly", its history included.
        self.assertEqual(saved["messages"], [("user", "Answer slowly, first"), ("assistant", slow_answer),
                                             ("user", "Right after, second"), ("assistant", slow_answer)])
        self.assertEqual(self.stored("Right after, second")["id"], saved["id"])
        # The second request was sent with the first exchange as its history.
        second_request = next(r for r in self.recorded() if "Right after, second" in r["body"])
        self.assertIn("Answer slowly, first", second_request["body"])

        # The same conversation continued after it was opened from the dashboard.
        self.reload_bar()
        self.driver.switch_to_label("dashboard")
        self.driver.run("localStorage.setItem('drobel-conversation-selected', JSON.stringify({id: arguments[0], "
                        "timestamp: Date.now()}));", saved["id"])
        self.driver.switch_to_label("main")
        wait_for(lambda: "Right after, second" in self.reply_text(), what="the conversation opened in the bar")
        ask_then_send_at_once("Again slowly, third", "Right after, fourth")
        continued = conversation_of("Answer slowly, first", 8)
        self.assertEqual([m[1] for m in continued["messages"]],
                         ["Answer slowly, first", slow_answer, "Right after, second", slow_answer,
                          "Again slowly, third", slow_answer, "Right after, fourth", slow_answer])

    def test_a_stalled_stream_ends_with_the_idle_error_and_the_field_is_usable(self):
        self.start_bar(screen_context=False, scenario="stall-after-one")
        # The limit is a minute; the page lets a test shorten it.
        self.driver.run("window.__zorvekStreamIdleLimitMs = 1500;")
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("Will you stall?")
        wait_for(lambda: "one" in self.reply_text(), what="the first piece")
        wait_for(lambda: "The provider sent nothing for 1.5 seconds, so the answer was stopped." in self.reply_text(),
                 what="the idle error")
        self.assertNotIn("Generating response", self.reply_text())
        self.assertFalse(self.driver.run("return document.querySelector('input[aria-label=Question]').disabled"))
        self.assertEqual(self.field_value(), "Will you stall?")
        wait_for(lambda: next((r for r in self.recorded() if "Will you stall?" in r["body"] and r["closedEarly"]), None),
                 what="the stalled transfer closed")
        self.assertIsNone(self.stored("Will you stall?"))

    def test_a_redirect_to_another_address_is_refused_and_the_key_goes_nowhere(self):
        # A provider whose address redirects elsewhere: another host on loopback (localhost is
        # not 127.0.0.1) or another port. Whatever the status, the question ends with an error
        # that names where the redirect led, and nothing reaches that address.
        other = FakeProgram("fake-ai-provider.mjs", "--no-cors")
        self.addCleanup(other.stop)
        self.provider.call("DELETE", "/_requests")
        key = "SECRET-e2e-key-5d1f"
        cases = [(status, target) for status in REDIRECT_STATUSES
                 for target in ("http://localhost:%d" % self.provider_port, other.url)]
        for status, target in cases:
            with self.subTest(status=status, target=target):
                self.start_bar(screen_context=False, scenario="redirect-to/%d?to=%s/chat/x" % (status, target),
                               headers=["x-api-key: {{API_KEY}}"], variables={"api_key": key})
                self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
                self.ask("Redirected %d to %s?" % (status, target))
                wait_for(lambda: "redirected the request to %s, another address. The redirect was not followed"
                         % target in self.reply_text(), what="the refusal in the bar")
                self.assertNotIn(key, self.reply_text())
        self.assertEqual(other.call("GET", "/_requests"), [])
        sent = self.recorded()
        self.assertEqual(len([r for r in sent if r["path"].startswith("/redirect-to/")]), len(cases))
        self.assertEqual([r["path"] for r in sent if not r["path"].startswith("/redirect-to/")], [])
        # The key went to the address it was written for, and only there.
        self.assertTrue(all(r["headers"].get("x-api-key") == key for r in sent))

    def test_a_redirect_cut_short_before_its_blank_line_is_refused_the_same(self):
        # A provider that closes the connection before its redirect's head has ended: with the
        # Location line last or another line after it, over HTTP/1.0 or 1.1, the question ends
        # with the same error, and nothing at all reaches the other address, not even a
        # connection. A Location line cut before its end is no Location: the status is the error.
        elsewhere = ConnectionRecorder()
        self.addCleanup(elsewhere.stop)
        self.provider.call("DELETE", "/_requests")
        key = "SECRET-e2e-key-cut-9a4e"
        cases = [("1.0", 302, "location"), ("1.0", 302, "more"), ("1.1", 302, "location"), ("1.1", 307, "more"),
                 ("1.1", 308, "location"), ("1.1", 302, "inside")]
        for version, status, end in cases:
            with self.subTest(version=version, status=status, end=end):
                question = "Cut %s %d %s?" % (version, status, end)
                self.start_bar(screen_context=False,
                               scenario="cut-redirect/%s/%d/%s?to=%s/chat/x" % (version, status, end, elsewhere.url),
                               headers=["x-api-key: {{API_KEY}}"], variables={"api_key": key})
                self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
                self.ask(question)
                error = ("API request failed: 302 Found" if end == "inside" else
                         "answered %d %s and redirected the request to %s, another address. The redirect was not "
                         "followed" % (status, REDIRECT_STATUSES[status], elsewhere.url))
                wait_for(lambda: question in self.reply_text() and error in self.reply_text(),
                         what="the error under the question in the bar")
                self.assertNotIn(key, self.reply_text())
        self.assertEqual(elsewhere.connections, [])
        sent = self.recorded()
        self.assertEqual([r["path"].split("?")[0] for r in sent],
                         ["/cut-redirect/%s/%d/%s" % case for case in cases])
        self.assertTrue(all(r["headers"].get("x-api-key") == key for r in sent))

    def test_the_pages_http_plugin_sends_no_key_to_another_address(self):
        # What every provider and speech-to-text request goes through, called as the page does:
        # the headers in which the built-in templates carry keys (x-api-key, xi-api-key), and the
        # other common ones, reach only the address they were written for.
        other = FakeProgram("fake-ai-provider.mjs", "--no-cors")
        self.addCleanup(other.stop)
        self.provider.call("DELETE", "/_requests")
        key = "SECRET-plugin-key-77c2"
        headers = [["x-api-key", key], ["xi-api-key", key], ["api-key", key], ["x-goog-api-key", key],
                   ["Authorization", "Bearer " + key], ["Content-Type", "application/json"]]
        body = base64.b64encode(json.dumps({"key": key}).encode()).decode()
        self.driver.switch_to_label("main")
        for status, reason in REDIRECT_STATUSES.items():
            for target in ("http://localhost:%d" % self.provider_port, other.url):
                with self.subTest(status=status, target=target):
                    url = "%s/redirect-to/%d?to=%s/json/x" % (self.provider.url, status, target)
                    rid = self.driver.invoke("plugin:http|fetch", {"method": "POST", "url": url,
                                                                   "headers": headers, "data": body})["ok"]
                    answer = self.driver.invoke("plugin:http|fetch_send", {"rid": rid})
                    self.assertEqual(answer, {"err": (
                        "The server at %s answered %d %s and redirected the request to %s, another address. "
                        "The redirect was not followed, so the request's headers and body were not sent there; "
                        "if that address is the right one, use it instead.") % (self.provider.url, status, reason, target)})
        self.assertEqual(other.call("GET", "/_requests"), [])
        sent = self.recorded()
        self.assertEqual(len(sent), 2 * len(REDIRECT_STATUSES))
        self.assertTrue(all(r["path"].startswith("/redirect-to/") and r["headers"].get("xi-api-key") == key
                            for r in sent), sent)

    def test_a_streaming_provider_answering_in_one_json_body(self):
        # Its answer is read whole from the body, shown and saved.
        self.start_bar(screen_context=False, scenario="json")
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("Whole or streamed?")
        wait_for(lambda: JSON_ANSWER in self.reply_text(), what="the whole answer")
        saved = wait_for(lambda: self.stored("Whole or streamed?"), what="the saved conversation")
        self.assertEqual(saved["messages"], [("user", "Whole or streamed?"), ("assistant", JSON_ANSWER)])

        # A body without answer text: the reply area says why and quotes it; the draft stays.
        self.start_bar(screen_context=False, scenario="json-error")
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.ask("Are you ready?")
        wait_for(lambda: "The provider's reply has no answer text" in self.reply_text(), what="the error")
        self.assertIn("The model is still loading.", self.reply_text())
        self.wait_layout("reply")
        self.assertEqual(self.field_value(), "Are you ready?")
        self.assertIsNone(self.stored("Are you ready?"))

    def test_an_api_key_typed_at_full_speed_is_stored_exactly(self):
        key = "sk-test-1234567890"
        self.driver.switch_to_label("dashboard")
        self.driver.run("localStorage.setItem('curl_selected_ai_provider', "
                        "JSON.stringify({provider: 'openai', variables: {}})); location.assign('/dev-space');")
        try:
            self.driver.switch_to_label("dashboard")
            field = self.element('input[aria-label="API Key"]')
            self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id))
            self.driver.cmd("POST", f"/element/{field}/click", {})
            wait_for(lambda: self.driver.run("return document.activeElement.getAttribute('aria-label')") == "API Key",
                     what="the API key field focused")
            self.desktop.x("xdotool", "type", "--delay", "12", key)

            def stored_key():
                return self.driver.run("return (JSON.parse(localStorage.getItem('curl_selected_ai_provider')) "
                                       "|| {variables: {}}).variables.api_key")
            wait_for(lambda: stored_key() == key, what="the whole key stored")
            # The bar took the same key, and wrote nothing back over it.
            self.driver.switch_to_label("main")
            self.assertEqual(stored_key(), key)
            self.driver.switch_to_label("dashboard")
            self.assertEqual(self.driver.run("return document.querySelector('input[aria-label=\"API Key\"]').value"), key)
        finally:
            self.driver.switch_to_label("dashboard")
            self.driver.run("location.assign('/chats');")


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
