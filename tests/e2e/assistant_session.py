"""The real program with a private PulseAudio and fake AI and speech-to-text providers on
loopback, for the tests of the voice features: the bar set up with both providers, spoken phrases
made with espeak-ng, and what the fakes and the database saw."""

import base64
import json
import os
import sqlite3
import subprocess
import urllib.request

from app_session import AppTestCase
from desktop import wait_for
from pulse import start_pulse

FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakes")
CHAT_ANSWER = "The answer is **42**. Nothing on your screen says otherwise."


def start_fake(name):
    proc = subprocess.Popen(["node", os.path.join(FAKES, name)], stdout=subprocess.PIPE, text=True)
    return proc, json.loads(proc.stdout.readline())["port"]


def stop_fake(proc):
    proc.terminate()
    proc.wait(timeout=10)
    proc.stdout.close()


def speak(tmp, name, text):
    """espeak-ng's WAV of `text`."""
    path = os.path.join(tmp, f"{name}.wav")
    subprocess.run(["espeak-ng", "-w", path, text], check=True, timeout=30)
    return path


def join_with_silence(tmp, name, parts, gap_secs):
    """One WAV: a second of silence, then the parts with `gap_secs` of silence between them (an idle
    output may deliver nothing to a capture, so the first phrase gets quiet audio before it)."""
    out = os.path.join(tmp, f"{name}.wav")
    joined = []
    for i, part in enumerate(parts):
        padded = os.path.join(tmp, f"{name}-{i}-padded.wav")
        after = gap_secs if i < len(parts) - 1 else 0
        subprocess.run(["sox", part, padded, "pad", "1" if i == 0 else "0", str(after)], check=True, timeout=30)
        joined.append(padded)
    subprocess.run(["sox"] + joined + [out] if len(joined) > 1 else ["cp", joined[0], out], check=True, timeout=30)
    return out


def provider_prefs(ai_port, stt_port):
    """Local-storage values that select the fake AI and speech-to-text providers."""
    chat = ("curl http://127.0.0.1:%d/chat -H 'Content-Type: application/json' -d '%s'" % (
        ai_port, json.dumps({"stream": True, "messages": [
            {"role": "system", "content": "{{SYSTEM_PROMPT}}"}, {"role": "user", "content": "{{TEXT}}"}]})))
    stt = "curl http://127.0.0.1:%d/openai/v1/audio/transcriptions -F 'file={{AUDIO}}' -F 'model=whisper-1'" % stt_port
    return {
        "curl_custom_ai_providers": json.dumps([{"curl": chat, "streaming": True, "id": "custom-ai",
                                                 "responseContentPath": "choices[0].message.content",
                                                 "isCustom": True}]),
        "curl_selected_ai_provider": json.dumps({"provider": "custom-ai", "variables": {}}),
        "curl_custom_speech_providers": json.dumps([{"curl": stt, "streaming": False, "id": "custom-stt",
                                                     "responseContentPath": "text", "isCustom": True}]),
        "curl_selected_stt_provider": json.dumps({"provider": "custom-stt", "variables": {}}),
    }


def recording_sources(desktop):
    """The names of the PulseAudio sources that capture streams record from."""
    def pactl(*args):
        return subprocess.run(["pactl", *args], env=desktop.env, check=True, capture_output=True, text=True,
                              timeout=30).stdout
    names = dict(line.split("\t")[:2] for line in pactl("list", "short", "sources").splitlines())
    return [names.get(line.split(":", 1)[1].strip()) for line in pactl("list", "source-outputs").splitlines()
            if line.strip().startswith("Source:")]


def uploads_at(stt_port):
    """Every file the fake speech-to-text provider received: {name, fileName, type, size}."""
    with urllib.request.urlopen(f"http://127.0.0.1:{stt_port}/_requests", timeout=10) as r:
        requests = [r for r in json.loads(r.read()) if r["method"] == "POST"]
    return [part for r in requests for part in r.get("form", []) if "fileName" in part]


