#!/usr/bin/env python3
"""How fast the program's text fields take keys typed at full speed: for each field, the keys per
second it accepted against a bare field of the same kind (<input> of its type, or <textarea>)
placed beside it in the same page, typed into in the same run on a private X server (the ratio
is what counts; goal: 0.8 or more).

    python3 bench/typing_rate.py build/src/zorvek [keys] [rounds]

Each burst is real key events (XTEST, no delay between them) into the focused field; the rate is
taken in the page from the first to the last `input` event of the burst, so it counts all the
page does per key. The machine's load average is printed with the figures."""

import json
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402
from fakes import custom_provider_prefs  # noqa: E402
from xtest import XTest  # noqa: E402

TEXT = "the quick brown fox jumps over the lazy dog "
DB = "sqlite:zorvek.db"


ARM = """
const el = arguments[0] === '#bench-bare' ? document.getElementById('bench-bare') : document.querySelector(arguments[0]);
if (!el) return false;
const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, '');
el.dispatchEvent(new Event('input', {bubbles: true}));
el.focus();
window.__benchTimes = [];
window.__benchScript = [];
if (window.__benchStop) window.__benchStop();
let started = 0;
const record = (e) => { if (e.target === el) { started = performance.now(); window.__benchTimes.push(started); } };
// The page's own handlers of the event (React's, at its root) run between these two, and the
// render they ask for runs in a microtask queued before this one.
const handled = (e) => { if (e.target === el) queueMicrotask(() => window.__benchScript.push(performance.now() - started)); };
document.addEventListener('input', record, true);
window.addEventListener('input', handled);
window.__benchStop = () => { document.removeEventListener('input', record, true); window.removeEventListener('input', handled); };
return document.activeElement === el;
"""

# A plain field of the same kind (an input of the same type, or a textarea) beside the field, in
# the same page and the same layout box, with none of the page's styles or handlers.
PLACE_BARE = """
document.getElementById('bench-bare')?.remove();
const field = document.querySelector(arguments[0]);
const bare = document.createElement(field.tagName);
if (field.type && field.tagName === 'INPUT') bare.type = field.type;
bare.id = 'bench-bare';
field.after(bare);
return true;
"""


