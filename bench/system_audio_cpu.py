#!/usr/bin/env python3
"""What listening costs: CPU time of the program (its UI and web processes) while speech-like
audio plays for a while with the system-audio assistant listening, against the same audio with
capture off, measured in the same run on a private X server and PulseAudio. Each utterance is
transcribed and answered by the fake providers on loopback, as in use.

    python3 bench/system_audio_cpu.py build/src/zorvek [seconds] [--listen-only]

Prints both CPU times and the difference as a share of one core. With --listen-only no provider
is chosen: each utterance reaches the page and stops there, which leaves the cost of listening
itself (capture, segmenter, the WAV event) without transcriptions and answers."""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from assistant_session import join_with_silence, provider_prefs, speak, start_fake, stop_fake, uploads_at  # noqa: E402
from desktop import Desktop, WebDriver, wait_for  # noqa: E402
from pulse import start_pulse  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
PHRASES = ["What is the capital of France?", "Tell me more about the weather tomorrow.",
           "How do I reverse a list in Python?", "Summarise the last point again, please."]


def descendants(root):
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(pid))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(root):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / TICKS


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    listen_only = "--listen-only" in sys.argv
    binary = os.path.abspath(args[0] if args else "build/src/zorvek")
    seconds = int(args[1]) if len(args) > 1 else 60
    desktop = Desktop()
    fakes = []
    try:
        start_pulse(desktop)
        ai, ai_port = start_fake("fake-ai-provider.mjs")
        fakes.append(ai)
        stt, stt_port = start_fake("fake-stt-provider.mjs")
        fakes.append(stt)
        parts = [speak(desktop.tmp, f"p{i}", text) for i, text in enumerate(PHRASES)]
        one_round = join_with_silence(desktop.tmp, "round", parts, 1.5)
        audio = os.path.join(desktop.tmp, "speech.wav")
        subprocess.run(["sox", one_round, audio, "repeat", "30", "trim", "0", str(seconds)], check=True, timeout=60)

        driver = WebDriver(desktop, binary)
        wait_for(lambda: desktop.window_id("Zorvek"), what="the bar")
        for h in driver.handles():
            driver.switch(h)
            if driver.run("return window.__ZORVEK_WINDOW__ && window.__ZORVEK_WINDOW__.label") == "main":
                break
        driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.reload();",
                   {} if listen_only else provider_prefs(ai_port, stt_port))
        wait_for(lambda: driver.run("return !!document.querySelector('[aria-label=\"Zorvek toolbar\"]')"),
                 what="the bar reloaded")

        def played():
            before = cpu_seconds(driver.driver.pid)
            subprocess.run(["paplay", audio], env=desktop.env, check=True, timeout=seconds + 60)
            return cpu_seconds(driver.driver.pid) - before

        idle = played()
        driver.run("window.__utterances = 0; const deliver = window.__zorvekEvent; window.__zorvekEvent = m =>"
                   " { if (m.event === 'speech-detected') window.__utterances++; deliver(m); };")
        driver.run("document.querySelector('button[aria-label=\"Start recording system audio\"]').click()")
        wait_for(lambda: driver.run("return !!document.querySelector('button[aria-label=\"Stop recording system audio\"]')"),
                 what="listening")
        listening = played()
        utterances = driver.run("return window.__utterances")
        transcribed = len(uploads_at(stt_port))
        driver.quit()
        print(json.dumps({
            "seconds_of_audio": seconds,
            "cpu_seconds_capture_off": round(idle, 2),
            "cpu_seconds_listening": round(listening, 2),
            "listening_share_of_one_core_percent": round(100 * (listening - idle) / seconds, 2),
            "utterances": utterances,
            "transcribed_and_answered": transcribed,
        }, indent=2))
    finally:
        desktop.close()
        for fake in fakes:
            stop_fake(fake)


if __name__ == "__main__":
    main()
