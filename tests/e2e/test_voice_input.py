"""Speaking a question through the real program: a private PulseAudio source stands in for the
microphone, the bar's voice detector hears a phrase played into it, the fake speech-to-text
provider receives the utterance as a 16 kHz mono WAV and its transcript is asked as the question.
The web view gets the microphone and nothing else."""

import base64
import json
import math
import os
import struct
import subprocess
import time
import unittest
import wave

from app_session import BINARY
from assistant_session import (CHAT_ANSWER, AssistantTestCase, join_with_silence, provider_prefs, recording_sources,
                               speak, start_fake, stop_fake, uploads_at)
from desktop import Desktop, WebDriver, wait_for
from pulse import start_pulse

PHRASE = "What is the weather like in Paris today?"
# The voice detector keeps up to 0.8 s of sound from before the speech began and ends the
# utterance after 1.4 s below its threshold (its defaults, which the bar keeps): an utterance is
# at most the phrase and these, and a frame (32 ms) more at either edge.
MOST_PADDING_SECS = 0.8 + 1.4 + 2 * 0.032


def mic_choice(device_id, name):
    return json.dumps({"input": {"id": device_id, "name": name}, "output": {"id": "", "name": ""}})


def add_test_microphone(desktop):
    """A microphone fed from a sink of its own: what plays into "mic_feed" is what "test_mic" hears."""
    for args in (["load-module", "module-null-sink", "sink_name=mic_feed", "rate=48000",
                  "sink_properties=device.description=Mic_Feed"],
                 ["load-module", "module-remap-source", "master=mic_feed.monitor", "source_name=test_mic",
                  "source_properties=device.description=Test_Mic"],
                 ["set-default-source", "test_mic"]):
        subprocess.run(["pactl", *args], env=desktop.env, check=True, timeout=30, stdout=subprocess.DEVNULL)


def sink_state(desktop, name):
    """The state PulseAudio gives the sink: RUNNING while a stream plays into it."""
    sinks = subprocess.run(["pactl", "list", "short", "sinks"], env=desktop.env, check=True, capture_output=True,
                           text=True, timeout=30).stdout
    return next((line.split("\t")[4] for line in sinks.splitlines() if line.split("\t")[1] == name), None)


def write_opposed_tone(path, seconds, rate=48000, frequency=440):
    """A 16-bit stereo WAV of a tone at half scale, its right channel the left one negated. (A whole
    number of periods fits in a second, so one second repeats.)"""
    second = bytearray()
    for i in range(rate):
        v = round(16383 * math.sin(2 * math.pi * frequency * i / rate))
        second += struct.pack("<hh", v, -v)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(second) * seconds)