class AssistantTestCase(AppTestCase):
    @classmethod
    def prepare(cls, desktop):
        start_pulse(desktop)

    @classmethod
    def setUpClass(cls):
        cls.ai, cls.ai_port = start_fake("fake-ai-provider.mjs")
        try:
            cls.stt, cls.stt_port = start_fake("fake-stt-provider.mjs")
        except Exception:
            stop_fake(cls.ai)
            raise
        try:
            super().setUpClass()
        except Exception:
            stop_fake(cls.ai)
            stop_fake(cls.stt)
            raise
        cls.db_file = os.path.join(cls.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        stop_fake(cls.ai)
        stop_fake(cls.stt)

    # --- the bar --------------------------------------------------------------------------------

    def start_bar(self, **prefs):
        """Reloads the bar with both fake providers selected and `prefs` stored (None removes)."""
        stored = {**provider_prefs(self.ai_port, self.stt_port), "vad_config": None, "selected_audio_devices": None,
                  **prefs}
        self.driver.switch_to_label("main")
        self.driver.run("for (const [k, v] of Object.entries(arguments[0]))"
                        " v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v);", stored)
        self.driver.run("window.__replaced = true; location.reload();")

        def reloaded():
            try:
                self.driver.switch_to_label("main")
                return self.driver.run("return !window.__replaced && "
                                       "!!document.querySelector('[aria-label=\"Zorvek toolbar\"]')")
            except AssertionError:
                return False
        wait_for(reloaded, what="the bar after reloading")

    def find(self, using, value):
        def found():
            try:
                return next(iter(self.driver.cmd("POST", "/element", {"using": using, "value": value}).values()))
            except AssertionError:
                return None
        return wait_for(found, what=value)

    def element(self, css):
        return self.find("css selector", css)

    def find_xpath(self, xpath):
        return self.find("xpath", xpath)

    def click(self, css):
        self._click_when_ready(lambda: self.element(css), css)

    def click_text(self, tag, text):
        self._click_when_ready(lambda: self.find_xpath(f"//{tag}[normalize-space(.)={json.dumps(text)}]"), text)

    def _click_when_ready(self, find, what):
        # A control of a panel that is still opening is in the page before it can take a click
        # ("element not interactable"): the click is tried until it lands.
        self.driver.switch_to_label("main")

        def click():
            self.driver.cmd("POST", f"/element/{find()}/click", {})
            return True
        wait_for(click, what=f"a click on {what}")

    def screenshot(self, name, window_id):
        """A picture of the X window as the screen shows it, to look at."""
        shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
        subprocess.run(["import", "-window", str(window_id), os.path.join(shots, name)], env=self.desktop.env,
                       check=True, timeout=30)

    # --- what the fakes and the database saw ----------------------------------------------------

    def stt_requests(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.stt_port}/_requests", timeout=10) as r:
            return [r for r in json.loads(r.read()) if r["method"] == "POST"]

    def uploads(self):
        """Every file sent for transcription: {name, fileName, type, size}."""
        return [part for r in self.stt_requests() for part in r.get("form", []) if "fileName" in part]

    def upload_files(self):
        """The bytes of every file sent for transcription."""
        return [base64.b64decode(data) for r in self.stt_requests() for data in r.get("files", [])]

    def questions(self):
        """The questions the fake AI provider was asked, in order."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.ai_port}/_requests", timeout=10) as r:
            requests = [r for r in json.loads(r.read()) if r["method"] == "POST"]
        return [json.loads(r["body"])["messages"][-1]["content"] for r in requests]

    def clear_fakes(self):
        for port in (self.stt_port, self.ai_port):
            urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{port}/_requests", method="DELETE"),
                                   timeout=10).close()

    def conversations(self, prefix):
        with sqlite3.connect(f"file:{self.db_file}?mode=ro", uri=True, timeout=10) as db:
            rows = db.execute("SELECT id, title FROM conversations WHERE id LIKE ?", (prefix + "%",)).fetchall()
            return {cid: {"title": title, "messages": db.execute(
                "SELECT role, content FROM messages WHERE conversation_id = ? ORDER BY timestamp", (cid,)).fetchall()}
                for cid, title in rows}

    def play(self, wav, sink=None):
        subprocess.run(["paplay"] + ([f"--device={sink}"] if sink else []) + [wav],
                       env=self.desktop.env, check=True, timeout=60)
