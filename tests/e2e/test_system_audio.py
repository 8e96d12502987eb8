"""The system-audio assistant through the real program: speech played into a private PulseAudio
output is cut into utterances, each transcribed by a fake speech-to-text provider and answered by
a fake AI provider, and the exchanges are saved as one conversation; a sentence played the moment
the record button says it records is heard whole; a manual take records what plays between its
start and its stop."""

import json
import math
import os
import subprocess
import wave
from array import array

from assistant_session import CHAT_ANSWER, AssistantTestCase, join_with_silence, recording_sources, speak
from desktop import wait_for

RATE = 48000           # the test output's rate, which the capture records at
HOP = 1024             # one segmenter chunk
PRE_ROLL = 12 * HOP    # chunks kept from before the speech starts
TAIL = RATE * 15 // 100  # quiet tail kept after the speech
PEAK = 0.035           # the segmenter's peak threshold
RMS = 0.012            # and its loudness threshold
GATE = 0.003           # the noise gate's threshold
QUESTIONS = ["What is the capital of France?", "How tall is the Eiffel Tower?"]


def speech_chunks(wav):
    """How many segmenter chunks of the phrase, from its first to its last, count as speech: the
    phrase at the capture's rate, cut into chunks and judged as the segmenter judges them (soft
    noise gate, then loudness or peak)."""
    raw = wav + ".f32"
    subprocess.run(["sox", wav, "-r", str(RATE), "-e", "floating-point", "-b", "32", "-c", "1", "-t", "raw", raw],
                   check=True, timeout=30)
    samples = array("f")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    speech = []
    for start in range(0, len(samples) - HOP + 1, HOP):
        gated = [x * (min(abs(x) / GATE, 1.0) ** (1 / 3)) for x in samples[start:start + HOP]]
        rms = math.sqrt(sum(x * x for x in gated) / HOP)
        speech.append(rms > RMS or max(abs(x) for x in gated) > PEAK)
    first, last = speech.index(True), len(speech) - 1 - speech[::-1].index(True)
    return last - first + 1


def speech_wav(tmp, name, texts, gap_secs):
    """The phrases spoken `gap_secs` apart, as one WAV, and each phrase's number of speech chunks."""
    parts = [speak(tmp, f"{name}-{i}", text) for i, text in enumerate(texts)]
    return join_with_silence(tmp, name, parts, gap_secs), [speech_chunks(p) for p in parts]


