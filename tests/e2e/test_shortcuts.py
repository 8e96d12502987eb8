"""Global shortcuts against the real program: keys sent through XTEST while another application
has the focus toggle the bar, follow a binding changed on the shortcuts page, move the bar while
held, and a combination another client holds is reported while the rest work; a stored binding
the native side refuses leaves the others working after a restart."""

import os
import subprocess
import sys
import time
import unittest

from app_session import BINARY, AppTestCase
from desktop import Desktop, WebDriver, wait_for
from shortcut_session import ShortcutTestCase

HERE = os.path.dirname(os.path.abspath(__file__))
STEP = 12  # physical pixels per step of a held move


class GlobalShortcuts(ShortcutTestCase):
    @classmethod
    def prepare(cls, desktop):
        # Another client owns Ctrl+Shift+M (the system-audio default) before the program starts.
        cls.grabber = desktop.start([sys.executable, os.path.join(HERE, "key_grabber.py"), "m", "ctrl", "shift"],
                                    stdout=subprocess.PIPE, text=True)
        assert cls.grabber.stdout.readline().strip() == "ready"
        super().prepare(desktop)

    def setUp(self):
        self.focus_other()

    def key(self, *keys):
        self.desktop.x("xdotool", "key", *keys)

    def bindings(self, **changes):
        bindings = {
            "toggle_window": {"action": "toggle_window", "key": "ctrl+backslash", "enabled": True},
            "toggle_dashboard": {"action": "toggle_dashboard", "key": "ctrl+shift+d", "enabled": True},
            "move_window": {"action": "move_window", "key": "ctrl", "enabled": False},
        }
        for action, change in changes.items():
            bindings[action] = {"action": action, **change}
        return {"config": {"bindings": bindings}}

    def bar(self):
        """Where the bar is: its centre and its top. A change of layout, which the page may make
        at any moment (the toggle that shows the bar opens its panel), keeps both."""
        g = self.desktop.geometry(self.main_id)
        return g["x"] + g["width"] // 2, g["y"]

    def place_bar(self, x, y):
        """Puts the bar's centre and top at (x, y), well inside the screen, before a held move."""
        self.wait_mapped(True)
        at = self.bar()
        for direction, delta in (("right", x - at[0]), ("down", y - at[1])):
            self.assertEqual(self.invoke_from("main", "move_window", {"direction": direction, "step": delta}),
                             {"ok": None})
        wait_for(lambda: self.bar() == (x, y), what=f"the bar at {x},{y}")

    def settled_bar(self):
        """Where the bar is once its geometry has not changed for several window-system round trips."""
        last = [None, 0]

        def still():
            now = self.desktop.geometry(self.main_id)
            last[1] = last[1] + 1 if now == last[0] else 0
            last[0] = now
            return now if last[1] >= 5 else None
        g = wait_for(still, interval=0.05, what="the bar to stop")
        return g["x"] + g["width"] // 2, g["y"]

    # ------------------------------------------------------------------------------------------

    def sync(self):
        """Returns once every key sent before has been handled: the dashboard is toggled twice
        (back as it was), and keys are handled in order."""
        count = self.driver.log_text().count("Shortcut triggered: toggle_dashboard")
        self.key("ctrl+shift+d")
        self.key("ctrl+shift+d")
        wait_for(lambda: self.driver.log_text().count("Shortcut triggered: toggle_dashboard") == count + 2,
                 what="the keys sent so far handled")

    def toggles(self):
        return self.driver.log_text().count("Shortcut triggered: toggle_window")

    def test_toggle_hides_and_shows_the_bar_while_another_application_has_focus(self):
        self.wait_mapped(True)
        before = self.toggles()
        self.key("ctrl+backslash")
        self.wait_mapped(False)
        self.focus_other()
        self.key("ctrl+backslash")
        self.wait_mapped(True)
        # Pressed and released in two steps, as a user holds it (key repeats: shortcut_x11_tests).
        self.desktop.x("xdotool", "keydown", "ctrl+backslash")
        self.wait_mapped(False)
        self.desktop.x("xdotool", "keyup", "backslash", "keyup", "ctrl")
        self.sync()
        self.assertFalse(self.mapped())
        self.assertEqual(self.toggles() - before, 3)
        self.key("ctrl+backslash")
        self.wait_mapped(True)

    def test_each_action_reaches_the_pages_with_its_event(self):
        self.assertEqual(self.invoke_from("dashboard", "update_shortcuts", self.bindings(
            focus_input={"key": "ctrl+shift+i", "enabled": True},
            screenshot={"key": "ctrl+shift+s", "enabled": True},
            audio_recording={"key": "ctrl+shift+a", "enabled": True},
            lookup_word={"key": "alt+shift+l", "enabled": True})), {"ok": None})
        try:
            for label in ("main", "dashboard"):
                self.driver.switch_to_label(label)
                self.driver.run("window.__seen = []; const deliver = window.__zorvekEvent;"
                                "window.__zorvekEvent = (m) => { window.__seen.push([m.event, m.payload]); deliver(m); };"
                                "return true;")
            # The focus shortcut also brings a hidden bar back.
            self.focus_other()
            self.key("ctrl+backslash")
            self.wait_mapped(False)
            self.key("ctrl+shift+i")
            self.wait_mapped(True)
            self.key("ctrl+shift+s", "ctrl+shift+a", "alt+shift+l")
            expected = [["focus-text-input", {}], ["trigger-screenshot", {}], ["start-audio-recording", {}],
                        ["custom-shortcut-triggered", {"action": "lookup_word"}]]
            for label in ("main", "dashboard"):
                self.driver.switch_to_label(label)
                seen = wait_for(lambda: (lambda s: s if len(s) >= 4 else None)(self.driver.run("return window.__seen")),
                                what=f"the events in {label}")
                self.assertEqual(seen, expected)
        finally:
            self.assertEqual(self.invoke_from("dashboard", "update_shortcuts", self.bindings()), {"ok": None})

    def test_the_bar_shown_again_is_where_it_was_on_every_desktop_and_above_as_before(self):
        all_desktops = "_NET_WM_DESKTOP(CARDINAL) = 4294967295"

        def centre_and_top():
            g = self.desktop.geometry(self.main_id)
            return g["x"] + g["width"] // 2, g["y"]

        for above in (True, False):
            with self.subTest(always_on_top=above):
                self.assertEqual(self.invoke_from("main", "set_always_on_top", {"enabled": above}), {"ok": None})
                self.place_bar(660, 54)
                for _ in range(2):
                    self.settled_bar()
                    before = centre_and_top()
                    self.key("ctrl+backslash")
                    self.wait_mapped(False)
                    self.key("ctrl+backslash")
                    self.wait_mapped(True)
                    # Shown again it opens its panel (the toggle focuses the question field), which
                    # widens it about its centre.
                    self.settled_bar()
                    self.assertEqual(centre_and_top(), before)
                    self.assertIn(all_desktops, self.desktop.prop(self.main_id, "_NET_WM_DESKTOP"))
                    self.assertEqual("_NET_WM_STATE_ABOVE" in self.desktop.prop(self.main_id, "_NET_WM_STATE"), above)
                # Still there on another desktop.
                self.desktop.x("xdotool", "set_desktop", "1")
                try:
                    wait_for(lambda: "= 1" in self.desktop.x("xprop", "-root", "_NET_CURRENT_DESKTOP"),
                             what="the second desktop")
                    self.assertTrue(self.mapped())
                finally:
                    self.desktop.x("xdotool", "set_desktop", "0")
                    wait_for(lambda: "= 0" in self.desktop.x("xprop", "-root", "_NET_CURRENT_DESKTOP"),
                             what="the first desktop")
        self.assertEqual(self.invoke_from("main", "set_always_on_top", {"enabled": False}), {"ok": None})

    def test_the_dashboard_shown_again_is_where_it_was(self):
        def shown():
            return self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable"

        def place():
            g = self.desktop.geometry(self.dashboard_id)
            return g["x"], g["y"]

        if not shown():
            self.key("ctrl+shift+d")
            wait_for(shown, what="the dashboard shown")
        self.desktop.x("xdotool", "windowmove", "--sync", str(self.dashboard_id), "310", "220")
        before = wait_for(lambda: (lambda p: p if p != (0, 0) else None)(place()), what="the dashboard placed")
        closes = [
            ("Alt+F4", lambda: (self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id)),
                                self.key("alt+F4"))),
            ("the toggle shortcut", lambda: self.key("ctrl+shift+d")),
        ]
        for what, close in closes:
            with self.subTest(hidden_by=what):
                close()
                wait_for(lambda: not shown(), what="the dashboard hidden")
                self.key("ctrl+shift+d")
                wait_for(shown, what="the dashboard shown again")
                wait_for(lambda: place() == before, what=f"the dashboard back at {before}")

    def test_the_toggle_works_with_caps_lock_or_num_lock_on(self):
        def state():
            return int(self.desktop.x(sys.executable, os.path.join(HERE, "key_grabber.py"), "--modifiers"))

        for lock, mask in (("Caps_Lock", 1 << 1), ("Num_Lock", 1 << 4)):
            with self.subTest(lock=lock):
                self.key(lock)
                try:
                    wait_for(lambda: state() & mask, what=lock + " on")
                    self.wait_mapped(True)
                    self.key("ctrl+backslash")
                    self.wait_mapped(False)
                    self.key("ctrl+backslash")
                    self.wait_mapped(True)
                finally:
                    self.key(lock)

    def test_a_binding_changed_on_the_page_works_at_once_and_the_old_one_stops(self):
        self.driver.switch_to_label("dashboard")
        self.driver.run("history.pushState({}, '', '/shortcuts'); dispatchEvent(new PopStateEvent('popstate'));"
                        "return true;")
        wait_for(lambda: self.driver.run("return !!document.querySelector('[data-action=\"toggle_window\"]')"),
                 what="the shortcuts page")
        self.driver.run("document.querySelector('[data-action=\"toggle_window\"] button[title=\"Change this shortcut\"]')"
                        ".click(); return true;")
        wait_for(lambda: self.driver.run("return !!document.querySelector('[data-testid=\"shortcut-recorder\"]')"),
                 what="the recorder")
        # Real keys into the dashboard, as a user records them.
        self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id))
        self.key("ctrl+alt+b")
        wait_for(lambda: "Ctrl + Alt + B" in self.driver.run(
            "return document.querySelector('[data-testid=\"shortcut-recorder\"]').textContent"), what="the keys read")
        self.driver.run("document.querySelector('button[title=\"Save shortcut\"]').click(); return true;")
        wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+alt+b" in self.driver.log_text(),
                 what="the new binding registered")
        try:
            self.focus_other()
            self.wait_mapped(True)
            before = self.toggles()
            self.key("ctrl+backslash")  # the old binding: nothing happens
            self.key("ctrl+alt+b")
            self.wait_mapped(False)
            self.key("ctrl+backslash")
            self.key("ctrl+alt+b")
            self.wait_mapped(True)
            # Had the old binding toggled, the bar would be hidden after this pair.
            self.key("ctrl+alt+b")
            self.key("ctrl+backslash")
            self.key("ctrl+alt+b")
            self.sync()
            self.assertEqual(self.toggles() - before, 4)  # the new binding's presses only
            self.assertTrue(self.mapped())
        finally:
            self.driver.switch_to_label("dashboard")
            self.driver.run("localStorage.removeItem('shortcuts'); return true;")
            self.assertEqual(self.driver.invoke("update_shortcuts", self.bindings()), {"ok": None})

    def toggle_twice(self):
        self.focus_other()
        self.key("ctrl+backslash")
        self.wait_mapped(False)
        self.key("ctrl+backslash")
        self.wait_mapped(True)

    def test_the_bar_comes_back_where_it_was_and_moves_on_from_there(self):
        self.place_bar(1100, 400)
        for _ in range(3):
            self.toggle_twice()
            self.assertEqual(self.settled_bar(), (1100, 400))
        # A layout change while the bar is hidden (an answer arriving) keeps its centre and top too.
        self.key("ctrl+backslash")
        self.wait_mapped(False)
        before = self.desktop.geometry(self.main_id)
        layout = "details" if (before["width"], before["height"]) != (600, 510) else "reply"
        self.assertEqual(self.invoke_from("main", "resize_overlay", {"layout": layout}), {"ok": None})
        self.key("ctrl+backslash")
        self.wait_mapped(True)
        try:
            self.assertEqual(self.settled_bar(), (1100, 400))
            # A move starts from where the bar is.
            self.assertEqual(self.invoke_from("main", "move_window", {"direction": "left", "step": 30}), {"ok": None})
            wait_for(lambda: self.bar() == (1070, 400), what="the bar moved from where it is")
        finally:
            page_layout = self.driver.run("return document.querySelector('[data-layout]').getAttribute('data-layout')")
            self.assertEqual(self.invoke_from("main", "resize_overlay", {"layout": page_layout}), {"ok": None})

    def held_move(self, release_order):
        self.assertEqual(self.invoke_from("dashboard", "update_shortcuts",
                                          self.bindings(move_window={"key": "ctrl", "enabled": True})), {"ok": None})
        self.place_bar(1000, 900)
        self.focus_other()
        start = self.settled_bar()
        self.desktop.x("xdotool", "keydown", "ctrl", "keydown", "Up")
        wait_for(lambda: start[1] - self.bar()[1] >= 8 * STEP, what="the bar moving up while held")
        self.desktop.x("xdotool", *[a for k in release_order for a in ("keyup", k)])
        at_release = self.bar()
        end = self.settled_bar()
        self.assertEqual(end[0], start[0])
        self.assertEqual((start[1] - end[1]) % STEP, 0)
        # At most one step after the release was seen (plus one the window system had in flight).
        self.assertLessEqual(at_release[1] - end[1], 2 * STEP)

    def test_a_held_move_stops_when_the_arrow_is_released(self):
        self.held_move(["Up", "ctrl"])

    def test_a_held_move_stops_when_the_modifier_is_released_first(self):
        self.held_move(["ctrl", "Up"])

    def test_held_moves_in_two_directions_go_diagonally_without_losing_steps(self):
        self.assertEqual(self.invoke_from("dashboard", "update_shortcuts",
                                          self.bindings(move_window={"key": "ctrl", "enabled": True})), {"ok": None})
        self.place_bar(600, 300)
        self.focus_other()
        start = self.settled_bar()
        self.desktop.x("xdotool", "keydown", "ctrl", "keydown", "Down", "keydown", "Right")
        wait_for(lambda: self.bar()[1] - start[1] >= 6 * STEP, what="the bar moving down while held")
        self.desktop.x("xdotool", "keyup", "Down", "keyup", "Right", "keyup", "ctrl")
        end = self.settled_bar()
        dx, dy = end[0] - start[0], end[1] - start[1]
        self.assertEqual((dx % STEP, dy % STEP), (0, 0))
        self.assertGreaterEqual(dx, 6 * STEP)
        self.assertLessEqual(abs(dx - dy), 2 * STEP)

    def test_a_combination_another_client_holds_is_reported_and_the_rest_work(self):
        log = self.driver.log_text()
        self.assertIn("Failed to register system_audio shortcut: "
                      "the combination is already taken by another application", log)
        self.assertIn("Some shortcuts could not be registered:", log)  # the bar's console warning
        self.assertEqual(
            self.invoke_from("dashboard", "update_shortcuts", self.bindings(system_audio={"key": "ctrl+shift+m",
                                                                                          "enabled": True})),
            {"err": "Some shortcuts could not be registered: system_audio (ctrl+shift+m) - "
                    "the combination is already taken by another application"})
        registered = self.invoke_from("dashboard", "get_registered_shortcuts")["ok"]
        self.assertEqual(registered, {"toggle_dashboard": "ctrl+shift+d", "toggle_window": "ctrl+backslash"})
        self.focus_other()
        self.wait_mapped(True)
        self.key("ctrl+backslash")
        self.wait_mapped(False)
        self.key("ctrl+backslash")
        self.wait_mapped(True)


