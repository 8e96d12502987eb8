"""Area capture through the real program: selection windows over every monitor, a rectangle
dragged with the pointer, the picture of that rectangle delivered as a PNG; Escape and a click
cancel and leave no window behind; on two monitors a selection on the second yields its pixels."""

import base64
import json
import os
import subprocess
import sys
import unittest

from app_session import AppTestCase
from fakes import WithFakeProvider, custom_provider_prefs
from desktop import PAGE_CALL, wait_for
from png_pixels import read_rgba_png

SELECTION_TITLE = "Screen Capture"


def expected_pixel(x, y):
    """The root window's pattern: every pixel tells where it is."""
    return (x & 255, y & 255, ((x >> 8) << 4) | (y >> 8), 255)


def paint_pattern(desktop, width, height):
    path = os.path.join(desktop.tmp, "pattern.ppm")
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        for y in range(height):
            row = bytearray(width * 3)
            for x in range(width):
                row[x * 3:x * 3 + 3] = bytes(expected_pixel(x, y)[:3])
            f.write(row)
    subprocess.run(["display", "-window", "root", path], env=desktop.env, capture_output=True, timeout=60)


# Records the capture events the bar's page hears, beside its own handlers.
RECORD_EVENTS = """
if (!window.__areaEvents) {
  window.__areaEvents = [];
  const deliver = window.__zorvekEvent;
  window.__zorvekEvent = (m) => {
    if (m.event === "captured-selection" || m.event === "capture-closed") window.__areaEvents.push(m);
    deliver(m);
  };
}
window.__areaEvents.length = 0;
"""


