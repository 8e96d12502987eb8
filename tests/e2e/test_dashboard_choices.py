"""What a user sets on the dashboard reaches the bar's next question, through the real program
started without any hosted service: a chosen system prompt whose text is edited and saved is the
system message of the bar's next question, the bar not being reloaded; the key and model typed for
a provider come back when it is chosen again, and go with the next question. The hosted service,
which nothing configures here, shows no error to a user who never turned it on; turned on, the
home page says what to set and where, and so does the bar's next question."""

import json
import os

import test_hosted_pages as hosted_pages
import test_overlay_chat as chat
from app_session import AppTestCase
from fakes import WithFakeProvider
from desktop import wait_for

NOT_SET = ("APP_ENDPOINT environment variable not set. Set it in the environment Zorvek is started from, "
           "then start Zorvek again.")


class DashboardChoices(WithFakeProvider, hosted_pages.Pages, AppTestCase):
    start_bar = chat.OverlayChat.start_bar
    recorded = chat.OverlayChat.recorded

    def open_composer(self):
        self.driver.switch_to_label("main")
        if not self.driver.run("return !!document.querySelector('input[aria-label=Question]')"):
            self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.element("input[aria-label=Question]")

    def ask_and_wait(self, question, answer_part, provider=True):
        """Asks in the bar as it stands (not reloaded) and waits for the answer, which the reply
        area shows under the question, above the earlier exchanges; the provider's request."""
        self.open_composer()
        before = len(self.recorded())
        self.ask(question)
        sent = wait_for(lambda: self.recorded()[before:], what=f"the request for {question!r}")[0] if provider else None
        wait_for(lambda: (lambda t: t.startswith(question) and "Generating response" not in t and answer_part in t)(
            self.reply_text()), what=f"the answer to {question!r}")
        return sent

    def replace_text(self, css, text):
        """Selects the whole field's text with real keys and types the new text over it."""
        self.click(css)
        wait_for(lambda: self.driver.run("return document.activeElement && document.activeElement.matches(arguments[0])",
                                         css), what=f"the focus in {css}")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id))
        self.desktop.x("xdotool", "key", "ctrl+a")
        self.desktop.x("xdotool", "type", "--delay", "0", text)
        wait_for(lambda: self.driver.run("return document.querySelector(arguments[0]).value", css) == text,
                 what=f"{text!r} typed over")

    def choose_provider(self, label):
        """Picks an AI provider in the "/dev-space" choice by its exact label."""
        self.click("#ai-providers [role=combobox]")
        option = wait_for(lambda: self.driver.run(
            "const o = [...document.querySelectorAll('[role=option]')].find(o => o.textContent.trim() === arguments[0]);"
            "if (!o) return null; o.setAttribute('data-e2e', 'option'); return true;", label), what=f"the option {label}")
        self.assertTrue(option)
        self.click("[role=option][data-e2e=option]")
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[role=listbox]')"), what="the choice closed")

    def field(self, name):
        return self.driver.run("const f = document.querySelector(`#ai-providers input[aria-label='${arguments[0]}']`);"
                               "return f ? f.value : null;", name)

    def test_an_edited_chosen_prompt_is_what_the_bar_sends_next(self):
        self.start_bar(screen_context=False)
        self.open_prompts_page()
        self.create_by_hand("Tutor", "Answer as a tutor.")
        wait_for(lambda: self.chosen_cards("system-prompt-card") == ["Tutor"], what="the new prompt chosen")
        sent = self.ask_and_wait("Who are you?", "says otherwise.")
        self.assertTrue(json.loads(sent["body"])["messages"][0]["content"].startswith("Answer as a tutor."))

        self.driver.switch_to_label("dashboard")
        self.click("button[aria-label='Actions for Tutor']")
        self.click("[role=menuitem]", "Edit")
        self.replace_text("#system-prompt-text", "Answer as a patient tutor.")
        self.click("[role=dialog] button", "Update")
        wait_for(lambda: not self.driver.run("return !!document.querySelector('[role=dialog]')"), what="the dialog closed")
        wait_for(lambda: "Answer as a patient tutor." in self.text("[data-testid=system-prompt-card]"), what="the card's new text")
        self.assertEqual(self.chosen_cards("system-prompt-card"), ["Tutor"])

        sent = self.ask_and_wait("And now?", "says otherwise.")
        system = json.loads(sent["body"])["messages"][0]["content"]
        self.assertTrue(system.startswith("Answer as a patient tutor."), system[:80])

    def test_a_providers_key_and_model_come_back_when_it_is_chosen_again(self):
        self.start_bar(screen_context=False, headers=("Authorization: Bearer {{API_KEY}}", "X-Model: {{MODEL}}"))
        address = "http://127.0.0.1:%d/chat" % self.provider_port
        self.load("dashboard", "/dev-space", "#ai-providers input[aria-label='API Key']")
        self.typed("sk-typed-by-hand", into="#ai-providers input[aria-label='API Key']")
        self.typed("model-by-hand", into="#ai-providers input[aria-label=MODEL]")

        self.choose_provider("openai")
        wait_for(lambda: self.field("API Key") == "", what="openai's own, empty key field")
        self.choose_provider(address)
        wait_for(lambda: self.field("MODEL") is not None, what="the custom provider's fields")
        self.assertEqual((self.field("API Key"), self.field("MODEL")), ("sk-typed-by-hand", "model-by-hand"))
        self.assertEqual(json.loads(self.driver.run("return localStorage.getItem('curl_selected_ai_provider')")),
                         {"provider": "custom-e2e", "variables": {"api_key": "sk-typed-by-hand", "model": "model-by-hand"}})

        sent = self.ask_and_wait("Which key?", "says otherwise.")
        self.assertEqual((sent["headers"]["authorization"], sent["headers"]["x-model"]), ("Bearer sk-typed-by-hand", "model-by-hand"))

    def test_the_hosted_service_nothing_configures(self):
        self.start_bar(screen_context=False)
        asked = lambda: self.driver.log_text().count("command fetch_prompts from dashboard")
        before = asked()
        self.open_prompts_page()
        wait_for(lambda: asked() > before, what="the gallery asking the service")
        wait_for(lambda: "Loading prompts" not in self.text(), what="the gallery's answer")
        self.assertEqual(self.text("[role=alert]"), "")
        self.assertNotIn("Hosted prompts", self.text())

        self.load("dashboard", "/dashboard", "[data-testid=hosted-setup]")
        wait_for(lambda: "Hosted service not set up" in self.text("[data-testid=hosted-setup]"), what="the plain title")
        self.assertIn("Zorvek was started without APP_ENDPOINT, so there are no hosted models to list.",
                      self.text("[data-testid=hosted-setup]"))
        self.assertNotIn("0 hosted models", self.text("[data-testid=hosted-setup]"))
        self.assertEqual(self.text("[role=alert]"), "")
        try:
            self.click("[role=switch][aria-label='Hosted API']")
            help_text = wait_for(lambda: self.text("[data-testid=hosted-setup-help]"), what="what to set")
            for part in ("The hosted service is not set up", "APP_ENDPOINT", "API_ACCESS_KEY",
                         "in the environment Zorvek is started from", "start it again", "service_key", "instance_id",
                         "secure_storage.json"):
                self.assertIn(part, help_text)
            self.assertNotIn("build", help_text)

            # Questions now fail saying what is missing: first the settings file's values...
            settings_file = os.path.join(self.desktop.env["XDG_DATA_HOME"], "com.zorvek.desktop", "secure_storage.json")
            self.ask_and_wait("Hosted, please?", "Hosted API error:", provider=False)
            self.assertIn(f"Hosted API error: No hosted service credentials are stored. Write your service_key and "
                          f"instance_id into {settings_file}", self.reply_text())
            # ...and, once they are written (read at each request), the environment.
            with open(settings_file, "w") as f:
                json.dump({"service_key": "sk", "instance_id": "inst", "selected_drobel_model": None}, f)
            self.ask_and_wait("Hosted, now?", NOT_SET, provider=False)
            self.assertNotIn("build process", self.reply_text())

            # With the switch on, the gallery says the same.
            self.open_prompts_page()
            self.assertEqual(wait_for(lambda: self.text("section[aria-label='Hosted prompts'] [role=alert]"),
                                      what="the gallery's text"), NOT_SET)
        finally:
            self.driver.switch_to_label("dashboard")
            self.driver.run("localStorage.setItem('drobel_api_enabled', 'false')")
            settings = os.path.join(self.desktop.env["XDG_DATA_HOME"], "com.zorvek.desktop", "secure_storage.json")
            if os.path.exists(settings):
                os.remove(settings)


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
