"""Starts the real program on a private desktop under WebDriver, for one test class."""

import os
import sys
import time
import unittest

from desktop import Desktop, WebDriver, report, wait_for

BINARY = os.environ.get("ZORVEK_BINARY", os.path.join(os.path.dirname(__file__), "../../build/src/zorvek"))


class AppTestCase(unittest.TestCase):
    """One desktop and one program for the whole class; windows found by their titles."""

    screen = (2560, 1440)
    monitors = None  # e.g. [(1280, 720), (1920, 1080)]: several monitors, on Xorg's dummy driver

    @classmethod
    def prepare(cls, desktop):
        """Sets up what the program needs on the desktop before it starts."""

    # A WebDriver session that the driver loses before its first command, the program still
    # running, is a start that failed outside the program: the program is started once more.
    START_ATTEMPTS = 2

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(*cls.screen, monitors=cls.monitors)
        try:
            cls.prepare(cls.desktop)
            for attempt in range(1, cls.START_ATTEMPTS + 1):
                cls._start_program()
                lost = cls.driver.lost()
                if lost is None:
                    break
                sys.stderr.write(f"the WebDriver session was lost before the first test (attempt {attempt} of "
                                 f"{cls.START_ATTEMPTS}): {lost}\n{report()}\n")
                cls.driver.stop()
                wait_for(lambda: cls.desktop.window_id("Zorvek") is None, what="the program to end")
                if attempt == cls.START_ATTEMPTS:
                    raise AssertionError(f"the WebDriver session was lost before the first test: {lost}")
        except BaseException:
            cls.desktop.close()
            raise

    @classmethod
    def _start_program(cls):
        cls.driver = WebDriver(cls.desktop, os.path.abspath(BINARY))
        cls.main_id = wait_for(lambda: cls.desktop.window_id("Zorvek"), what="the bar's X window")
        cls.dashboard_id = wait_for(lambda: cls.desktop.window_id("Zorvek \u2014 Dashboard"),
                                    what="the dashboard's X window")
        # Both pages apply the stored preferences when they start (a page may apply them more
        # than once while its context loads); tests begin once both have and no more arrive.
        wait_for(lambda: all(f"command set_always_on_top from {label}" in cls.driver.log_text()
                             for label in ("main", "dashboard")), what="the pages' start-up calls")
        wait_for(cls._start_up_calls_settled, what="the pages' start-up calls to settle")

    @classmethod
    def _start_up_calls_settled(cls):
        count = cls.driver.log_text().count("command set_always_on_top from")
        time.sleep(0.3)
        return cls.driver.log_text().count("command set_always_on_top from") == count

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.desktop.close()

    def invoke_from(self, label, cmd, args=None):
        self.driver.switch_to_label(label)
        return self.driver.invoke(cmd, args)

    def open_other_window(self):
        """Has the driver open a window of its own (neither "main" nor "dashboard"); its label."""
        self.driver.cmd("POST", "/window/new", {"type": "window"})
        return wait_for(lambda: next((label for h in self.driver.handles() for label in [self._label_of(h)]
                                      if label and label.startswith("automation")), None),
                        what="the driver's window")

    def _label_of(self, handle):
        self.driver.switch(handle)
        try:
            return self.driver.run("return window.__ZORVEK_WINDOW__ && window.__ZORVEK_WINDOW__.label")
        except AssertionError:
            return None

    def assert_ok(self, answer, expected):
        self.assertEqual(answer, {"ok": expected})
