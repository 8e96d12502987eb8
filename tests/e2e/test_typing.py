"""Text typed at full speed through the real program, with real X key events, and a click made at
once after it: every key lands in the field it was typed into before the click does anything. A
system prompt edited and saved by "Update", one created with a long name whose text field is then
clicked, a provider's answer path saved at once, and a question asked in the bar with its send
button: what is stored is all that was typed, each part in its own field. A global shortcut
pressed at once after typing likewise acts on all that was typed: the screenshot's prompt."""

import json
import os
import sqlite3
import unittest

from app_session import AppTestCase
from desktop import WAIT_TIMEOUT, wait_for
from fakes import WithFakeProvider, custom_provider_prefs
import test_history as history

DB = "sqlite:zorvek.db"
COMPOSER_SIZE = (600, 182)  # the bar with its panel open and no answer
WORDS = "quick brown foxes jump over lazy dogs while seven wizards box nimbly and hum "


def words(count):
    """`count` characters of lower-case words, neither starting nor ending with a blank."""
    text = (WORDS * (count // len(WORDS) + 2))[:count]
    return text[:-1] + "z" if text.endswith(" ") else text


class TypingSession(WithFakeProvider, AppTestCase):
    """The program with the fake provider chosen and key repeat off, how a test types and clicks
    in it, and the scenarios a test of typing runs: each types at full speed and clicks at once."""

    # How long a step waits for the page: for what it does after keys and a click, or for a look.
    patience = WAIT_TIMEOUT

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
        # On a loaded machine the X server may see a typed key held past its repeat delay and type
        # it again: the keys that arrive are then not the keys typed, whatever the program does.
        cls.desktop.x("xset", "r", "off")
        cls.driver.switch_to_label("main")
        prefs = custom_provider_prefs(cls.provider.url + "/chat", [{"role": "user", "content": "{{TEXT}}"}])
        cls.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
                       {**prefs, "screen_context_on_send": "false"})

    load = history.History.load
    element = history.History.element
    click = history.History.click

    def rows(self, query, *values):
        with sqlite3.connect(f"file:{self.db_file}?mode=ro", uri=True, timeout=10) as db:
            return db.execute(query, values).fetchall()

    def centre(self, css, text=None):
        """Where an element's middle is in its window, found before any key is typed, once it
        stands still: a dialog that opens grows into place, and a click aimed while it grows misses."""
        return wait_for(lambda: self.driver.run_async(
            "const [css, text, done] = arguments; const box = () => {"
            " const el = [...document.querySelectorAll(css)].find(e => text === null || e.textContent.includes(text));"
            " if (!el) return null; const r = el.getBoundingClientRect(); return r.width > 0 ? r : null; };"
            " const a = box(); if (!a) return done(null);"
            " requestAnimationFrame(() => requestAnimationFrame(() => { const b = box();"
            "  done(b && ['x', 'y', 'width', 'height'].every(k => a[k] === b[k])"
            "   ? [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)] : null); }));",
            css, text), timeout=self.patience, what=f"{css} {text or ''} laid out and still")

    def focus_end_of(self, css):
        wait_for(lambda: self.driver.run(
            "const el = document.querySelector(arguments[0]); if (!el) return false; el.focus();"
            " el.setSelectionRange(el.value.length, el.value.length); return document.activeElement === el;", css),
            timeout=self.patience, what=f"the focus at the end of {css}")

    def real_input(self, window_id, *steps):
        """Real input to the window, made active first, each step right after the one before:
        ("type", text) at full speed, ("click", (x, y)) a move to that point of the window and a
        press of the first button."""
        self.desktop.x("xdotool", "windowactivate", "--sync", str(window_id))
        wait_for(lambda: self.desktop.x("xdotool", "getactivewindow").strip() == str(window_id),
                 what="the window active")
        for kind, what in steps:
            if kind == "type":
                self.desktop.x("xdotool", "type", "--delay", "0", what)
            else:
                self.desktop.x("xdotool", "mousemove", "--window", str(window_id), str(what[0]), str(what[1]),
                               "click", "1")

    def open_the_question(self):
        self.load("main", "/", "[aria-controls=zorvek-panel]")
        self.click("[aria-controls=zorvek-panel]")
        # The window takes the panel's size after the page asks for it, and the page lays the
        # panel out again in it: places in it are read once both have settled.
        wait_for(lambda: (lambda g: (g["width"], g["height"]) == COMPOSER_SIZE)(self.desktop.geometry(self.main_id))
                 and self.driver.run("return [innerWidth, innerHeight]") == list(COMPOSER_SIZE),
                 what="the bar and its page at the panel's size")
        self.focus_end_of("input[aria-label=Question]")

    def store_notes(self):
        """A prompt "Notes" reading "Start.", stored through the dashboard's own connection, and the
        library shown with it."""
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.invoke("plugin:sql|load", {"db": DB}), {"ok": DB})
        self.driver.invoke("plugin:sql|execute", {"db": DB, "query": "INSERT INTO system_prompts (name, prompt) "
                                                                      "VALUES ('Notes', 'Start.')", "values": []})
        self.load("dashboard", "/system-prompts", "button[aria-label='Actions for Notes']")

    # Each scenario below calls `before_keys(window id, the field's CSS, number of keys)` right
    # before its keys, once the places it clicks are found; it returns what was typed and what
    # was stored, in the same form.

    def edit_then_update(self, before_keys=lambda *_: None):
        """100 keys at the end of "Notes"'s text in its edit dialog, then "Update"."""
        self.click("button[aria-label='Actions for Notes']")
        self.click("[role=menuitem]", "Edit")
        self.focus_end_of("#system-prompt-text")
        typed = " " + words(99)
        update = self.centre("[role=dialog] button", "Update")
        before_keys(self.dashboard_id, "#system-prompt-text", len(typed))
        self.real_input(self.dashboard_id, ("type", typed), ("click", update))
        stored = wait_for(lambda: (lambda r: r[0][0] if r and r[0][0] != "Start." else None)(
            self.rows("SELECT prompt FROM system_prompts WHERE name = 'Notes'")), timeout=self.patience,
            what="the edit saved")
        return "Start." + typed, stored

    def create_with_name_then_text(self, before_keys=lambda *_: None):
        """A new prompt: a 150-key name, a click into the text field, 100 keys of text, "Create"."""
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[role=dialog]')"),
                 timeout=self.patience, what="the edit dialog closed")
        newest = self.rows("SELECT COALESCE(MAX(id), 0) FROM system_prompts")[0][0]
        self.click("button", "Create New")
        self.focus_end_of("#system-prompt-name")
        name, text = words(150), words(100)
        into_text = self.centre("#system-prompt-text")
        create = self.centre("[role=dialog] button", "Create")
        before_keys(self.dashboard_id, "#system-prompt-name", len(name) + len(text))
        self.real_input(self.dashboard_id, ("type", name), ("click", into_text), ("type", text), ("click", create))
        stored = wait_for(lambda: self.rows("SELECT name, prompt FROM system_prompts WHERE id > ?", newest),
                          timeout=self.patience, what="the new prompt saved")
        return [(name, text)], stored

    def ask_in_the_bar(self, length, before_keys=lambda *_: None):
        """A question of `length` keys in the bar, then its send button. Returns the question, the
        questions stored, and what the fake provider received of it."""
        self.open_the_question()
        question = words(length)
        send = self.centre("button[aria-label='Send question']")
        asked_before = len(self.provider.requests("POST"))
        before_keys(self.main_id, "input[aria-label=Question]", len(question))
        self.real_input(self.main_id, ("type", question), ("click", send))
        stored = wait_for(lambda: self.rows("SELECT content FROM messages WHERE role = 'user'"),
                          timeout=self.patience, what="the question saved")
        request = wait_for(lambda: self.provider.requests("POST")[asked_before:], timeout=self.patience,
                           what="the question at the provider")[0]
        return question, stored, json.loads(request["body"])["messages"][-1]["content"]


