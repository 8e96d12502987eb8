"""The program's spine, end to end: windows at start-up, the bridge, the dispatcher's texts, the
capability check, the dashboard's close, storage shared between windows, and what a user started
from a shell sees on standard error."""

import os
import re
import subprocess
import unittest

from app_session import BINARY, AppTestCase
from desktop import Desktop, wait_for


class StartUp(AppTestCase):
    def test_bar_is_a_small_undecorated_window_at_the_top_centre(self):
        g = wait_for(lambda: (lambda g: g if g["x"] == (2560 - 168) // 2 else None)(
            self.desktop.geometry(self.main_id)), what="the bar at the top centre")
        self.assertEqual((g["x"], g["y"], g["width"], g["height"]), (1196, 54, 168, 56))
        self.assertEqual(g["map_state"], "IsViewable")
        state = self.desktop.prop(self.main_id, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # Level 4 at start-up, then the pages' always-on-top preference (off by default) lowers it.
        wait_for(lambda: "_NET_WM_STATE_ABOVE" not in self.desktop.prop(self.main_id, "_NET_WM_STATE"),
                 what="the bar at the normal level")
        # On every workspace.
        self.assertIn("= 4294967295", self.desktop.prop(self.main_id, "_NET_WM_DESKTOP"))
        # Undecorated: the Motif hints ask for no decorations.
        self.assertIn("_MOTIF_WM_HINTS", self.desktop.prop(self.main_id, "_MOTIF_WM_HINTS"))
        self.assertRegex(self.desktop.prop(self.main_id, "_MOTIF_WM_HINTS"), r"0x2, 0x0, 0x0")
        # Not resizable: the size hints pin it at 168 x 56.
        hints = self.desktop.prop(self.main_id, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 168 by 56", hints)
        self.assertIn("program specified maximum size: 168 by 56", hints)
        # Not focused when shown.
        active = self.desktop.x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        self.assertNotIn(hex(self.main_id), active)

    def test_dashboard_is_shown_at_chats_with_its_size_and_minimum(self):
        g = self.desktop.geometry(self.dashboard_id)
        self.assertEqual((g["width"], g["height"], g["map_state"]), (1200, 800, "IsViewable"))
        self.assertIn("program specified minimum size: 800 by 600",
                      self.desktop.prop(self.dashboard_id, "WM_NORMAL_HINTS"))
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.run("return location.pathname"), "/chats")
        self.assertEqual(self.driver.run("return document.title"), "Zorvek")

    def test_pages_are_served_with_a_content_security_policy(self):
        self.driver.switch_to_label("dashboard")
        # An inline script is refused by the policy: it never runs.
        ran = self.driver.run(
            "const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
            "document.body.appendChild(s); return window.__inline === 1;")
        self.assertFalse(ran)


class Bridge(AppTestCase):
    def test_commands_and_their_error_texts(self):
        cases = [
            ("get_app_version", {}, {"ok": "0.1.10"}),
            ("GET_APP_VERSION", {}, {"err": "Command GET_APP_VERSION not found"}),
            ("move_window", {"direction": "up"},
             {"err": "invalid args `step` for command `move_window`: command move_window missing required key step"}),
            ("move_window", {"direction": "up", "step": "10"},
             {"err": "invalid args `step` for command `move_window`: invalid type: string \"10\", expected i32"}),
            ("fetch_models", {},
             {"err": "APP_ENDPOINT environment variable not set. Set it in the environment Zorvek is started from, "
                     "then start Zorvek again."}),
        ]
        for label in ("main", "dashboard"):
            for cmd, args, expected in cases:
                with self.subTest(label=label, cmd=cmd, args=args):
                    self.assertEqual(self.invoke_from(label, cmd, args), expected)

    # The program's answer to a message as the page reads it: one text, handed over as the
    # promise's rejection.
    SEND = ("const done = arguments[arguments.length - 1];"
            "const m = arguments[0] === null ? 'x'.repeat(64 * 1024 * 1024 + 1) : arguments[0];"
            "window.webkit.messageHandlers.zorvek.postMessage(%s)"
            ".then(v => done({resolved: v}), e => done(e instanceof Error ? e.message : {rejected: String(e)}));")

    def test_malformed_messages_are_refused_and_the_program_lives_on(self):
        self.driver.switch_to_label("dashboard")
        # A call is one JSON text: a JS value (which could be answered only with a JS value) is
        # refused, whatever it holds.
        for message in ("null", "42", "{}", "{cmd: 5}", "{cmd: 'get_app_version', args: {}}", "[1, 2]"):
            with self.subTest(message=message):
                self.assertEqual(self.driver.run_async(self.SEND % message), "!A call is sent as one JSON text")
        self.assert_ok(self.driver.invoke("get_app_version"), "0.1.10")

    def test_messages_sent_as_text_are_answered_with_one_text(self):
        self.driver.switch_to_label("dashboard")
        many_keys = "{" + ",".join(f'"k{i}":{i}' for i in range(100_000)) + "}"
        cases = [
            ('{"cmd":"get_app_version","args":{}}', '"0.1.10"'),
            # What follows a NUL in a command name stays in the error text, the NUL shown.
            ('{"cmd":"a\\u0000b"}', '!Command a\\u0000b not found'),
            # An object of 100,000 keys is read at once (the ordered reader took seconds).
            ('{"cmd":"move_window","args":' + many_keys + '}',
             '!invalid args `direction` for command `move_window`: command move_window missing required key direction'),
            ('{"cmd":', None),
            # One byte over the limit: refused before it is read.
            (None, '!The message is too large: 67108865 bytes, at most 67108864 bytes can be sent'),
        ]
        for message, expected in cases:
            with self.subTest(message=(message or "64 MiB + 1")[:40]):
                answer = self.driver.run_async(self.SEND % "m", message)
                if expected is None:
                    self.assertTrue(answer.startswith('!invalid command message: expected {cmd, args}'), answer)
                else:
                    self.assertEqual(answer, expected)
        self.assert_ok(self.invoke_from("main", "get_app_version"), "0.1.10")

    def test_plugin_commands_only_from_main_and_dashboard(self):
        # An event emitted through the plug-in reaches the other window.
        self.driver.switch_to_label("main")
        self.driver.run("window.__seen = [];"
                        "window.__zorvekEvent = m => { window.__seen.push(m); }; return true;")
        self.assert_ok(self.invoke_from("dashboard", "plugin:event|emit", {"event": "ping", "payload": {"n": 1}}),
                       None)
        self.driver.switch_to_label("main")
        seen = wait_for(lambda: self.driver.run("return window.__seen"), what="the event in the bar")
        self.assertEqual(seen, [{"event": "ping", "payload": {"n": 1}}])

        # A third window (the driver's) may call the program's commands but no plug-in command.
        label = self.open_other_window()
        self.assert_ok(self.invoke_from(label, "get_app_version"), "0.1.10")
        self.assertEqual(self.invoke_from(label, "plugin:event|emit", {"event": "ping"}),
                         {"err": "Command plugin:event|emit not allowed by ACL"})

    def test_local_storage_write_in_one_window_fires_storage_in_the_other(self):
        self.driver.switch_to_label("dashboard")
        self.driver.run("window.__storage = [];"
                        "window.addEventListener('storage', e => window.__storage.push([e.key, e.newValue]));"
                        "return true;")
        self.driver.switch_to_label("main")
        self.driver.run("localStorage.setItem('theme', 'dark'); return true;")
        self.driver.switch_to_label("dashboard")
        seen = wait_for(lambda: self.driver.run("return window.__storage"), what="the storage event")
        self.assertEqual(seen, [["theme", "dark"]])


class DashboardClose(AppTestCase):
    def test_closing_the_dashboard_hides_it_and_the_program_keeps_running(self):
        self.desktop.x("wmctrl", "-i", "-c", hex(self.dashboard_id))
        wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] == "IsUnMapped",
                 what="the dashboard to hide")
        self.assertEqual(self.desktop.geometry(self.main_id)["map_state"], "IsViewable")
        self.assert_ok(self.invoke_from("main", "get_app_version"), "0.1.10")
        # The page was kept: it still answers, at the same path.
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.run("return location.pathname"), "/chats")


