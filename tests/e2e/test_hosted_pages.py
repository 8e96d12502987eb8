"""The hosted service's dashboard pages through the real program, with APP_ENDPOINT pointing at the
fake hosted service: the home page's model picker lists the fake's models by provider, filters
them as the user types, stores the choice in the settings file, and the next hosted question names
it to the service; the usage card draws the fake's activity; on "/system-prompts" a prompt generated
from a description is saved, chosen and becomes the system message of the bar's next question; a
prompt of the hosted gallery becomes the active one with its recommended model. With the service
unreachable every part of these pages says so and the rest still works."""

import json
import os

import test_history as history
import test_overlay_chat as chat
from app_session import AppTestCase
from fakes import FakeProgram, store_hosted_access
from desktop import free_port, wait_for

MODELS = [
    {"provider": "openai", "name": "Swift Sight", "id": "swift", "model": "swift-sight-2", "description": "Fast, sees images",
     "modality": "text+image", "isAvailable": True},
    {"provider": "anthropic", "name": "Careful Prose", "id": "prose", "model": "careful-prose-1",
     "description": "Long, careful writing", "modality": "text", "isAvailable": True},
    {"provider": "openai", "name": "Plain Words", "id": "words", "model": "plain-words-1", "description": "Text only",
     "modality": "text", "isAvailable": True},
    {"provider": "google", "name": "Retired One", "id": "retired", "model": "retired-0", "description": "Gone",
     "modality": "text", "isAvailable": False},
]
ACTIVITY = {"success": True, "total_tokens_used": 48250,
            "data": [{"date": "2026-12-%02d" % d, "requests": r} for d, r in
                     zip(range(1, 15), (3, 8, 5, 12, 9, 14, 11, 7, 16, 21, 13, 18, 24, 19))]}
GALLERY = {"prompts": [
    {"title": "Tutor", "prompt": "Teach step by step and check understanding.", "modelId": "careful-prose-1",
     "modelName": "Careful Prose"},
    {"title": "Screen reader", "prompt": "Describe what is on the screen, briefly.", "modelId": "swift",
     "modelName": "Swift Sight"}], "total": 2, "last_updated": "2026-12-01T09:00:00Z"}


class Pages:
    """What both classes do with the dashboard and the bar."""

    load = history.History.load
    element = history.History.element
    click = history.History.click
    text = history.History.text
    type_keys = history.History.type_keys
    reload_bar = chat.OverlayChat.reload_bar
    wait_layout = chat.OverlayChat.wait_layout
    ask = chat.OverlayChat.ask
    reply_text = chat.OverlayChat.reply_text

    def settings_file(self):
        path = os.path.join(self.desktop.env["XDG_DATA_HOME"], "com.zorvek.desktop", "secure_storage.json")
        with open(path) as f:
            return json.load(f)

    def typed(self, text, into=None):
        """Real key presses into the dashboard's focused field (clicked first when named), at full speed."""
        if into:
            self.click(into)
            # A dialog moves the focus once it has opened; the keys go where the user clicked.
            wait_for(lambda: self.driver.run("return document.activeElement && document.activeElement.matches(arguments[0])",
                                             into), what=f"the focus in {into}")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id))
        self.desktop.x("xdotool", "type", "--delay", "0", text)
        if into:
            wait_for(lambda: self.driver.run("return document.querySelector(arguments[0]).value", into).endswith(text),
                     what=f"{text!r} typed")

    def screenshot(self, name):
        """The dashboard window as the X server shows it."""
        shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
        self.desktop.x("import", "-window", str(self.dashboard_id), os.path.join(shots, name))

    def open_prompts_page(self):
        self.load("dashboard", "/system-prompts", "input[aria-label='Search system prompts']")

    def create_by_hand(self, name, text):
        self.click("button", "Create New")
        self.typed(name, into="#system-prompt-name")
        self.typed(text, into="#system-prompt-text")
        self.click("[role=dialog] button", "Create")
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[role=dialog]')"),
                 what="the dialog closed")

    def chosen_cards(self, testid):
        return self.driver.run(
            "return [...document.querySelectorAll(`[data-testid=${arguments[0]}][aria-pressed=true]`)]"
            ".map(c => c.querySelector('[data-slot=card-title]').textContent)", testid)


