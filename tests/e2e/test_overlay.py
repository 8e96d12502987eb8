"""The bar as a panel: its layouts, moves, always-on-top and taskbar hints; the dashboard
commands; quitting."""

import os
import stat
import unittest

from app_session import BINARY, AppTestCase
from desktop import PAGE_CALL, Desktop, WebDriver, wait_for

SIZES = {"toolbar": (168, 56), "composer": (600, 182), "reply": (600, 365), "details": (600, 510)}


class Overlay(AppTestCase):
    def geometry_when(self, wid, check, what):
        return wait_for(lambda: (lambda g: g if check(g) else None)(self.desktop.geometry(wid)), what=what)

    def bar(self):
        return self.desktop.geometry(self.main_id)

    def resize(self, layout):
        self.assert_ok(self.invoke_from("main", "resize_overlay", {"layout": layout}), None)
        w, h = SIZES[layout]
        return self.geometry_when(self.main_id, lambda g: (g["width"], g["height"]) == (w, h), f"layout {layout}")

    def move_to(self, x, y):
        g = self.bar()
        for direction, delta in (("right", x - g["x"]), ("down", y - g["y"])):
            self.assert_ok(self.invoke_from("main", "move_window", {"direction": direction, "step": delta}), None)
        return self.geometry_when(self.main_id, lambda g: (g["x"], g["y"]) == (x, y), f"the bar at {x},{y}")

    def test_layouts_keep_the_centre_and_the_top(self):
        self.resize("toolbar")
        self.move_to(1196, 54)
        centre = 1196 + 168 // 2
        for layout in ("composer", "reply", "details", "toolbar", "details"):
            with self.subTest(layout=layout):
                g = self.resize(layout)
                self.assertEqual(g["x"] + g["width"] // 2, centre)
                self.assertEqual(g["y"], 54)

    def test_the_same_layout_again_changes_nothing(self):
        self.move_to(700, 300)
        self.resize("reply")
        before = self.bar()
        self.assert_ok(self.invoke_from("main", "resize_overlay", {"layout": "reply"}), None)
        self.assertEqual(self.bar(), before)

    def test_growing_near_the_screen_edge_stays_inside_the_work_area(self):
        self.resize("toolbar")
        self.move_to(2560 - 168, 1440 - 56)
        g = self.resize("details")
        self.assertEqual((g["x"], g["y"]), (2560 - 600, 1440 - 510))

    def test_a_quick_sequence_of_resizes_ends_at_the_last_layout(self):
        self.resize("toolbar")
        self.move_to(1196, 100)
        self.driver.switch_to_label("main")
        self.driver.run_async(
            PAGE_CALL + "const done = arguments[arguments.length - 1];"
            "const layouts = ['composer', 'details', 'toolbar', 'reply', 'composer', 'toolbar', 'reply'];"
            "Promise.all(layouts.map(l => pageCall('resize_overlay', {layout: l}))).then(done);")
        g = self.geometry_when(self.main_id, lambda g: (g["width"], g["height"]) == SIZES["reply"], "the last layout")
        self.assertEqual((g["x"] + g["width"] // 2, g["y"]), (1196 + 84, 100))
        # It stays there: nothing still in flight moves it afterwards.
        self.assertEqual(self.bar(), self.geometry_when(self.main_id, lambda _: True, "a settled bar"))

    def test_move_window_steps_in_each_direction_and_refuses_others(self):
        self.resize("toolbar")
        start = self.move_to(1000, 500)
        expected = {"up": (0, -20), "down": (0, 20), "left": (-20, 0), "right": (20, 0)}
        x, y = start["x"], start["y"]
        for direction, (dx, dy) in expected.items():
            with self.subTest(direction=direction):
                self.assert_ok(self.invoke_from("main", "move_window", {"direction": direction, "step": 20}), None)
                x, y = x + dx, y + dy
                self.geometry_when(self.main_id, lambda g: (g["x"], g["y"]) == (x, y), f"a move {direction}")
        for word in ("sideways", "Up"):
            self.assertEqual(self.invoke_from("main", "move_window", {"direction": word, "step": 20}),
                             {"err": f"Invalid direction: {word}"})
        self.assertEqual((self.bar()["x"], self.bar()["y"]), (x, y))

    def test_always_on_top_adds_and_removes_the_above_state(self):
        for enabled in (False, True, False):
            with self.subTest(enabled=enabled):
                self.assert_ok(self.invoke_from("dashboard", "set_always_on_top", {"enabled": enabled}), None)
                wait_for(lambda: ("_NET_WM_STATE_ABOVE" in self.desktop.prop(self.main_id, "_NET_WM_STATE")) == enabled,
                         what=f"always on top {enabled}")

    def test_app_icon_visibility_flips_the_dashboard_taskbar_hint(self):
        for visible in (False, True):
            with self.subTest(visible=visible):
                self.assert_ok(self.invoke_from("main", "set_app_icon_visibility", {"visible": visible}), None)
                wait_for(lambda: ("_NET_WM_STATE_SKIP_TASKBAR" in
                                  self.desktop.prop(self.dashboard_id, "_NET_WM_STATE")) == (not visible),
                         what=f"dashboard skip-taskbar {not visible}")
                # The bar is a panel: never in the taskbar.
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.desktop.prop(self.main_id, "_NET_WM_STATE"))

    def test_the_panel_reports_gaining_and_losing_the_keyboard(self):
        became = '[info]: "Zorvek" panel becomes key window!'
        resigned = "[info]: panel resigned from key window!"

        def click(wid, dx, dy):
            g = self.desktop.geometry(wid)
            self.desktop.x("xdotool", "mousemove", str(g["x"] + dx), str(g["y"] + dy), "click", "1")

        # The bar above the dashboard's area, so each click lands on the window it aims at.
        self.resize("toolbar")
        self.move_to(1196, 54)
        self.assert_ok(self.invoke_from("main", "open_dashboard"), None)
        click(self.dashboard_id, 600, 400)
        wait_for(lambda: hex(self.dashboard_id) in self.desktop.x("xprop", "-root", "_NET_ACTIVE_WINDOW"),
                 what="the dashboard active")
        before = self.driver.log_text()
        click(self.main_id, 10, 10)
        wait_for(lambda: self.driver.log_text().count(became) > before.count(became), what="the become-key line")
        click(self.dashboard_id, 600, 400)
        wait_for(lambda: self.driver.log_text().count(resigned) > before.count(resigned), what="the resign line")

    def test_toggle_and_open_dashboard(self):
        def mapped():
            return self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable"

        self.driver.switch_to_label("dashboard")
        self.driver.run("window.__kept = 'state'; return true;")
        self.assert_ok(self.invoke_from("main", "toggle_dashboard"), None)
        wait_for(lambda: not mapped(), what="the dashboard hidden")
        self.assert_ok(self.invoke_from("main", "toggle_dashboard"), None)
        wait_for(mapped, what="the dashboard shown")

        self.desktop.x("wmctrl", "-i", "-c", hex(self.dashboard_id))
        wait_for(lambda: not mapped(), what="the dashboard closed")
        self.assert_ok(self.invoke_from("main", "open_dashboard"), None)
        wait_for(mapped, what="the dashboard open again")
        self.driver.switch_to_label("dashboard")
        self.assertEqual(self.driver.run("return window.__kept"), "state")
        # Opening it while shown never hides it.
        self.assert_ok(self.invoke_from("main", "open_dashboard"), None)
        self.assertTrue(mapped())


    def test_the_bar_refuses_every_close_and_keeps_answering(self):
        refused = "close of the bar refused"

        def mapped():
            return self.desktop.geometry(self.main_id)["map_state"] == "IsViewable"

        # The bar in the open, above no other window, so the click lands on it.
        self.resize("toolbar")
        self.move_to(1196, 54)

        def click_bar():
            g = self.desktop.geometry(self.main_id)
            self.desktop.x("xdotool", "mousemove", str(g["x"] + 10), str(g["y"] + 10), "click", "1")
            wait_for(lambda: hex(self.main_id) in self.desktop.x("xprop", "-root", "_NET_ACTIVE_WINDOW"),
                     what="the bar active")

        closes = [
            ("Ctrl+W on the active bar", lambda: (click_bar(), self.desktop.x("xdotool", "key", "ctrl+w"))),
            ("Alt+F4 on the active bar", lambda: (click_bar(), self.desktop.x("xdotool", "key", "alt+F4"))),
            ("the window manager's close", lambda: self.desktop.x("wmctrl", "-i", "-c", hex(self.main_id))),
        ]
        for what, close in closes:
            with self.subTest(what):
                before = self.driver.log_text().count(refused)
                close()
                wait_for(lambda: self.driver.log_text().count(refused) > before, what=f"{what} refused")
                self.assertTrue(mapped())
                self.assertEqual(self.desktop.window_id("Zorvek"), self.main_id)
                self.assert_ok(self.invoke_from("main", "set_always_on_top", {"enabled": True}), None)

    def test_toggle_dashboard_brings_back_a_minimized_dashboard(self):
        def state():
            return self.desktop.prop(self.dashboard_id, "_NET_WM_STATE")

        self.assert_ok(self.invoke_from("main", "open_dashboard"), None)
        wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable", what="the dashboard shown")
        self.desktop.x("xdotool", "windowminimize", str(self.dashboard_id))
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in state(), what="the dashboard minimized")
        self.assert_ok(self.invoke_from("main", "toggle_dashboard"), None)
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in state()
                 and self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable",
                 what="the dashboard back in view")

    def set_app_icon(self, visible):
        """As the settings page does it: the choice stored, then sent to the native side."""
        self.driver.switch_to_label("dashboard")
        self.driver.run("const stored = JSON.parse(localStorage.getItem('customizable') || '{}');"
                        "stored.appIcon = {isVisible: arguments[0]};"
                        "localStorage.setItem('customizable', JSON.stringify(stored));", visible)
        self.assert_ok(self.driver.invoke("set_app_icon_visibility", {"visible": visible}), None)

    def test_a_hidden_app_icon_stays_hidden_for_windows_created_later(self):
        self.set_app_icon(False)
        page_calls = "command set_app_icon_visibility from automation-"
        before = self.driver.log_text().count(page_calls)
        opened = None
        try:
            opened = self.driver.cmd("POST", "/window/new", {"type": "window"})
            later = wait_for(lambda: self.desktop.window_id("Automation"), interval=0.01, what="the later window")

            # The window is created out of the taskbar, before its page applies the stored choice:
            # the state is read first, then whether the page had called yet.
            def first_state():
                state = self.desktop.prop(later, "_NET_WM_STATE")
                return state, self.driver.log_text().count(page_calls) > before
            state, page_called = first_state()
            if page_called:
                self.skipTest("the new page applied the stored choice before the window's first state was read")
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
            # The page's own start-up call keeps it there.
            wait_for(lambda: self.driver.log_text().count(page_calls) > before, what="the later page's start-up call")
            wait_for(lambda: self.driver.log_text().count("command set_always_on_top from automation-") > 0,
                     what="the later page's start-up calls done")
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.desktop.prop(later, "_NET_WM_STATE"))
        finally:
            # Closed again, so it covers nothing the other tests click.
            if opened:
                self.driver.switch(opened["handle"])
                self.driver.cmd("DELETE", "/window")
                wait_for(lambda: self.desktop.window_id("Automation") is None, what="the later window closed")
            self.set_app_icon(True)


