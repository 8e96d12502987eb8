"""The conversation history through the real program: conversations asked in the bar are listed on
"/chats" under today and found by the search; a conversation page shows its messages, continues
them with the fake provider, exports them as a markdown file and deletes them (the bar lets go of
a deleted conversation); "Open in Overlay" loads a conversation in the bar; the bar and a
conversation page continuing one conversation each send and show the other's exchanges; a stored
system prompt, once chosen, is the system message the provider receives from the bar."""

import json
import os
import sqlite3
import subprocess
import time

from app_session import AppTestCase
from fakes import WithFakeProvider, custom_provider_prefs
from desktop import wait_for

CHAT_ANSWER = "The answer is **42**. Nothing on your screen says otherwise."


class History(WithFakeProvider, AppTestCase):
    @classmethod
    def prepare(cls, desktop):
        cls.downloads = os.path.join(desktop.tmp, "Fetched")
        os.makedirs(desktop.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
        prefs = custom_provider_prefs(cls.provider.url + "/chat", [
            {"role": "system", "content": "{{SYSTEM_PROMPT}}"},
            {"role": "user", "content": "{{TEXT}}"}])
        cls.driver.switch_to_label("main")
        cls.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
                       {**prefs, "screen_context_on_send": "false"})

    # --- helpers -------------------------------------------------------------------------------

    def load(self, label, path, ready_css):
        """Loads `path` in a window and waits for the new page (the old one is marked)."""
        self.driver.switch_to_label(label)
        self.driver.run("window.__replaced = true; location.href = arguments[0];", path)
        def loaded():
            try:
                self.driver.switch_to_label(label)
                return self.driver.run("return !window.__replaced && !!document.querySelector(arguments[0])", ready_css)
            except AssertionError:
                return False
        wait_for(loaded, what=f"{path} in {label}")

    def element(self, css, text=None):
        def find():
            return self.driver.run(
                "const all = [...document.querySelectorAll(arguments[0])];"
                "const el = all.find(e => arguments[1] === null || e.textContent.includes(arguments[1]));"
                "if (!el) return null; el.setAttribute('data-e2e', String(Math.random())); "
                "return el.getAttribute('data-e2e');", css, text)
        mark = wait_for(find, what=f"{css} {text or ''}")
        return next(iter(self.driver.cmd("POST", "/element", {"using": "css selector",
                                                              "value": f"[data-e2e='{mark}']"}).values()))

    def click(self, css, text=None):
        self.driver.cmd("POST", f"/element/{self.element(css, text)}/click", {})

    def text(self, css="body"):
        return self.driver.run("const e = document.querySelector(arguments[0]); return e ? e.innerText : '';", css)

    def rows(self, query, *values):
        with sqlite3.connect(f"file:{self.db_file}?mode=ro", uri=True, timeout=10) as db:
            return db.execute(query, values).fetchall()

    def conversation_of(self, question):
        row = self.rows("SELECT conversation_id FROM messages WHERE role = 'user' AND content = ?", question)
        return row[0][0] if row else None

    def messages(self, conversation_id):
        return self.rows("SELECT role, content FROM messages WHERE conversation_id = ? ORDER BY timestamp",
                         conversation_id)

    def recorded(self):
        return self.provider.requests("POST")

    def ask_in_bar(self, question):
        """A new conversation in the bar, asked and saved; its id."""
        self.load("main", "/", "[aria-label='Zorvek toolbar']")
        wait_for(lambda: (lambda g: (g["width"], g["height"]) == (168, 56))(self.desktop.geometry(self.main_id)),
                 what="the bar in its toolbar layout")
        self.click("[aria-controls=zorvek-panel]")
        field = self.element("input[aria-label=Question]")
        self.driver.cmd("POST", f"/element/{field}/value", {"text": question + "\ue007"})
        return wait_for(lambda: self.conversation_of(question) if len(self.messages(
            self.conversation_of(question) or "")) == 2 else None, what=f"{question!r} saved")

    def type_keys(self, window_id, text):
        """Real key presses into the focused field of a window, at full speed."""
        self.desktop.x("xdotool", "windowactivate", "--sync", str(window_id))
        self.desktop.x("xdotool", "type", "--delay", "0", text)
        self.desktop.x("xdotool", "key", "Return")

    # --- tests ---------------------------------------------------------------------------------

    def test_listed_under_today_searched_opened_continued_exported_deleted(self):
        first = self.ask_in_bar("Weekly planning question")
        second = self.ask_in_bar("Grocery list question")
        self.load("dashboard", "/chats", "input[aria-label='Search conversations']")
        wait_for(lambda: "Grocery list question" in self.text(), what="the list")
        # Both were asked today; a run that passes midnight while asking lists each under its own day.
        days = []
        for (updated_ms,) in self.rows("SELECT updated_at FROM conversations ORDER BY updated_at DESC"):
            local = time.localtime(updated_ms / 1000)
            heading = time.strftime("%a, %b ", local) + str(local.tm_mday)
            if heading not in days:
                days.append(heading)
        self.assertIn(len(days), (1, 2))
        self.assertEqual(self.driver.run(
            "return [...document.querySelectorAll('section[aria-label]')].map(s => s.getAttribute('aria-label'))"),
            days)
        listed = self.driver.run("return [...document.querySelectorAll('[data-conversation-id]')]"
                                 ".map(e => e.getAttribute('data-conversation-id'))")
        self.assertEqual(listed[:2], [second, first])

        # The search keeps whole days; an unknown word shows none.
        search = self.element("input[aria-label='Search conversations']")
        self.driver.cmd("POST", f"/element/{search}/value", {"text": "zzz-nothing"})
        wait_for(lambda: self.driver.run("return document.querySelectorAll('[data-conversation-id]').length") == 0,
                 what="the search hiding every day")
        self.driver.cmd("POST", f"/element/{search}/clear", {})
        self.driver.cmd("POST", f"/element/{search}/value", {"text": "WEEKLY"})
        wait_for(lambda: self.driver.run("return document.querySelectorAll('[data-conversation-id]').length") >= 2,
                 what="the matching day with all its conversations")

        # Opening it shows its messages.
        self.click(f"[data-conversation-id='{first}']")
        wait_for(lambda: "2 messages in this conversation" in self.text(), what="the conversation page")
        self.assertIn("Weekly planning question", self.text("ol[aria-label=Messages]"))
        wait_for(lambda: "Nothing on your screen says otherwise." in self.text("ol[aria-label=Messages]"),
                 what="the answer rendered")

        # A follow-up typed with real keys streams from the provider and is saved into it.
        self.click("textarea[aria-label=Message]")
        self.type_keys(self.dashboard_id, "And a follow-up on the page")
        wait_for(lambda: len(self.messages(first)) == 4, what="the follow-up saved")
        self.assertEqual(self.messages(first)[2:], [("user", "And a follow-up on the page"),
                                                    ("assistant", CHAT_ANSWER)])
        wait_for(lambda: "4 messages in this conversation" in self.text(), what="the page showing the stored four")

        # Download: the file lands in the download folder, and only then does the button say so.
        self.click("button", "Download")
        path = os.path.join(self.downloads, "weekly_planning_.md")
        wait_for(lambda: os.path.exists(path) and open(path).read().endswith("\n"), what="the exported file")
        wait_for(lambda: "Downloaded" in self.text("header, [data-slot=header]"), what="Downloaded shown")
        with open(path) as f:
            exported = f.read()
        lines = exported.split("\n")
        self.assertEqual(lines[0], "# Weekly planning question")
        self.assertTrue(lines[2].startswith("**Created:** ") and lines[3].startswith("**Updated:** "))
        body = "\n".join(f"## {role.upper()}: {content}\n" for role, content in self.messages(first))
        self.assertEqual("\n".join(lines[4:]), "**Messages:** 4\n\n---\n\n" + body)
        wait_for(lambda: "Downloaded" not in self.text("[data-slot=header]"), what="the confirmation gone")
        # A second export of the same title does not replace the first file.
        self.click("button", "Download")
        wait_for(lambda: os.path.exists(os.path.join(self.downloads, "weekly_planning_ (1).md")),
                 what="the second file beside the first")

        # Open in Overlay: the bar loads it; delete: gone from the database and from the bar.
        self.click("button", "Open in Overlay")
        wait_for(lambda: "Attached" in self.text("[data-slot=header]"), what="Attached shown")
        self.driver.switch_to_label("main")
        wait_for(lambda: "And a follow-up on the page" in self.text("[data-testid=reply-area]"),
                 what="the conversation loaded in the bar")
        self.driver.switch_to_label("dashboard")
        self.click("button", "Delete")
        self.click("[role=dialog] button", "Delete")
        wait_for(lambda: self.rows("SELECT id FROM conversations WHERE id = ?", first) == [],
                 what="the conversation deleted")
        self.assertEqual(self.messages(first), [])
        self.driver.switch_to_label("main")
        wait_for(lambda: self.text("[data-testid=reply-area]") == "", what="the bar letting go of it")
        # The bar's next question starts a new conversation instead of reviving the deleted one.
        if not self.driver.run("return !!document.querySelector('input[aria-label=Question]')"):
            self.click("[aria-controls=zorvek-panel]")
        field = self.element("input[aria-label=Question]")
        self.driver.cmd("POST", f"/element/{field}/value", {"text": "After the delete\ue007"})
        new_id = wait_for(lambda: self.conversation_of("After the delete"), what="the next question saved")
        self.assertNotEqual(new_id, first)
        self.assertEqual(self.rows("SELECT id FROM conversations WHERE id = ?", first), [])

    def test_the_bar_and_a_conversation_page_continue_one_conversation_together(self):
        shared = self.ask_in_bar("Shared question")
        self.load("dashboard", f"/chats/view/{shared}", "textarea[aria-label=Message]")
        wait_for(lambda: "2 messages in this conversation" in self.text(), what="the conversation page")

        # Continued on the page with real keys...
        self.click("textarea[aria-label=Message]")
        self.type_keys(self.dashboard_id, "Asked on the page")
        wait_for(lambda: len(self.messages(shared)) == 4, what="the page's exchange saved")

        # ...then in the bar, which is still continuing it: its request carries the page's exchange.
        self.driver.switch_to_label("main")
        field = self.element("input[aria-label=Question]")
        self.driver.cmd("POST", f"/element/{field}/value", {"text": "Asked in the bar\ue007"})
        wait_for(lambda: len(self.messages(shared)) == 6, what="the bar's exchange saved")
        sent = json.loads(next(r for r in reversed(self.recorded()) if "Asked in the bar" in r["body"])["body"])
        self.assertEqual([(m["role"], m["content"]) for m in sent["messages"][1:]],
                         [("user", "Shared question"), ("assistant", CHAT_ANSWER),
                          ("user", "Asked on the page"), ("assistant", CHAT_ANSWER),
                          ("user", "Asked in the bar")])

        # The page, left open, shows the bar's exchange and exports all six messages.
        self.driver.switch_to_label("dashboard")
        wait_for(lambda: "6 messages in this conversation" in self.text(), what="the page showing the bar's exchange")
        self.assertIn("Asked in the bar", self.text("ol[aria-label=Messages]"))
        self.click("button", "Download")
        path = os.path.join(self.downloads, "shared_question.md")
        wait_for(lambda: os.path.exists(path) and open(path).read().endswith("\n"), what="the exported file")
        with open(path) as f:
            self.assertIn("**Messages:** 6\n", f.read())

    def execute(self, query, values):
        """Runs a statement through the dashboard's own connection, opened first as its pages open
        it (a page that has not needed the database yet has none); what it answered."""
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.invoke("plugin:sql|load", {"db": "sqlite:zorvek.db"}), {"ok": "sqlite:zorvek.db"})
        answer = self.driver.invoke("plugin:sql|execute", {"db": "sqlite:zorvek.db", "query": query, "values": values})
        self.assertIn("ok", answer, answer)
        return answer["ok"]

    def seed(self, conversations):
        """Stores conversations [(id, title, time in ms, [(role, content), ...])] through the page."""
        for cid, title, t, messages in conversations:
            self.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                         [cid, title, t, t])
            for i, (role, content) in enumerate(messages):
                self.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, ?, ?, ?)",
                             [f"{cid}_m{i}", cid, role, content, t + i])

    def screenshot(self, name):
        """The dashboard as it is on the screen."""
        shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
        subprocess.run(["import", "-window", str(self.dashboard_id), os.path.join(shots, name)],
                       env=self.desktop.env, check=True, timeout=60)

    def test_pictures_of_the_list_and_a_page_in_both_themes(self):
        day = 24 * 3600 * 1000
        now = int(time.time() * 1000)
        answer = ("Here is a plan:\n\n1. **Monday** – draft the outline\n2. **Tuesday** – review\n\n"
                  "```python\nprint('ship it')\n```")
        self.seed([
            ("conv_pic_1", "Trip to Lisbon: what to pack?", now - 3 * day, [("user", "Trip to Lisbon: what to pack?"),
                                                                           ("assistant", "Light layers and good shoes.")]),
            ("conv_pic_2", "Refactor the parser", now - 3 * day + 3600_000, [("user", "Refactor the parser"),
                                                                             ("assistant", "Split it in two.")]),
            ("conv_pic_3", "Weekly plan for the release", now - day, [("user", "Weekly plan for the release"),
                                                                       ("assistant", answer),
                                                                       ("user", "And the week after?"),
                                                                       ("assistant", "Polish and publish.")]),
            ("conv_pic_4", "Quick SQL question", now, [("user", "Quick SQL question"), ("assistant", "Use an index.")]),
        ])
        days = [time.strftime("%a, %b ", time.localtime(t / 1000)) + str(time.localtime(t / 1000).tm_mday)
                for t in (now, now - day, now - 3 * day)]
        for theme in ("light", "dark"):
            self.driver.switch_to_label("dashboard")
            self.driver.run("localStorage.setItem('theme', arguments[0])", theme)
            self.load("dashboard", "/chats", "input[aria-label='Search conversations']")
            self.assertEqual(self.driver.run("return document.documentElement.classList.contains('dark')"),
                             theme == "dark")
            shown = wait_for(lambda: (lambda d: d if set(days) <= set(d) else None)(self.driver.run(
                "return [...document.querySelectorAll('section[aria-label]')].map(s => s.getAttribute('aria-label'))")),
                what="the days")
            self.assertEqual([d for d in shown if d in days], days)
            self.screenshot(f"history-list-{theme}.png")
            self.load("dashboard", "/chats/view/conv_pic_3", "ol[aria-label=Messages]")
            wait_for(lambda: self.driver.run("return !!document.querySelector('ol[aria-label=Messages] pre, "
                                             "ol[aria-label=Messages] code')"), what="the answer rendered")
            self.assertEqual(self.driver.run("return document.querySelectorAll('[data-day-badge]').length"), 1)
            self.screenshot(f"conversation-page-{theme}.png")
        self.driver.run("localStorage.removeItem('theme')")

    def test_a_chosen_stored_system_prompt_reaches_the_provider(self):
        created = self.execute("INSERT INTO system_prompts (name, prompt) VALUES (?, ?)",
                               ["Pirate", "Answer like a pirate."])
        self.driver.run("localStorage.setItem('system_prompt', arguments[0]);"
                        "localStorage.setItem('selected_system_prompt_id', String(arguments[1]));",
                        "Answer like a pirate.", created["lastInsertId"])
        before = len(self.recorded())
        self.ask_in_bar("Who are you?")
        body = json.loads(self.recorded()[before]["body"])
        self.assertTrue(body["messages"][0]["content"].startswith("Answer like a pirate."))


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