class AreaCaptureCase(AppTestCase):
    def selection_windows(self):
        """The selection windows' X ids that are mapped now."""
        tree = self.desktop.x("xwininfo", "-root", "-tree")
        ids = [int(line.split()[0], 16) for line in tree.splitlines()
               if f'"{SELECTION_TITLE}"' in line and line.strip().startswith("0x")]
        return [w for w in ids if self.desktop.geometry(w).get("map_state") == "IsViewable"]

    def start_capture(self, count=1):
        self.main_handle = self.driver.switch_to_label("main")
        self.driver.run(RECORD_EVENTS)
        self.assert_ok(self.driver.invoke("start_screen_capture"), None)
        windows = wait_for(lambda: len(self.selection_windows()) == count and self.selection_windows(),
                           what="the selection windows")
        # The pages are ready for the pointer once they have drawn their dimming.
        for i in range(count):
            self.driver.switch_to_label(f"capture-overlay-{i}")
            wait_for(lambda: self.driver.run("return !!document.querySelector('.selection-overlay')"),
                     what="the selection page")
        self.driver.switch(self.main_handle)
        return windows

    def events(self):
        # Straight to the bar's page: visiting the other windows on the way would activate them
        # while the pointer works on a selection window.
        self.driver.switch(self.main_handle)
        return self.driver.run("return window.__areaEvents")

    def drag(self, start, end):
        self.desktop.x("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1",
                       "mousemove", str((start[0] + end[0]) // 2), str((start[1] + end[1]) // 2),
                       "mousemove", str(end[0]), str(end[1]), "mouseup", "1")

    def selection_png(self):
        events = wait_for(lambda: self.events() or None, what="the capture's event")
        self.assertEqual([e["event"] for e in events], ["captured-selection"])
        width, height, rows = read_rgba_png(base64.b64decode(events[0]["payload"], validate=True))
        return width, height, rows

    def assert_pixels(self, rows, width, height, origin):
        for y in (0, height // 2, height - 1):
            for x in (0, width // 2, width - 1):
                self.assertEqual(tuple(rows[y][x * 4:x * 4 + 4]), expected_pixel(origin[0] + x, origin[1] + y),
                                 f"pixel {x},{y} of the selection")

    def assert_no_selection_window(self):
        wait_for(lambda: not self.selection_windows(), what="the selection windows to go")
        self.assertEqual(self.selection_windows(), [])


class OneMonitor(AreaCaptureCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        paint_pattern(cls.desktop, *cls.screen)

    def test_a_dragged_rectangle_comes_back_with_its_pixels(self):
        [window] = self.start_capture()
        g = self.desktop.geometry(window)
        self.assertEqual((g["x"], g["y"], g["width"], g["height"]), (0, 0) + self.screen)
        # Above the bar, which is kept above other windows itself.
        stacking = self.desktop.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING").split("#")[-1]
        order = [int(w.strip(), 16) for w in stacking.split(",") if w.strip()]
        self.assertGreater(order.index(window), order.index(self.main_id))

        self.drag((300, 200), (517, 331))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (217, 131))
        self.assert_pixels(rows, width, height, (300, 200))
        self.assert_no_selection_window()

        # Dragged up and to the left, to the screen's corner.
        self.start_capture()
        self.drag((120, 900), (0, 0))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (120, 900))
        self.assert_pixels(rows, width, height, (0, 0))
        self.assert_no_selection_window()

    def test_escape_the_close_key_and_a_click_cancel_and_a_new_capture_works_after(self):
        self.start_capture()
        self.desktop.x("xdotool", "key", "Escape")
        wait_for(lambda: self.events() == [{"event": "capture-closed", "payload": None}], what="the cancel")
        self.assert_no_selection_window()

        # The window manager's close key ends the capture the same way.
        self.start_capture()
        self.desktop.x("xdotool", "key", "alt+F4")
        wait_for(lambda: self.events() == [{"event": "capture-closed", "payload": None}], what="the cancel")
        self.assert_no_selection_window()

        self.start_capture()
        self.desktop.x("xdotool", "mousemove", "800", "600", "click", "1")
        wait_for(lambda: self.events() == [{"event": "capture-closed", "payload": None}], what="the cancel")
        self.assert_no_selection_window()

        self.start_capture()
        self.drag((100, 1300), (140, 1325))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (40, 25))
        self.assert_pixels(rows, width, height, (100, 1300))
        self.assert_no_selection_window()


    def test_a_drag_begun_the_moment_the_window_appears_is_not_lost(self):
        """As a user who sees the dimmed screen and drags at once: with the window prepared ahead,
        and with one opened on the spot (a second start replaces the first capture's windows)."""
        self.main_handle = self.driver.switch_to_label("main")
        for replaced in (False, True):
            with self.subTest(window="opened on the spot" if replaced else "prepared ahead"):
                self.driver.run(RECORD_EVENTS)
                self.assert_ok(self.driver.invoke("start_screen_capture"), None)
                first = wait_for(self.selection_windows, what="the selection window")
                if replaced:
                    self.assert_ok(self.driver.invoke("start_screen_capture"), None)
                    wait_for(lambda: (lambda now: now and now != first and now)(self.selection_windows()),
                             what="the second capture's window")
                self.drag((2000, 1220), (2263, 1377))
                # The first capture, replaced, was cancelled before.
                events = wait_for(lambda: (lambda e: e if e and e[-1]["event"] == "captured-selection" else None)(
                    self.events()), what="the capture's event")
                self.assertEqual([e["event"] for e in events], ["capture-closed"] * replaced + ["captured-selection"])
                width, height, rows = read_rgba_png(base64.b64decode(events[-1]["payload"], validate=True))
                self.assertEqual((width, height), (263, 157))
                self.assert_pixels(rows, width, height, (2000, 1220))
                self.assert_no_selection_window()

    def test_a_start_after_a_refused_selection_announces_no_cancel(self):
        # A selection the native side refuses (a stale or hostile page may send one) ends the
        # capture's active mark: the next start closes the windows left open, but there is no
        # capture to cancel, so the pages hear no "capture-closed", only the next selection.
        self.start_capture()
        self.driver.switch_to_label("capture-overlay-0")
        self.assertEqual(self.driver.invoke("capture_selected_area", {
            "coords": {"x": 1, "y": 1, "width": 0, "height": 5}, "monitorIndex": 0}),
            {"err": "Invalid selection dimensions"})
        self.start_capture()
        self.drag((100, 100), (130, 120))
        width, height, _ = self.selection_png()
        self.assertEqual((width, height), (30, 20))
        self.assert_no_selection_window()

    def test_two_starts_at_once_leave_one_capture(self):
        self.main_handle = self.driver.switch_to_label("main")
        self.driver.run(RECORD_EVENTS)
        answers = self.driver.run_async(
            PAGE_CALL + "const done = arguments[arguments.length - 1];"
            "const start = () => pageCall('start_screen_capture', {});"
            "Promise.all([start(), start()]).then(done, e => done(String(e)));")
        self.assertEqual(answers, [{"ok": None}, {"ok": None}])
        wait_for(lambda: len(self.selection_windows()) == 1, what="one selection window")
        self.driver.switch_to_label("capture-overlay-0")
        wait_for(lambda: self.driver.run("return !!document.querySelector('.selection-overlay')"), what="the page")
        self.driver.switch(self.main_handle)
        self.driver.run("window.__areaEvents.length = 0;")
        self.drag((200, 1250), (260, 1290))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (60, 40))
        self.assert_pixels(rows, width, height, (200, 1250))
        # Had either start left a window behind, it would still be there.
        self.assert_no_selection_window()


