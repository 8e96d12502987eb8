"""The hosted service through the real program, with APP_ENDPOINT pointing at the fake hosted
service: a question in the bar streams the fake's answer and is saved; a transcription comes back
with the fake's text; a superseded hosted question leaves only the newer answer; a failed answer
sends one error report, and the program's debug log holds no secret."""

import base64
import json
import os

import test_overlay_chat as chat
from app_session import AppTestCase
from fakes import FakeProgram, store_hosted_access
from desktop import PAGE_CALL, wait_for

PLAIN_ANSWER = "Hosted answer from the fake."
STT_TEXT = "Transcribed by the fake hosted service."
SERVICE_KEY = "sk-e2e-service-secret"
ACCESS_KEY = "access-e2e-secret"
CHAT_TOKEN = "chat-token-123"  # the fake's configuration hands it out


class HostedService(AppTestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeProgram("fake-hosted-service.mjs")
        cls.service_url = cls.service.url
        try:
            super().setUpClass()
        except Exception:
            cls.service.stop()
            raise
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")

    @classmethod
    def prepare(cls, desktop):
        store_hosted_access(desktop, cls.service_url, ACCESS_KEY, SERVICE_KEY)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.service.stop()

    # Borrowed from the provider chat's tests: the bar, its question field, its reply, the database.
    reload_bar = chat.OverlayChat.reload_bar
    wait_layout = chat.OverlayChat.wait_layout
    element = chat.OverlayChat.element
    ask = chat.OverlayChat.ask
    reply_text = chat.OverlayChat.reply_text
    stored = chat.OverlayChat.stored

    def chat_at(self, how):
        """Points the configuration's chat address at one of the fake's answers."""
        config = {"url": f"{self.service_url}/chat/{how}", "user_token": CHAT_TOKEN, "model": "cfg-model",
                  "body": "{}", "service_key": "x", "instance_id": "x",
                  "user_audio": {"url": f"{self.service_url}/stt/ok", "model": "whisper", "user_token": "stt-token"},
                  "errors": [{"includes": "overloaded", "error": "The hosted service is busy."}]}
        self.service.call("PUT", "/_replies/api/response", {"status": 200, "body": json.dumps(config)})

    def requests_to(self, path):
        return [r for r in self.service.call("GET", "/_requests") if r["path"] == path]

    def open_bar_with_hosted_switch_on(self):
        self.driver.switch_to_label("main")
        self.driver.run("localStorage.setItem('drobel_api_enabled', 'true');")
        self.reload_bar()
        self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})
        self.wait_layout("composer")

    def send_while_streaming(self, question):
        """A second question while an answer streams (the field is disabled then; the microphone's
        transcript goes through the same submit)."""
        self.driver.run(
            "const props = el => el[Object.keys(el).find(k => k.startsWith('__reactProps$'))];"
            "props(document.querySelector('input[aria-label=Question]')).onChange({target: {value: arguments[0]}});",
            question)
        wait_for(lambda: self.driver.run("return document.querySelector('input[aria-label=Question]').value")
                 == question, what="the second draft")
        self.driver.run("const b = document.querySelector('button[aria-label=\"Send question\"]');"
                        "b[Object.keys(b).find(k => k.startsWith('__reactProps$'))].onClick();")

    def test_a_question_streams_the_hosted_answer_and_is_saved(self):
        self.chat_at("plain")
        self.open_bar_with_hosted_switch_on()
        self.ask("What does the hosted service say?")
        wait_for(lambda: PLAIN_ANSWER in self.reply_text(), what="the hosted answer in the bar")
        saved = wait_for(lambda: self.stored("What does the hosted service say?"), what="the saved conversation")
        self.assertEqual(saved["messages"], [("user", "What does the hosted service say?"), ("assistant", PLAIN_ANSWER)])
        sent = self.requests_to("/chat/plain")[-1]
        self.assertEqual(sent["headers"]["authorization"], "Bearer " + CHAT_TOKEN)
        self.assertEqual(json.loads(sent["body"])["messages"][-1]["content"][0]["text"],
                         "What does the hosted service say?")
        # The answer's usage goes to the service in the background.
        wait_for(lambda: any(r["method"] == "POST" for r in self.requests_to("/api/activity")),
                 what="the usage record")

    def test_a_transcription_returns_the_fakes_text(self):
        self.chat_at("plain")
        wav = "data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA="
        answer = self.invoke_from("main", "transcribe_audio", {"audioBase64": wav})
        self.assertEqual(answer, {"ok": {"success": True, "transcription": STT_TEXT, "error": None}})
        upload = self.requests_to("/stt/ok")[-1]
        self.assertEqual(upload["headers"]["authorization"], "Bearer stt-token")
        self.assertNotIn("service_key", upload["headers"])

    def test_a_superseded_hosted_question_leaves_only_the_new_answer(self):
        self.chat_at("slowly")
        self.open_bar_with_hosted_switch_on()
        self.ask("Count for me slowly")
        wait_for(lambda: "s3 " in self.reply_text(), what="the slow hosted answer streaming")
        self.chat_at("plain")
        self.send_while_streaming("Quick hosted question")
        saved = wait_for(lambda: self.stored("Quick hosted question"), what="the newer answer saved")
        self.assertEqual(saved["messages"], [("user", "Quick hosted question"), ("assistant", PLAIN_ANSWER)])
        # The older answer keeps streaming on the native side until its end; none of it shows.
        wait_for(lambda: any(r["finished"] for r in self.requests_to("/chat/slowly")),
                 timeout=30, what="the slow hosted answer finished")
        self.assertEqual(self.reply_text().count(PLAIN_ANSWER), 1)
        self.assertNotIn("s149", self.reply_text())
        self.assertNotIn("s3 ", self.reply_text())
        self.assertIsNone(self.stored("Count for me slowly"))
        self.assertEqual(self.stored("Quick hosted question")["messages"][1], ("assistant", PLAIN_ANSWER))

    def test_a_failed_answer_sends_one_report_and_logs_no_secret(self):
        self.chat_at("overloaded")
        self.open_bar_with_hosted_switch_on()
        before = len(self.requests_to("/api/error"))
        self.ask("Are you there?")
        wait_for(lambda: "The hosted service is busy." in self.reply_text(), what="the mapped failure in the bar")
        reports = wait_for(lambda: (lambda r: r if len(r) > before else None)(self.requests_to("/api/error")),
                           what="the error report")
        self.assertEqual(len(reports), before + 1)
        body = json.loads(reports[-1]["body"])
        self.assertEqual(body["endpoint"], "/api/chat")
        self.assertEqual(body["service_key"], SERVICE_KEY)
        self.assertIn("503 Service Unavailable", body["error_message"])
        log = self.driver.log_text()
        self.assertIn("Reporting API error", log)
        for secret in (SERVICE_KEY, ACCESS_KEY, CHAT_TOKEN):
            self.assertNotIn(secret, log)

    def test_texts_that_are_not_utf8_reach_the_page_readable(self):
        # A service answering in Latin-1: its message reaches the page with the two bad bytes
        # replaced.
        latin1 = base64.b64encode(b'{"error": "quota \xe9puis\xe9e"}').decode()
        self.addCleanup(self.service.call, "DELETE", "/_replies")
        for cmd, route in (("fetch_models", "/api/models"), ("get_activity", "GET%20/api/activity"),
                           ("fetch_prompts", "/api/prompts")):
            with self.subTest(cmd):
                self.service.call("PUT", "/_replies" + route, {"status": 500, "bodyBase64": latin1})
                expected = {"err": "Server error (500 Internal Server Error): quota \ufffdpuis\ufffde"}
                self.assertEqual(self.invoke_from("dashboard", cmd), expected)

        # A settings file that is not UTF-8 fails to read, with its reason.
        data = os.path.join(self.desktop.env["XDG_DATA_HOME"], "com.zorvek.desktop", "secure_storage.json")
        with open(data, "rb") as f:
            kept = f.read()
        def restore():
            with open(data, "wb") as f:
                f.write(kept)
        self.addCleanup(restore)
        with open(data, "wb") as f:
            f.write(b'{"service_key":"caf\xe9","instance_id":"i","selected_drobel_model":null}')
        answer = self.invoke_from("dashboard", "secure_storage_get")
        self.assertEqual(list(answer), ["err"], answer)
        self.assertTrue(answer["err"].startswith("Failed to read storage file: "), answer)

    def test_results_reach_the_page_with_their_members_in_order(self):
        # The service writes its members in an order of its own; the pages get each result's
        # members in the order they are promised: the answer's JSON text reaches the page as it
        # was written.
        self.addCleanup(self.service.call, "DELETE", "/_replies")
        self.service.call("PUT", "/_replies/api/models", {"status": 200, "body": json.dumps({"models": [
            {"isAvailable": True, "modality": "text", "description": "d", "model": "m", "id": "i", "name": "N",
             "provider": "P"}]})})
        self.service.call("PUT", "/_replies/api/prompts", {"status": 200, "body": json.dumps({
            "last_updated": "today", "total": 1, "prompts": [{"modelName": "MN", "modelId": "MI", "prompt": "p", "title": "t"}]})})
        self.chat_at("plain")
        wav = "data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA="
        model = ["provider", "name", "id", "model", "description", "modality", "isAvailable"]
        cases = [
            ("fetch_models", {}, "v => v.map(Object.keys)", [model]),
            ("fetch_prompts", {}, "v => [Object.keys(v), Object.keys(v.prompts[0])]",
             [["prompts", "total", "last_updated"], ["title", "prompt", "modelId", "modelName"]]),
            ("transcribe_audio", {"audioBase64": wav}, "Object.keys", ["success", "transcription", "error"]),
            ("secure_storage_get", {}, "Object.keys", ["service_key", "instance_id", "selected_drobel_model"]),
        ]
        self.driver.switch_to_label("dashboard")
        for cmd, args, keys, expected in cases:
            with self.subTest(cmd):
                self.assertEqual(self.driver.run_async(
                    PAGE_CALL + "const keys = " + keys + ";"
                    "pageCall(arguments[0], arguments[1])"
                    ".then(a => arguments[arguments.length - 1]('ok' in a ? {keys: keys(a.ok)} : a));",
                    cmd, args), {"keys": expected})

    def test_the_usage_history_reaches_the_page_as_the_service_wrote_it(self):
        # Member order included: the service's JSON is passed on, not rebuilt.
        written = '{"total_tokens_used":42,"success":true,"data":[{"requests":3,"date":"2026-12-01"}]}'
        self.addCleanup(self.service.call, "DELETE", "/_replies")
        self.service.call("PUT", "/_repliesGET%20/api/activity", {"status": 200, "body": written})
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.run_async(
            PAGE_CALL + "pageCall('get_activity', {})"
            ".then(a => arguments[arguments.length - 1]('ok' in a ? JSON.stringify(a.ok) : a.err));"), written)


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
