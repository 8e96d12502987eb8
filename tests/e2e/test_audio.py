"""System audio through the real program: devices and access from a private PulseAudio, and
speech played into the default output arriving in the page as a "speech-detected" WAV."""

import base64
import unittest

from app_session import AppTestCase
from desktop import wait_for
from pulse import play_speech, start_pulse


class SystemAudio(AppTestCase):
    @classmethod
    def prepare(cls, desktop):
        start_pulse(desktop)

    def test_devices_and_access(self):
        outputs = self.invoke_from("main", "get_output_devices")["ok"]
        self.assertIn({"id": "test_out", "name": "Test_Output", "is_default": True}, outputs)
        self.assertNotIn("test_out.monitor", [d["id"] for d in self.invoke_from("main", "get_input_devices")["ok"]])
        self.assert_ok(self.invoke_from("main", "check_system_audio_access"), True)
        self.assert_ok(self.invoke_from("main", "get_audio_sample_rate"), 48000)

    def test_speech_played_to_the_output_arrives_in_the_page(self):
        self.driver.switch_to_label("main")
        self.driver.run("window.__speech = []; const deliver = window.__zorvekEvent;"
                        "window.__zorvekEvent = m => { if (m.event === 'speech-detected')"
                        " window.__speech.push(m.payload); deliver(m); }; return true;")
        self.assert_ok(self.driver.invoke("start_system_audio_capture", {"vadConfig": None, "deviceId": None}), None)
        try:
            self.assert_ok(self.driver.invoke("get_capture_status"), True)
            play_speech(self.desktop, "The quick brown fox jumps over the lazy dog")
            wav = wait_for(lambda: self.driver.run("return window.__speech[0] || null"), timeout=30,
                           what="a speech-detected event")
            data = base64.b64decode(wav, validate=True)
            self.assertEqual(data[:4], b"RIFF")
            self.assertEqual(data[8:16], b"WAVEfmt ")
            rate = int.from_bytes(data[24:28], "little")
            self.assertEqual(rate, 48000)
            seconds = (len(data) - 44) / 2 / rate
            self.assertGreater(seconds, 1.0)  # the phrase, not a click
        finally:
            self.assert_ok(self.driver.invoke("stop_system_audio_capture"), None)
        self.assert_ok(self.driver.invoke("get_capture_status"), False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