class ExitApp(unittest.TestCase):
    def test_exit_app_ends_the_program_with_status_zero(self):
        desktop = Desktop(1920, 1080)
        try:
            status_file = os.path.join(desktop.tmp, "status")
            wrapper = os.path.join(desktop.tmp, "zorvek-wrapper")
            with open(wrapper, "w") as f:
                f.write(f'#!/bin/sh\n"{os.path.abspath(BINARY)}" "$@"\necho $? > "{status_file}"\n')
            os.chmod(wrapper, stat.S_IRWXU)
            driver = WebDriver(desktop, wrapper)
            driver.switch_to_label("main")
            # The call is made after this script has returned, so the driver is not left waiting on
            # a page that is gone. On a busy machine the program may still end before the script's
            # answer reaches the driver, which then answers with an error: only the status counts.
            try:
                driver.run(PAGE_CALL + "setTimeout(() => pageCall('exit_app', {}), 50); return true;")
            except AssertionError as e:
                lost_answer = e
            else:
                lost_answer = None

            def status_written():
                if not os.path.exists(status_file):
                    return None
                with open(status_file) as f:
                    return f.read().strip()
            status = wait_for(status_written, what="the program to end" + (
                f" (the driver answered the call with: {lost_answer})" if lost_answer else ""))
            self.assertEqual(status, "0")
        finally:
            desktop.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
