"""The typing scenarios with a library of 20,000 stored system prompts, a page that takes seconds
to render on a busy machine: 100 keys into the edit dialog's text and "Update" at once; a 150-key
name, a click into the text, 100 keys and "Create" at once; a 46-key question in the bar and its
send button at once, while the dashboard, which shares the bar's web process, renders the library
anew. What is stored, and what the fake provider received, is all that was typed, each part in
its own field.

Right before each scenario's keys, a bare <input> in the same view (inside the same dialog, or in
the bar's page while the library renders anew) takes as many keys typed the same way: the pace
this machine keeps without the program's pages. A scenario is held to its keys only where that
field kept all of its own; elsewhere it is skipped, saying what both kept. Each scenario prints a
line with the load, what the bare field and the scenario kept, and every line in which the
program says it let input go ahead of keys.

The library is made at run time through the dashboard's own database connection. Drawing it takes
the web process tens of seconds on a busy machine, each scenario's included, so this is not a CTest
entry: bench/typing_library.sh runs it."""

import os
import sys
import time
import unittest

import desktop
from desktop import wait_for
from test_typing import DB, TypingSession, words

# A look at the page waits behind the keys its web process still has to take: minutes, when busy.
desktop.WebDriver.SCRIPT_TIMEOUT = 900
# ZORVEK_LIBRARY_SIZE sets another size, to try the test out on a smaller library.
LIBRARY_SIZE = int(os.environ.get("ZORVEK_LIBRARY_SIZE", "20000"))
# Each stored prompt's text: a few lines, as a card shows them.
PROMPT_TEXT = words(300)
SEED = ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO system_prompts (name, prompt, created_at, updated_at) "
        "SELECT 'Stored prompt ' || i, ? || ' ' || i, datetime('now', '-1 day', '-' || i || ' seconds'),"
        " datetime('now', '-1 day', '-' || i || ' seconds') FROM n")
GOES_AHEAD = "goes ahead of"

PLACE_BARE = """
const field = document.querySelector(arguments[0]);
if (!field) return false;
document.getElementById('typing-bare')?.remove();
const bare = document.createElement('input');
bare.id = 'typing-bare';
bare.style.cssText = 'position: fixed; left: 0; top: 0; z-index: 2147483647; width: 10em';
(field.closest('[role=dialog]') || document.body).append(bare);
window.__bareTimes = [];
window.__bareSince = performance.now();
bare.addEventListener('input', () => window.__bareTimes.push(performance.now()));
bare.focus();
return document.activeElement === bare;
"""
# What the bare field holds, and for how long it has taken no key.
BARE_NOW = """
const bare = document.getElementById('typing-bare');
return [bare.value, performance.now() - (window.__bareTimes.at(-1) ?? window.__bareSince)];
"""
TAKE_BARE = """
const bare = document.getElementById('typing-bare');
const taken = [bare.value, window.__bareTimes];
bare.remove();
return taken;
"""