class VoiceInput(AssistantTestCase):
    @classmethod
    def prepare(cls, desktop):
        super().prepare(desktop)
        add_test_microphone(desktop)

    def recording_sources(self):
        return recording_sources(self.desktop)

    def switch_microphone_on(self):
        self.driver.switch_to_label("main")
        # The panel may have opened by itself (the last answer of the conversation it continues).
        if self.driver.run("return document.querySelector('[aria-controls=zorvek-panel]')"
                           ".getAttribute('aria-expanded')") != "true":
            self.click("[aria-controls=zorvek-panel]")
        self.click_text("button", "Microphone")
        # The detector has loaded its model and listens.
        self.element('button[aria-label="Stop microphone"]')
        wait_for(lambda: "test_mic" in self.recording_sources(), timeout=30, what="the web view recording test_mic")
        self.driver.switch_to_label("main")

    def switch_microphone_off(self):
        self.click('button[aria-label="Stop microphone"]')
        wait_for(lambda: "test_mic" not in self.recording_sources(), what="the microphone released")

    def test_a_spoken_question_is_transcribed_and_asked(self):
        self.start_bar(selected_audio_devices=mic_choice("test_mic", "Test_Mic"))
        self.clear_fakes()
        self.switch_microphone_on()
        self.assertEqual(self.driver.run("return document.querySelector('[data-fell-back]')"), None)

        phrase = speak(self.desktop.tmp, "phrase", PHRASE)
        with wave.open(phrase) as w:
            phrase_secs = w.getnframes() / w.getframerate()
        self.play(join_with_silence(self.desktop.tmp, "spoken", [phrase], 0), sink="mic_feed")

        upload = wait_for(lambda: (self.uploads() or [None])[0], timeout=30, what="the utterance's upload")
        self.assertEqual(upload["type"], "audio/wav")
        head = self.upload_files()[0][:44]
        riff, size, wave_tag, fmt, _, pcm, channels, rate, byte_rate, align, bits, data, data_size = struct.unpack(
            "<4sI4s4sIHHIIHH4sI", head)
        self.assertEqual((riff, wave_tag, fmt, data), (b"RIFF", b"WAVE", b"fmt ", b"data"))
        self.assertEqual((pcm, channels, rate, byte_rate, align, bits), (1, 1, 16000, 32000, 2, 16))
        self.assertEqual((size, data_size), (upload["size"] - 8, upload["size"] - 44))
        # The utterance is the phrase with some padding either side, not a fragment of it.
        self.assertGreater(data_size / 32000, phrase_secs * 0.6)
        self.assertLessEqual(data_size / 32000, phrase_secs + MOST_PADDING_SECS)

        question = f"heard {upload['size']} bytes"
        wait_for(lambda: question in self.questions(), timeout=30, what="the transcript asked as the question")
        saved = wait_for(lambda: next((c for c in self.conversations("conv_").values()
                                       if c["messages"] == [("user", question), ("assistant", CHAT_ANSWER)]), None),
                         timeout=30, what="the spoken exchange saved")
        self.assertEqual(saved["title"], question)
        self.screenshot("microphone-on.png", self.main_id)
        self.assertEqual(len(self.uploads()), 1)
        self.switch_microphone_off()

    def test_an_unknown_microphone_falls_back_to_the_default_and_says_so(self):
        self.start_bar(selected_audio_devices=mic_choice("alsa_input.gone", "Gone Mic"))
        self.switch_microphone_on()
        note = self.driver.run("const n = document.querySelector('[role=status]'); return n && n.textContent")
        self.assertEqual(note, '"Gone Mic" is not available here; using the default microphone.')
        self.assertEqual(self.driver.run("return document.querySelector('[data-fell-back]').textContent"), "Default mic")
        self.screenshot("microphone-fallback.png", self.main_id)
        self.switch_microphone_off()

    def test_the_recorder_uploads_the_whole_take(self):
        self.start_bar(selected_audio_devices=mic_choice("test_mic", "Test_Mic"))
        self.clear_fakes()
        self.driver.switch_to_label("dashboard")
        self.driver.run("history.pushState(null, '', '/chats/view/conv_recorder_1');"
                        "dispatchEvent(new PopStateEvent('popstate'));")
        self.element("textarea[aria-label=Message]")
        # A tone that plays from before the recorder opens until well past the press, however late
        # that comes. Its two channels are in opposite phase, so a take that mixed the channels
        # instead of keeping one would be silent.
        tone = os.path.join(self.desktop.tmp, "tone.wav")
        write_opposed_tone(tone, seconds=60)
        # Two seconds of it wait in the sound server: a player starved by a busy machine would
        # otherwise let the microphone fall silent for a moment, and the take could end in that gap.
        player = subprocess.Popen(["paplay", "--device=mic_feed", "--latency-msec=2000", tone], env=self.desktop.env)
        self.addCleanup(player.wait, timeout=30)
        self.addCleanup(player.terminate)
        wait_for(lambda: sink_state(self.desktop, "mic_feed") == "RUNNING", timeout=30,
                 what="the tone playing into the microphone")

        voice = self.element('button[aria-label="Voice input"]')
        opened_at = time.monotonic()
        self.driver.cmd("POST", f"/element/{voice}/click", {})
        self.element("canvas[aria-label='Microphone level']")
        wait_for(lambda: "test_mic" in self.recording_sources(), timeout=30, what="the recorder recording test_mic")

        def shown_seconds():
            # "m:ss / 3:00". The waits compare: on a busy machine one look can come only after the
            # second it waits for has already passed on the display.
            shown = self.driver.run("return document.querySelector('[aria-label=\"Elapsed time\"]').textContent")
            minutes, seconds = shown.split(" ")[0].split(":")
            return int(minutes) * 60 + int(seconds)
        wait_for(lambda: shown_seconds() >= 1, what="a second recorded")
        self.screenshot("recorder.png", self.dashboard_id)
        send = self.element('button[aria-label="Send to AI"]')
        # The time shown is the take's own length, so the take holds at least what it showed.
        wait_for(lambda: shown_seconds() >= 3, what="three seconds recorded")
        self.driver.cmd("POST", f"/element/{send}/click", {})
        pressed_by = time.monotonic()
        upload = wait_for(lambda: (self.uploads() or [None])[0], timeout=30, what="the take's upload")
        self.assertEqual(upload["type"], "audio/wav")
        take = self.upload_files()[0]
        _, _, _, _, _, _, channels, rate, _, _, _, _, data_size = struct.unpack("<4sI4s4sIHHIIHH4sI", take[:44])
        self.assertEqual((channels, rate), (1, 16000))
        seconds = data_size / 2 / 16000
        self.assertGreaterEqual(seconds, 3.0)
        # Never longer than the recorder had been open when the press was made.
        self.assertLessEqual(seconds, pressed_by - opened_at)
        # The take ends in the tone, not in silence added after it. A fifth of a second, because on a
        # busy machine the web view's capture itself drops a moment of sound now and then.
        tail = struct.unpack(f"<{3200}h", take[-6400:])
        self.assertGreater(max(abs(x) for x in tail), 0.2 * 32767, "the last 200 ms hold the tone")
        # The transcript is sent as the page's question.
        wait_for(lambda: f"heard {upload['size']} bytes" in self.questions(), timeout=30,
                 what="the transcript asked on the conversation page")
        self.screenshot("recorder-sent.png", self.dashboard_id)

    def test_the_web_view_gets_the_microphone_and_nothing_else(self):
        self.driver.switch_to_label("main")
        ask = ("const done = arguments[arguments.length - 1];"
               "navigator.mediaDevices.getUserMedia(arguments[0])"
               ".then(s => { s.getTracks().forEach(t => t.stop()); done('granted'); }, e => done(e.name));")
        self.assertEqual(self.driver.run_async(ask, {"audio": True}), "granted")
        # There is no camera here, so a camera request fails before anyone is asked; it never succeeds.
        self.assertNotEqual(self.driver.run_async(ask, {"audio": True, "video": True}), "granted")
        # Any other kind of permission is refused, even to our own pages. (A session under automation
        # is granted the microphone by WebKit itself; the class below asks without automation.)
        where = ("const done = arguments[arguments.length - 1];"
                 " navigator.geolocation.getCurrentPosition(() => done('granted'), e => done(e.code));")
        self.assertEqual(self.driver.run_async(where), 1)  # PERMISSION_DENIED
        self.assertIn("permission WebKitGeolocationPermissionRequest denied to zorvek://localhost/",
                      self.driver.log_text())