class AskAboutAnArea(WithFakeProvider, AreaCaptureCase):
    """The whole way a user goes: the screenshot shortcut in selection mode, a drag, a question."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        paint_pattern(cls.desktop, *cls.screen)

    def recorded(self):
        return self.provider.requests("POST")

    def element(self, css):
        return wait_for(lambda: next(iter(self.driver.cmd("POST", "/element", {"using": "css selector", "value": css})
                                           .values())), what=css)

    def test_the_screenshot_shortcut_selects_an_area_that_the_question_carries(self):
        prefs = {**custom_provider_prefs(self.provider.url + "/chat", [
                     {"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"},
                                                  {"type": "image_url", "image_url": {"url": "data:image/png;base64,{{IMAGE}}"}}]}]),
                 "screenshot_config": json.dumps({"mode": "manual", "autoPrompt": "", "enabled": False})}
        self.driver.switch_to_label("main")
        self.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);"
                        "window.__replaced = true; location.reload();", prefs)

        def reloaded():
            self.driver.switch_to_label("main")
            return self.driver.run("return !window.__replaced && !!document.querySelector('[aria-label=\"Zorvek toolbar\"]')")
        wait_for(reloaded, what="the bar with the new preferences")
        wait_for(lambda: "Registered shortcut: screenshot -> ctrl+shift+s" in self.driver.log_text(),
                 what="the screenshot shortcut")

        self.desktop.x("xdotool", "key", "ctrl+shift+s")
        wait_for(lambda: len(self.selection_windows()) == 1, what="the selection window")
        self.driver.switch_to_label("capture-overlay-0")
        wait_for(lambda: self.driver.run("return !!document.querySelector('.selection-overlay')"), what="the page")
        self.drag((300, 200), (420, 290))
        self.assert_no_selection_window()

        # The picture is attached to the draft, which opens the panel; the question carries it.
        self.driver.switch_to_label("main")
        self.driver.cmd("POST", f"/element/{self.element('input[aria-label=Question]')}/value",
                        {"text": "What is in this area?\ue007"})
        request = wait_for(lambda: self.recorded() and self.recorded()[-1], what="the question at the provider")
        body = json.loads(request["body"])
        self.assertEqual(body["messages"][0]["content"][0]["text"], "What is in this area?")
        url = body["messages"][0]["content"][1]["image_url"]["url"]
        self.assertTrue(url.startswith("data:image/png;base64,"))
        width, height, rows = read_rgba_png(base64.b64decode(url.split(",", 1)[1], validate=True))
        self.assertEqual((width, height), (120, 90))
        self.assert_pixels(rows, width, height, (300, 200))


class ScaledMonitor(AreaCaptureCase):
    """Windows at scale 2: the page works in CSS pixels, the picture is in physical pixels."""

    @classmethod
    def prepare(cls, desktop):
        desktop.env["GDK_SCALE"] = "2"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        paint_pattern(cls.desktop, *cls.screen)
        # At scale 2 the dashboard covers most of the screen: hidden the program's own way, so
        # nothing of the program shows it again behind the test's back.
        cls.driver.switch_to_label("main")
        assert cls.driver.invoke("toggle_dashboard") == {"ok": None}
        wait_for(lambda: cls.desktop.geometry(cls.dashboard_id)["map_state"] != "IsViewable", what="the dashboard hidden")

    def test_the_selection_comes_back_in_physical_pixels(self):
        [window] = self.start_capture()
        g = self.desktop.geometry(window)
        self.assertEqual((g["x"], g["y"], g["width"], g["height"]), (0, 0) + self.screen)
        self.driver.switch_to_label("capture-overlay-0")
        self.assertEqual(self.driver.run("return [window.devicePixelRatio, innerWidth, innerHeight]"), [2, 1280, 720])
        self.driver.switch(self.main_handle)

        self.drag((600, 400), (1000, 700))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (400, 300))
        self.assert_pixels(rows, width, height, (600, 400))
        self.assert_no_selection_window()


class TwoMonitors(AreaCaptureCase):
    monitors = [(1280, 720), (1920, 1080)]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        paint_pattern(cls.desktop, 1280 + 1920, 1080)

    def test_a_selection_on_the_second_monitor_yields_its_pixels(self):
        windows = self.start_capture(count=2)
        placed = sorted((g["x"], g["y"], g["width"], g["height"]) for g in map(self.desktop.geometry, windows))
        self.assertEqual(placed, [(0, 0, 1280, 720), (1280, 0, 1920, 1080)])

        self.drag((1280 + 500, 600), (1280 + 700, 850))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (200, 250))
        # Monitor-relative coordinates on the native side, screen pixels of the second monitor here.
        self.assert_pixels(rows, width, height, (1280 + 500, 600))
        self.assert_no_selection_window()

        # A drag that starts on the second monitor and ends over the first stops at the second's
        # left edge.
        self.start_capture(count=2)
        self.drag((1280 + 300, 400), (900, 500))
        width, height, rows = self.selection_png()
        self.assertEqual((width, height), (300, 100))
        self.assert_pixels(rows, width, height, (1280, 400))
        self.assert_no_selection_window()


if __name__ == "__main__":
    unittest.main(verbosity=2)