class Bench:
    def __init__(self, binary, keys, rounds):
        self.keys, self.rounds = keys, rounds
        self.text = (TEXT * (keys // len(TEXT) + 1))[:keys]
        self.desktop = Desktop(1920, 1080)
        self.driver = WebDriver(self.desktop, binary)
        self.xtest = XTest(self.desktop.display)
        self.rows = []

    def window(self, label):
        self.driver.switch_to_label(label)
        title = "Zorvek \u2014 Dashboard" if label == "dashboard" else "Zorvek"
        return wait_for(lambda: self.desktop.window_id(title), what=f"the {label} window")

    def load(self, label, path, ready_css):
        self.driver.switch_to_label(label)
        self.driver.run("window.__replaced = true; location.href = arguments[0];", path)

        def loaded():
            self.driver.switch_to_label(label)
            return self.driver.run("return !window.__replaced && !!document.querySelector(arguments[0])", ready_css)
        wait_for(loaded, what=f"{path} in {label}")

    def click(self, css, text=None):
        mark = wait_for(lambda: self.driver.run(
            "const el = [...document.querySelectorAll(arguments[0])].find(e => arguments[1] === null ||"
            " e.textContent.includes(arguments[1])); if (!el) return null;"
            " el.setAttribute('data-bench', String(Math.random())); return el.getAttribute('data-bench');", css, text),
            what=f"{css} {text or ''}")
        element = next(iter(self.driver.cmd("POST", "/element", {"using": "css selector",
                                                                "value": f"[data-bench='{mark}']"}).values()))
        self.driver.cmd("POST", f"/element/{element}/click", {})

    def burst(self, wid, css):
        """Keys per second the element took for one burst."""
        self.desktop.x("xdotool", "windowactivate", "--sync", str(wid))
        wait_for(lambda: self.driver.run(ARM, css), what=f"the focus in {css}")
        self.xtest.type(self.text)
        times = wait_for(lambda: (lambda t: t if len(t) >= self.keys else None)(
            self.driver.run("return window.__benchTimes")), what=f"{self.keys} keys in {css}")
        value = self.driver.run("return document.activeElement.value")
        assert value == self.text, f"{css} holds {value!r}"
        # The page's clock ticks in whole milliseconds: the mean tells more than the median.
        script = statistics.mean(self.driver.run("return window.__benchScript"))
        return (len(times) - 1) * 1000 / (times[-1] - times[0]), script

    def measure(self, name, label, css):
        wid = self.window(label)
        wait_for(lambda: self.driver.run(PLACE_BARE, css), what=f"{css} to place a bare input beside")
        field, bare, script = [], [], []
        for _ in range(self.rounds):
            rate, handlers = self.burst(wid, css)
            field.append(rate)
            script.append(handlers)
            bare.append(self.burst(wid, "#bench-bare")[0])
        self.driver.run("if (window.__benchStop) window.__benchStop(); document.getElementById('bench-bare').remove();")
        f, b = statistics.median(field), statistics.median(bare)
        self.rows.append((name, f, b))
        print(f"| {name} | {f:.0f} | {statistics.median(script):.1f} | {b:.0f} | {f / b:.2f} |", flush=True)

    def run(self):
        driver = self.driver
        wait_for(lambda: "command set_always_on_top from dashboard" in driver.log_text(), what="the dashboard's start")
        # A page as a user has it after a while: a dozen stored prompts, a custom provider with
        # variables of its own, screenshots analysed with a prompt of their own.
        driver.switch_to_label("dashboard")
        assert driver.invoke("plugin:sql|load", {"db": DB}) == {"ok": DB}
        for i in range(12):
            driver.invoke("plugin:sql|execute", {"db": DB, "query": "INSERT INTO system_prompts (name, prompt) VALUES (?, ?)",
                                                 "values": [f"Prompt {i}", (TEXT * 8).strip()]})
        prefs = custom_provider_prefs("http://127.0.0.1:9/v1/chat", [
            {"role": "system", "content": "{{SYSTEM_PROMPT}}"}, {"role": "user", "content": "{{TEXT}}"},
            {"role": "user", "content": "{{MODEL}}"}], headers=["Authorization: Bearer {{API_KEY}}"])
        prefs["screenshot_config"] = json.dumps({"enabled": True, "mode": "auto", "autoPrompt": "Describe the screen."})
        driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);", prefs)

        print(f"{self.keys} keys a burst, median of {self.rounds} bursts; load average {os.getloadavg()}")
        print("| field | keys/s | page script per key, ms | bare field beside it, keys/s | ratio |")
        print("|---|---|---|---|---|")
        self.load("dashboard", "/system-prompts", "[data-testid=system-prompt-card]")
        self.measure("prompts: search", "dashboard", "input[aria-label='Search system prompts']")
        self.click("button", "Create New")
        self.measure("prompt dialog: name", "dashboard", "#system-prompt-name")
        self.measure("prompt dialog: text", "dashboard", "#system-prompt-text")
        self.load("dashboard", "/dev-space", "input[aria-label='API Key']")
        self.measure("dev space: API key", "dashboard", "input[aria-label='API Key']")
        self.measure("dev space: model variable", "dashboard", "input[aria-label='MODEL']")
        self.click("button", "Add Custom Provider")
        self.measure("dev space: curl template", "dashboard", "textarea[aria-label='Curl Command']")
        self.measure("dev space: response path", "dashboard", "[data-testid=provider-form] input")
        self.load("dashboard", "/screenshot", "#screenshot-auto-prompt")
        self.measure("screenshot: auto prompt", "dashboard", "#screenshot-auto-prompt")
        self.load("main", "/", "[aria-controls=zorvek-panel]")
        self.click("[aria-controls=zorvek-panel]")
        self.measure("bar: question", "main", "input[aria-label=Question]")
        print(f"load average {os.getloadavg()}")
        worst = min(f / b for _, f, b in self.rows)
        print(f"lowest ratio: {worst:.2f}")
        print(json.dumps({"rows": self.rows}))

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.desktop.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    bench = Bench(binary, keys, rounds)
    try:
        bench.run()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