class VoiceInputWithoutAutomation(unittest.TestCase):
    """Under automation WebKit grants capture by itself; here the program runs as a user starts it,
    so the microphone comes only from our own permission handler, and voice input is switched on
    with its global shortcut."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.fakes = []
        try:
            start_pulse(cls.desktop)
            add_test_microphone(cls.desktop)
            ai, ai_port = start_fake("fake-ai-provider.mjs")
            cls.fakes.append(ai)
            stt, cls.stt_port = start_fake("fake-stt-provider.mjs")
            cls.fakes.append(stt)
            # A first run under automation stores the providers and the microphone, as a user would
            # have chosen them, and ends.
            driver = WebDriver(cls.desktop, os.path.abspath(BINARY))
            driver.switch_to_label("main")
            driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
                       {**provider_prefs(ai_port, cls.stt_port),
                        "selected_audio_devices": mic_choice("test_mic", "Test_Mic")})
            driver.quit()
            wait_for(lambda: cls.desktop.window_id("Zorvek") is None, what="the first run to end")
            cls.log = open(os.path.join(cls.desktop.tmp, "plain.log"), "w+")
            cls.app = cls.desktop.start([os.path.abspath(BINARY)], stdout=cls.log, stderr=cls.log)
            wait_for(lambda: cls.desktop.window_id("Zorvek"), what="the bar")
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        for fake in cls.fakes:
            stop_fake(fake)

    def log_text(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def test_the_shortcut_switches_the_microphone_on_and_a_spoken_question_is_transcribed(self):
        wait_for(lambda: "Registered shortcut: audio_recording -> ctrl+shift+a" in self.log_text(),
                 what="the shortcuts registered")
        self.desktop.x("xdotool", "key", "ctrl+shift+a")
        # The voice detector loads its model before it asks for the microphone, which takes a while on a
        # busy machine: the wait has the default limit, not a shorter one.
        wait_for(lambda: "permission WebKitUserMediaPermissionRequest granted to zorvek://localhost/" in self.log_text(),
                 what="the microphone granted to the bar")
        wait_for(lambda: "test_mic" in recording_sources(self.desktop), timeout=30, what="the bar recording test_mic")
        phrase = speak(self.desktop.tmp, "plain", PHRASE)
        subprocess.run(["paplay", "--device=mic_feed", join_with_silence(self.desktop.tmp, "plain-spoken", [phrase], 0)],
                       env=self.desktop.env, check=True, timeout=60)
        upload = wait_for(lambda: (uploads_at(self.stt_port) or [None])[0], timeout=30, what="the utterance's upload")
        self.assertEqual(upload["type"], "audio/wav")
        self.assertNotIn("denied", self.log_text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