class ToggledAtOnce(AppTestCase):
    """The bar hidden and shown again by two presses at once, the first thing after start: the
    window manager may still be forgetting the withdrawn bar as it comes back."""

    def test_the_bar_stays_on_every_desktop(self):
        wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+backslash" in self.driver.log_text(),
                 what="the bar's stored shortcuts registered")
        self.assertIn("= 4294967295", self.desktop.prop(self.main_id, "_NET_WM_DESKTOP"))
        self.desktop.x("xdotool", "key", "ctrl+backslash", "ctrl+backslash")
        wait_for(lambda: self.driver.log_text().count("Shortcut triggered: toggle_window") == 2, what="both presses")
        wait_for(lambda: self.desktop.geometry(self.main_id)["map_state"] == "IsViewable", what="the bar shown")
        wait_for(lambda: "= 4294967295" in self.desktop.prop(self.main_id, "_NET_WM_DESKTOP"), timeout=10,
                 what="the bar on every desktop")


class AStoredBindingTheNativeSideRefuses(unittest.TestCase):
    """An earlier version let the move action be stored as Shift alone; the bar sends the stored
    configuration at every start."""

    def test_the_other_shortcuts_work_after_a_restart(self):
        desktop = Desktop(1920, 1080)
        try:
            driver = WebDriver(desktop, os.path.abspath(BINARY))
            driver.switch_to_label("dashboard")
            driver.run("localStorage.setItem('shortcuts', JSON.stringify({bindings: {move_window:"
                       " {action: 'move_window', key: 'shift', enabled: true}}, customActions: []})); return true;")
            driver.quit()
            wait_for(lambda: desktop.window_id("Zorvek") is None, what="the first run to end")

            log = open(os.path.join(desktop.tmp, "restart.log"), "w+")
            desktop.start([os.path.abspath(BINARY)], stdout=log, stderr=log)

            def text():
                log.flush()
                with open(log.name, errors="replace") as f:
                    return f.read()
            bar = wait_for(lambda: desktop.window_id("Zorvek"), what="the bar")
            wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+backslash" in text(),
                     what="the other shortcuts registered")
            self.assertIn("Invalid shortcut 'shift+up' for move_window: a shortcut needs Ctrl, Alt or Cmd", text())
            self.assertNotIn("Registered shortcut: move_window_up", text())

            # Both pages have started (the bar is not shown again by its own start after the key).
            wait_for(lambda: all(f"command set_always_on_top from {label}" in text() for label in ("main", "dashboard")),
                     what="the pages started")

            def shown():
                return desktop.geometry(bar)["map_state"] == "IsViewable"
            wait_for(shown, what="the bar shown")
            desktop.x("xdotool", "key", "ctrl+backslash")
            wait_for(lambda: not shown(), what="the bar hidden by its shortcut")
            desktop.x("xdotool", "key", "ctrl+backslash")
            wait_for(shown, what="the bar shown again")
        finally:
            desktop.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