class TypingWithALargeLibrary(TypingSession):
    # A page of 20,000 cards on a busy machine: one look at it waits while the page draws them,
    # which can take minutes.
    patience = 900.0
    time_limit = 3600.0
    # A bare field that has taken no key for this long has lost the rest (the program lets a
    # click go ahead of keys after as long).
    BARE_SILENCE_S = 60

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.handles = {label: cls.driver.switch_to_label(label) for label in ("main", "dashboard")}
        cls.driver.switch(cls.handles["dashboard"])
        assert cls.driver.invoke("plugin:sql|load", {"db": DB}) == {"ok": DB}
        seeded = cls.driver.invoke("plugin:sql|execute", {"db": DB, "query": SEED, "values": [LIBRARY_SIZE, PROMPT_TEXT]})
        assert seeded.get("ok", {}).get("rowsAffected") == LIBRARY_SIZE, seeded

    def log(self, line):
        sys.stderr.write(line + "\n")
        sys.stderr.flush()

    def goes_ahead_lines(self):
        return [line for line in self.driver.log_text().splitlines() if GOES_AHEAD in line]

    def render_library_anew(self):
        """Has the dashboard show the library again, without waiting for it: for seconds, the
        web process the bar shares takes none of the bar's keys."""
        self.driver.switch(self.handles["dashboard"])
        self.driver.run("window.__replaced = true; location.href = '/system-prompts';")

    def bare_field_first(self, kept):
        """A `before_keys` for a scenario: as many keys typed into a bare field in the same view;
        whether it kept them all goes into `kept`. A question in the bar is typed, like its bare
        field's keys, while the library renders anew."""
        def before_keys(window_id, field_css, keys):
            in_bar = window_id == self.main_id
            self.driver.switch(self.handles["main" if in_bar else "dashboard"])
            wait_for(lambda: self.driver.run(PLACE_BARE, field_css), timeout=self.patience,
                     what="the focus in a bare field beside " + field_css)
            text = words(keys)
            if in_bar:
                self.render_library_anew()
            self.real_input(window_id, ("type", text))
            self.driver.switch(self.handles["main" if in_bar else "dashboard"])
            wait_for(lambda: (lambda value, quiet_ms: value == text or quiet_ms > self.BARE_SILENCE_S * 1000)(
                *self.driver.run(BARE_NOW)), timeout=self.patience, what="every key in the bare field, or none for a minute")
            value, times = self.driver.run(TAKE_BARE)
            gaps = [b - a for a, b in zip(times, times[1:])]
            kept.update(all=value == text, text=f"{len(value)} of {len(text)} keys"
                        + ("" if value == text else f" ({value!r})"),
                        pace=f"{(times[-1] - times[0]) / 1000 if times else 0:.1f} s, longest gap "
                        f"{max(gaps, default=0) / 1000:.1f} s")
            self.focus_end_of(field_css)
            if in_bar:
                self.driver.switch(self.handles["dashboard"])
                wait_for(lambda: self.driver.run(
                    "return !window.__replaced && !!document.querySelector('[data-testid=system-prompt-card]')"),
                    timeout=self.patience, what="the library rendered")
                self.render_library_anew()
        return before_keys

    def check(self, scenario, run, describe):
        """Runs a scenario after its bare field; reports both, and holds the scenario to its keys
        only if the bare field kept all of its own."""
        kept = {}
        ahead = len(self.goes_ahead_lines())
        load = os.getloadavg()[0]
        started = time.monotonic()
        expected, stored = run(self.bare_field_first(kept))
        lines = self.goes_ahead_lines()[ahead:]
        self.log(f"\n[library {LIBRARY_SIZE}] {scenario}: load {load:.1f}-{os.getloadavg()[0]:.1f},"
                 f" {time.monotonic() - started:.0f} s; bare field kept {kept['text']} in {kept['pace']};"
                 f" the scenario kept {describe(expected, stored)}; {len(lines)} lines '{GOES_AHEAD}'"
                 + "".join("\n    " + line for line in lines))
        if not kept["all"]:
            self.skipTest(f"the bare field in the same view lost keys ({kept['text']}): this load is past the "
                          f"pace the page can keep; the scenario kept {describe(expected, stored)}")
        self.assertEqual(stored, expected)

    def test_every_key_typed_before_a_click_is_in_its_field_with_a_large_library(self):
        self.store_notes()

        def chars(expected, stored):
            return "all" if stored == expected else f"{len(stored)} of {len(expected)} characters ({stored!r})"

        with self.subTest("100 keys into the edit dialog's text, then Update"):
            self.check("edit, Update", self.edit_then_update, chars)

        with self.subTest("a 150-key name, the text field clicked at once, 100 keys of text, then Create"):
            def fields(expected, stored):
                if stored == expected:
                    return "all"
                (name, text), = expected
                return f"name {stored[0][0]!r} of {len(name)} keys, text {stored[0][1]!r} of {len(text)} keys"
            self.check("create, name, click, text, Create", self.create_with_name_then_text, fields)

        with self.subTest("a 46-key question in the bar while the library renders, then its send button"):
            def asked(before_keys):
                question, stored, received = self.ask_in_the_bar(46, before_keys)
                return (question, [(question,)]), (received, stored)
            self.check("bar question, send", asked,
                       lambda expected, stored: "all" if stored == expected else
                       f"provider received {stored[0]!r}, stored {stored[1]!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