class HostedPages(Pages, AppTestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeProgram("fake-hosted-service.mjs")
        cls.service_url = cls.service.url
        try:
            for path, body in (("/api/models", {"models": MODELS}), ("GET /api/activity", ACTIVITY),
                               ("/api/prompts", GALLERY)):
                cls.service.call("PUT", "/_replies" + path.replace(" ", "%20"), {"status": 200, "body": json.dumps(body)})
            super().setUpClass()
        except Exception:
            cls.service.stop()
            raise

    @classmethod
    def prepare(cls, desktop):
        store_hosted_access(desktop, cls.service_url, "access-e2e", "sk-e2e")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.service.stop()

    def requests_to(self, path):
        return [r for r in self.service.call("GET", "/_requests") if r["path"] == path]

    def hosted_switch_on(self):
        """The switch on the home page, clicked as a user would."""
        self.load("dashboard", "/dashboard", "[role=switch][aria-label='Hosted API']")
        if self.driver.run("return document.querySelector('[role=switch]').getAttribute('aria-checked')") != "true":
            self.click("[role=switch][aria-label='Hosted API']")
        wait_for(lambda: "Disable hosted API" in self.text("[data-testid=hosted-setup]"), what="the switch on")

    def ask_in_bar(self, question):
        self.reload_bar()
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.wait_layout("composer")
        before = len(self.requests_to("/chat/plain"))
        self.ask(question)
        wait_for(lambda: "Hosted answer from the fake." in self.reply_text(), what="the hosted answer")
        return wait_for(lambda: self.requests_to("/chat/plain")[before:], what="the question's request")[0]

    def test_the_picker_groups_filters_and_its_choice_reaches_the_next_hosted_request(self):
        self.load("dashboard", "/dashboard", "[data-testid=hosted-setup]")
        wait_for(lambda: "4 hosted models" in self.text("[data-testid=hosted-setup]"), what="the fake's models")
        self.assertIn("Browse hosted models from Openai, Anthropic, and Google.", self.text("[data-testid=hosted-setup]"))

        self.click("button[aria-label='Hosted model']")
        self.element("[cmdk-input]")
        headings = "return [...document.querySelectorAll('[cmdk-group-heading]')].map(h => h.textContent)"
        self.assertEqual(self.driver.run(headings), ["openai", "anthropic", "google"])
        self.assertEqual(self.driver.run("return [...document.querySelectorAll('[cmdk-item]')].map(i => i.dataset.value)"),
                         ["swift", "words", "prose", "retired"])
        self.typed("PLAIN", into="[cmdk-input]")
        wait_for(lambda: self.driver.run(headings) == ["openai"], what="the filter keeping one model")
        self.assertEqual(self.driver.run("return document.querySelectorAll('[cmdk-item]').length"), 1)
        # The one model left is under the cursor of the list; Return chooses it.
        self.desktop.x("xdotool", "key", "Return")
        wait_for(lambda: json.loads(self.settings_file()["selected_drobel_model"] or "{}") == MODELS[2],
                 what="the choice stored")
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[cmdk-input]')"), what="the picker closed")
        self.assertEqual(self.settings_file()["service_key"], "sk-e2e")
        self.assertIn("This model ONLY accepts text input.", self.text("[data-testid=hosted-setup]"))
        self.assertIn("Plain Words", self.text("button[aria-label='Hosted model']"))

        self.hosted_switch_on()
        self.assertEqual(self.driver.run("return localStorage.getItem('supports_images')"), "false")
        before = len(self.requests_to("/api/response"))
        self.ask_in_bar("Which model answers?")
        config = self.requests_to("/api/response")[before]
        self.assertEqual((config["headers"]["provider"], config["headers"]["model"]), ("openai", "plain-words-1"))

    def test_the_usage_card_draws_the_fakes_activity(self):
        self.load("dashboard", "/dashboard", "[data-testid=usage-card]")
        total = str(sum(day["requests"] for day in ACTIVITY["data"]))
        wait_for(lambda: total in self.text("[data-testid=usage-card]"), what="the request total")
        self.assertIn("48.3K", self.text("[data-testid=usage-card]"))
        points = wait_for(lambda: self.driver.run(
            "const p = document.querySelector('[data-testid=usage-card] .recharts-line-curve');"
            "return p && p.getAttribute('d')"), what="the drawn line")
        self.assertGreaterEqual(points.count("C"), len(ACTIVITY["data"]) - 2)
        # Pointing at the chart shows that day's count under its full date.
        x, y = self.driver.run(
            "const s = document.querySelector('[data-testid=usage-card] .recharts-surface');"
            "s.scrollIntoView({block: 'center'}); const r = s.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
        self.desktop.x("xdotool", "mousemove", "--window", str(self.dashboard_id), str(x), str(y))
        self.desktop.x("xdotool", "mousemove_relative", "--", "3", "0")
        tip = wait_for(lambda: self.text("[data-testid=usage-card] .recharts-tooltip-wrapper") or None, what="the tooltip")
        self.assertRegex(tip, r"Dec \d{1,2}, 2026")
        self.assertIn("Requests", tip)
        # Refresh asks the service again.
        before = len(self.requests_to("/api/activity"))
        self.click("button[aria-label='Refresh usage']")
        wait_for(lambda: len(self.requests_to("/api/activity")) > before, what="the refreshed activity")

    def test_a_generated_prompt_is_saved_chosen_and_sent_by_the_bar(self):
        self.hosted_switch_on()
        self.open_prompts_page()
        self.click("button", "Create New")
        self.click("[role=dialog] button[aria-label='Generate with AI']")
        self.typed("someone who helps", into="textarea[aria-label=Description]")
        self.click("[data-slot=popover-content] button", "Generate")
        wait_for(lambda: self.driver.run("return document.querySelector('#system-prompt-name').value") == "Helper",
                 what="the generated name in the form")
        self.assertEqual(self.driver.run("return document.querySelector('#system-prompt-text').value"), "You help.")
        generated = self.requests_to("/api/prompt")[-1]
        self.assertEqual(json.loads(generated["body"]), {"user_prompt": "someone who helps"})
        self.click("[role=dialog] button", "Create")
        wait_for(lambda: self.chosen_cards("system-prompt-card") == ["Helper"], what="the new prompt chosen")

        sent = self.ask_in_bar("Who are you now?")
        system = json.loads(sent["body"])["messages"][0]
        self.assertEqual(system["role"], "system")
        self.assertTrue(system["content"].startswith("You help.\n"), system["content"][:80])

    def test_a_gallery_prompt_becomes_the_active_one_with_its_model(self):
        self.open_prompts_page()
        self.create_by_hand("Mine", "My own words.")
        wait_for(lambda: self.chosen_cards("system-prompt-card") == ["Mine"], what="my prompt chosen")
        self.click("[data-testid=hosted-prompt-card]", "Tutor")
        wait_for(lambda: self.chosen_cards("hosted-prompt-card") == ["Tutor"], what="the gallery's check mark")
        self.assertEqual(self.chosen_cards("system-prompt-card"), [])
        self.assertEqual(self.driver.run("return localStorage.getItem('system_prompt')"), GALLERY["prompts"][0]["prompt"])
        wait_for(lambda: (json.loads(self.settings_file()["selected_drobel_model"] or "{}").get("id")) == "prose",
                 what="the recommended model stored")
        # Choosing my own prompt again takes the check mark away from the gallery at once.
        self.click("[data-testid=system-prompt-card]", "Mine")
        wait_for(lambda: self.chosen_cards("hosted-prompt-card") == [], what="the gallery's check mark gone")
        self.assertEqual(self.driver.run("return localStorage.getItem('selected_drobel_prompt')"), None)

    def test_pictures_of_the_pages_in_both_themes(self):
        self.open_prompts_page()
        existing = self.driver.run("return document.querySelectorAll('[data-testid=system-prompt-card]').length")
        for name, text in (("Code reviewer", "Review code for correctness first, style second. Quote the lines."),
                           ("Meeting notes", "Turn what was said into decisions, owners and dates."))[: max(0, 2 - existing)]:
            self.create_by_hand(name, text)
        for theme in ("light", "dark"):
            self.driver.switch_to_label("dashboard")
            self.driver.run("localStorage.setItem('theme', arguments[0])", theme)
            self.load("dashboard", "/dashboard", "[data-testid=usage-card]")
            wait_for(lambda: "hosted models" in self.text("[data-testid=hosted-setup]"), what="the models")
            self.driver.run("document.querySelector('[data-testid=usage-card]').scrollIntoView({block: 'end'})")
            # The line is drawn with an animation; the picture waits for its end.
            wait_for(lambda: self.driver.run(
                "const p = document.querySelector('[data-testid=usage-card] .recharts-line-curve');"
                "return !!p && !p.getAttribute('stroke-dasharray')"), what="the chart drawn")
            self.screenshot(f"home-{theme}.png")
            self.click("button[aria-label='Hosted model']")
            self.element("[cmdk-item]")
            self.screenshot(f"picker-{theme}.png")
            self.desktop.x("xdotool", "key", "Escape")
            self.open_prompts_page()
            wait_for(lambda: self.driver.run("return document.querySelectorAll('[data-testid=hosted-prompt-card]').length") == 2,
                     what="the gallery")
            self.screenshot(f"system-prompts-{theme}.png")
            self.click("button", "Create New")
            self.element("[role=dialog]")
            self.screenshot(f"system-prompt-dialog-{theme}.png")
            self.desktop.x("xdotool", "key", "Escape")
        self.driver.run("localStorage.removeItem('theme')")


class UnreachableService(Pages, AppTestCase):
    """APP_ENDPOINT names a port where nothing listens."""

    @classmethod
    def prepare(cls, desktop):
        desktop.env["APP_ENDPOINT"] = "http://127.0.0.1:%d" % free_port()
        desktop.env["API_ACCESS_KEY"] = "access-e2e"

    def test_every_part_says_so_and_the_rest_still_works(self):
        self.load("dashboard", "/dashboard", "[data-testid=hosted-setup]")
        wait_for(lambda: "0 hosted models" in self.text("[data-testid=hosted-setup]"), what="the empty model list")
        self.assertIn("Browse the models available through the hosted API.", self.text("[data-testid=hosted-setup]"))
        wait_for(lambda: not self.driver.run("return document.querySelector('button[aria-label=\"Refresh usage\"]').disabled"),
                 what="the usage loaded")
        self.assertEqual(self.driver.run(
            "return [...document.querySelectorAll('[data-testid=usage-card] .text-2xl')].map(e => e.textContent)"),
            ["0", "0"])
        self.click("button[aria-label='Hosted model']")
        wait_for(lambda: "No models found. Please try again later." in self.text("[role=dialog], [data-slot=popover-content]"),
                 what="the empty picker")
        self.desktop.x("xdotool", "key", "Escape")

        self.open_prompts_page()
        alert = wait_for(lambda: self.text("section[aria-label='Hosted prompts'] [role=alert]"), what="the gallery's error")
        self.assertTrue(alert.startswith("Failed to make prompts request: "), alert)
        self.click("button", "Create New")
        self.click("[role=dialog] button[aria-label='Generate with AI']")
        self.typed("anything", into="textarea[aria-label=Description]")
        self.click("[data-slot=popover-content] button", "Generate")
        wait_for(lambda: "Failed to generate prompt" in self.text("[data-slot=popover-content]"), what="the generation's error")
        self.desktop.x("xdotool", "key", "Escape")
        self.desktop.x("xdotool", "key", "Escape")
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[role=dialog]')"), what="the dialog closed")
        # Stored prompts do not need the service.
        self.create_by_hand("Offline", "Works without the service.")
        wait_for(lambda: self.chosen_cards("system-prompt-card") == ["Offline"], what="the new prompt chosen")
        self.assertEqual(self.driver.run("return localStorage.getItem('system_prompt')"), "Works without the service.")


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