class StartedFromAShell(unittest.TestCase):
    # The lines the program writes whatever ZORVEK_LOG says: its global shortcuts set up, registered
    # and pressed on standard error, and the bar gaining and losing the keyboard on standard output.
    FIXED_LINES = {
        "stderr": (r"Global shortcuts state initialized, waiting for frontend config",
                   r"Updating shortcuts with \d+ bindings",
                   r"Registered shortcut: [a-z_]+ -> [a-z+\\]+",
                   r"Shortcut triggered: [a-z_]+"),
        "stdout": (r'\[info\]: "Zorvek" panel becomes key window!',
                   r"\[info\]: panel resigned from key window!"),
    }
    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

    @classmethod
    def documents(cls):
        """The README and the manual page as a reader sees them, white space run together."""
        with open(os.path.join(cls.SOURCE, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(cls.SOURCE, "data", "zorvek.1.in")) as f:
            manual = subprocess.run(["groff", "-man", "-Tascii", "-rHY=0", "-rLL=2000n", "-P-cbou"], input=f.read(),
                                    capture_output=True, text=True, check=True).stdout
        return {name: " ".join(text.split()) for name, text in (("README.md", readme), ("zorvek.1", manual))}

    def test_without_zorvek_log_the_program_writes_only_the_documented_fixed_lines(self):
        desktop = Desktop(1920, 1080)
        self.addCleanup(desktop.close)
        # As a user's session has it: no logger, and the accessibility bridge the tests turn off.
        env = {k: v for k, v in desktop.env.items() if k not in ("ZORVEK_LOG", "NO_AT_BRIDGE")}
        logs = {stream: open(os.path.join(desktop.tmp, stream + ".log"), "w+") for stream in self.FIXED_LINES}
        for log in logs.values():
            self.addCleanup(log.close)
        program = subprocess.Popen([os.path.abspath(BINARY)], env=env, stdout=logs["stdout"], stderr=logs["stderr"])
        desktop.procs.append(program)

        def written(stream):
            logs[stream].seek(0)
            return logs[stream].read()
        wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+backslash" in written("stderr"), timeout=120,
                 what="the shortcuts registered")
        bar = wait_for(lambda: desktop.window_id("Zorvek"), what="the bar")
        dashboard = wait_for(lambda: desktop.window_id("Zorvek \u2014 Dashboard"), what="the dashboard")
        # The bar hidden and shown with its shortcut.
        for shown in (False, True):
            desktop.x("xdotool", "key", "ctrl+backslash")
            wait_for(lambda: (desktop.geometry(bar)["map_state"] == "IsViewable") == shown,
                     what="the bar " + ("shown" if shown else "hidden"))

        # A click into the bar, then one into the dashboard: the bar takes the keyboard and gives it up.
        def click(wid, dx, dy):
            g = desktop.geometry(wid)
            desktop.x("xdotool", "mousemove", str(g["x"] + dx), str(g["y"] + dy), "click", "1")
        click(bar, 10, 10)
        wait_for(lambda: "panel becomes key window!" in written("stdout"), what="the become-key line")
        click(dashboard, 600, 400)
        wait_for(lambda: "panel resigned from key window!" in written("stdout"), what="the resign line")

        # Quit with Ctrl+Q on the dashboard.
        desktop.x("xdotool", "windowactivate", "--sync", str(dashboard))
        desktop.x("xdotool", "key", "ctrl+q")
        self.assertEqual(program.wait(timeout=60), 0)
        documents = self.documents()
        for stream, fixed in self.FIXED_LINES.items():
            lines = written(stream).splitlines()
            self.assertEqual([line for line in lines if not any(re.fullmatch(f, line) for f in fixed)], [],
                             written(stream))
            # Every kind of line the program wrote is one its documents show.
            for pattern in fixed:
                if not any(re.fullmatch(pattern, line) for line in lines):
                    continue
                for name, text in documents.items():
                    with self.subTest(stream=stream, line=pattern, document=name):
                        self.assertTrue(re.search(pattern, text), f"{name} shows no line like {pattern}")
        self.assertEqual(written("stderr").splitlines().count("Shortcut triggered: toggle_window"), 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