class TypingAtFullSpeed(TypingSession):
    def test_a_drag_of_the_bar_made_right_after_typing_moves_the_bar_with_the_pointer(self):
        # The press waits for the keys before it, and then reaches the page with all its moves at
        # once: the drag must still be the one the user made.
        self.open_the_question()
        grab = self.centre("[aria-controls=zorvek-panel]")
        start = self.desktop.geometry(self.main_id)
        by = (300, 200)
        steps = [str(v) for i in range(1, 11) for v in (start["x"] + grab[0] + by[0] * i // 10,
                                                         start["y"] + grab[1] + by[1] * i // 10)]
        question = words(80)
        self.real_input(self.main_id, ("type", question))
        moves = [a for i in range(0, len(steps), 2) for a in ("mousemove", steps[i], steps[i + 1])]
        self.desktop.x("xdotool", "mousemove", "--window", str(self.main_id), str(grab[0]), str(grab[1]),
                       "mousedown", "1", *moves, "mouseup", "1")
        wanted = (start["x"] + by[0], start["y"] + by[1])
        try:
            wait_for(lambda: (lambda g: abs(g["x"] - wanted[0]) <= 2 and abs(g["y"] - wanted[1]) <= 2)(
                self.desktop.geometry(self.main_id)), what="the bar where the pointer took it")
        except AssertionError:
            self.fail(f"the bar is at {self.desktop.geometry(self.main_id)}, not at {wanted} (it was at {start})")
        # The release ended the drag, not a click of the toggle under it; and no key was lost.
        self.assertEqual(self.driver.run("return document.querySelector('input[aria-label=Question]')?.value"),
                         question)

    def test_every_key_typed_before_a_click_is_in_its_field_when_the_click_acts(self):
        # Each way a click follows keys at once: a dialog saved, a field changed mid-word, a question sent.
        self.store_notes()

        with self.subTest("100 keys into the edit dialog's text, then Update"):
            typed, stored = self.edit_then_update()
            self.assertEqual(stored, typed)

        with self.subTest("a 150-key name, the text field clicked at once, its text, then Create"):
            typed, stored = self.create_with_name_then_text()
            self.assertEqual(stored, typed)

        with self.subTest("a provider's answer path, then Save at once"):
            # The form is taller than the window: its template is given first, the path and the
            # button below it are in view for the real keys and click.
            self.load("dashboard", "/dev-space", "#ai-providers")
            self.click("#ai-providers button", "Add Custom Provider")
            template = "curl https://llm.example/v1 -d {{TEXT}}"
            wait_for(lambda: self.driver.run(
                "const el = document.querySelector(\"#ai-providers textarea[aria-label='Curl Command']\"); if (!el) return false;"
                " Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, arguments[0]);"
                " el.dispatchEvent(new Event('input', {bubbles: true})); el.dispatchEvent(new FocusEvent('focusout', {bubbles: true}));"
                " document.querySelector('#ai-providers [data-testid=provider-form]').lastElementChild.scrollIntoView({block: 'end'});"
                " return true;", template), what="the template given")
            save = self.centre("#ai-providers [data-testid=provider-form] button:not([disabled])", "Save Provider")
            into_path = self.centre("#ai-providers [data-testid=provider-form] input")
            path = "choices.0." + words(100).replace(" ", ".")
            self.real_input(self.dashboard_id, ("click", into_path), ("type", path), ("click", save))
            saved = wait_for(lambda: (lambda rows: rows[1:] or None)(json.loads(self.driver.run(
                "return localStorage.getItem('curl_custom_ai_providers')"))), what="the provider saved")
            self.assertEqual([(row["curl"], row["responseContentPath"]) for row in saved], [(template, path)])

        with self.subTest("100 keys into the bar's question, then its send button"):
            question, stored, received = self.ask_in_the_bar(100)
            self.assertEqual((stored, received), ([(question,)], question))

    def test_the_screenshot_shortcut_pressed_right_after_its_prompt_is_typed_asks_with_all_of_it(self):
        # The shortcut reaches the program past the dashboard's queued keys; the bar reads the
        # prompt the dashboard stores at each key it takes.
        self.driver.switch_to_label("main")
        prefs = {**custom_provider_prefs(self.provider.url + "/chat", [
                     {"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"},
                                                  {"type": "image_url", "image_url": {"url": "data:image/png;base64,{{IMAGE}}"}}]}]),
                 "screenshot_config": json.dumps({"mode": "auto", "autoPrompt": "Start.", "enabled": True})}
        self.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);", prefs)
        self.load("main", "/", "[aria-controls=zorvek-panel]")
        wait_for(lambda: "Registered shortcut: screenshot -> ctrl+shift+s" in self.driver.log_text(),
                 what="the screenshot shortcut")
        self.load("dashboard", "/screenshot", "#screenshot-auto-prompt")
        self.focus_end_of("#screenshot-auto-prompt")
        asked = len(self.provider.requests("POST"))
        typed = " " + words(199)
        self.real_input(self.dashboard_id, ("type", typed))
        self.desktop.x("xdotool", "key", "ctrl+shift+s")
        request = wait_for(lambda: self.provider.requests("POST")[asked:], what="the screenshot's question")[0]
        self.assertEqual(json.loads(request["body"])["messages"][0]["content"][0]["text"], "Start." + typed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