class SystemAudioAssistant(AssistantTestCase):
    @classmethod
    def prepare(cls, desktop):
        super().prepare(desktop)
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=other_out", "rate=48000",
                        "sink_properties=device.description=Other_Output"], env=desktop.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)

    def setUp(self):
        self.stop_capture()

    def stop_capture(self):
        self.invoke_from("main", "stop_system_audio_capture")
        wait_for(lambda: self.invoke_from("main", "get_capture_status") == {"ok": False}, what="the capture stopped")

    def record_button(self, label):
        return f'button[aria-label="{label}"]'

    def recorded_sources(self):
        return recording_sources(self.desktop)

    # --- tests ----------------------------------------------------------------------------------

    def test_two_questions_played_are_answered_and_saved_in_one_conversation(self):
        self.start_bar()
        self.clear_fakes()
        before = set(self.conversations("sysaudio_conv_"))
        wav, extents = speech_wav(self.desktop.tmp, "two", QUESTIONS, 2)

        # The panel in its system-audio view, where the answers show.
        self.click("[aria-controls=zorvek-panel]")
        self.click_text("button", "System audio")
        self.click(self.record_button("Start recording system audio"))
        wait_for(lambda: self.invoke_from("main", "get_capture_status") == {"ok": True}, what="the capture running")
        self.element(self.record_button("Stop recording system audio"))
        self.play(wav)

        uploads = wait_for(lambda: (lambda u: u if len(u) >= 2 else None)(self.uploads()), timeout=60,
                           what="two transcription uploads")
        self.assertEqual(len(uploads), 2)
        for upload, chunks in zip(uploads, extents):
            self.assertEqual(upload["type"], "audio/wav")
            samples = (upload["size"] - 44) // 2
            # The utterance is the pre-roll, the speech from its first to its last chunk, and the
            # kept tail; where the chunks fall on the phrase moves its edges by up to one chunk.
            expected = PRE_ROLL + chunks * HOP + TAIL
            self.assertLessEqual(abs(samples - expected), HOP, f"{samples} samples for {chunks} chunks of speech")

        def saved():
            new = {cid: c for cid, c in self.conversations("sysaudio_conv_").items() if cid not in before}
            return next((c for c in new.values() if len(c["messages"]) == 4), None)
        conversation = wait_for(saved, timeout=30, what="both exchanges saved in one conversation")
        heard = [f"heard {u['size']} bytes" for u in uploads]
        self.assertEqual(conversation["messages"], [("user", heard[0]), ("assistant", CHAT_ANSWER),
                                                    ("user", heard[1]), ("assistant", CHAT_ANSWER)])
        self.assertEqual(conversation["title"], heard[0])
        self.assertEqual(len([c for c in self.conversations("sysaudio_conv_") if c not in before]), 1)

        # The bar shows the last exchange, the answer rendered as markdown.
        self.driver.switch_to_label("main")
        wait_for(lambda: self.driver.run("const a = document.querySelector('[data-testid=system-audio-answer]');"
                                         "return !!a && a.innerText.includes(arguments[0]) &&"
                                         " a.innerText.includes('says otherwise.') && !a.innerText.includes('**')",
                                         heard[1]), what="the last exchange in the bar")
        self.screenshot("system-audio-listening.png", self.main_id)
        self.click(self.record_button("Stop recording system audio"))
        wait_for(lambda: self.invoke_from("main", "get_capture_status") == {"ok": False}, what="the capture stopped")

    def test_a_sentence_played_the_moment_the_button_says_recording_is_heard_whole(self):
        self.start_bar()
        self.clear_fakes()
        wav = speak(self.desktop.tmp, "at-once", QUESTIONS[1])
        chunks = speech_chunks(wav)
        self.click(self.record_button("Start recording system audio"))
        # Played as soon as the button says it records: every word of it must be kept.
        self.element(self.record_button("Stop recording system audio"))
        self.play(wav)
        uploads = wait_for(lambda: self.uploads() or None, timeout=30, what="the sentence's upload")
        self.assertEqual(len(uploads), 1)
        samples = (uploads[0]["size"] - 44) // 2
        # All of its speech and the kept tail; where the chunks fall moves each edge by up to one.
        self.assertGreaterEqual(samples, chunks * HOP + TAIL - HOP, f"{samples} samples for {chunks} chunks of speech")
        self.assertLessEqual(samples, PRE_ROLL + chunks * HOP + TAIL + HOP)
        self.click(self.record_button("Stop recording system audio"))
        wait_for(lambda: self.invoke_from("main", "get_capture_status") == {"ok": False}, what="the capture stopped")

    def test_a_manual_take_records_between_its_start_and_its_stop(self):
        self.start_bar(vad_config=json.dumps({"enabled": False, "hop_size": 1024, "sensitivity_rms": 0.012,
                                              "peak_threshold": 0.035, "silence_chunks": 45, "min_speech_chunks": 7,
                                              "pre_speech_chunks": 12, "noise_gate_threshold": 0.003,
                                              "max_recording_duration_secs": 180}))
        self.clear_fakes()
        wav, _ = speech_wav(self.desktop.tmp, "manual", [QUESTIONS[0]], 0)
        with wave.open(wav) as w:
            phrase_secs = w.getnframes() / w.getframerate()

        self.click(self.record_button("Start recording system audio"))
        # The take runs: the button now stops and sends it.
        self.element(self.record_button("Stop recording system audio"))
        self.play(wav)
        self.click(self.record_button("Stop recording system audio"))
        uploads = wait_for(lambda: self.uploads() or None, timeout=30, what="the take's upload")
        self.assertEqual(len(uploads), 1)
        secs = (uploads[0]["size"] - 44) / 2 / RATE
        self.assertGreaterEqual(secs, phrase_secs)
        self.assertLess(secs, phrase_secs + 10)
        wait_for(lambda: any(c["messages"][:1] == [("user", f"heard {uploads[0]['size']} bytes")]
                             for c in self.conversations("sysaudio_conv_").values()), timeout=30, what="the take's exchange saved")
        self.driver.switch_to_label("main")
        # Back to waiting for the next take in the same capture.
        self.element(self.record_button("Start recording system audio"))
        self.assertEqual(len(self.uploads()), 1)

    def test_the_output_chosen_on_the_audio_page_is_the_one_captured(self):
        self.start_bar()
        self.clear_fakes()
        self.driver.switch_to_label("dashboard")
        audio_link = self.find_xpath("//nav//button[normalize-space(.)='Audio']")
        self.driver.cmd("POST", f"/element/{audio_link}/click", {})
        # The list has loaded once the select shows the default output.
        trigger = self.find_xpath("//button[@role='combobox' and @aria-label='System Audio'"
                                  " and normalize-space(.)='Test_Output (Default)']")
        self.driver.cmd("POST", f"/element/{trigger}/click", {})
        option = self.find_xpath("//*[@role='option' and normalize-space(.)='Other_Output']")
        self.driver.cmd("POST", f"/element/{option}/click", {})
        self.find_xpath("//*[normalize-space(.)='Using: Other_Output']")
        self.screenshot("audio-page.png", self.dashboard_id)

        # The bar hears of the choice through shared storage and captures that output's monitor.
        self.driver.switch_to_label("main")
        wait_for(lambda: self.driver.run("return JSON.parse(localStorage.getItem('selected_audio_devices')).output.id")
                 == "other_out", what="the choice in the bar's storage")
        self.click(self.record_button("Start recording system audio"))
        wait_for(lambda: self.recorded_sources() == ["other_out.monitor"], what="the capture of other_out")
        wav, _ = speech_wav(self.desktop.tmp, "other", [QUESTIONS[1]], 0)
        self.play(wav, sink="other_out")
        wait_for(lambda: len(self.uploads()) == 1 or None, timeout=30, what="the utterance played to other_out")
        self.click(self.record_button("Stop recording system audio"))
        wait_for(lambda: self.recorded_sources() == [], what="the capture stopped")


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
