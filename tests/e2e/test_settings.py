"""The settings page against the real program: always-on-top raises the bar, launch at login
writes and removes the autostart entry."""

import os
import unittest

from app_session import AppTestCase
from desktop import wait_for


class SettingsPage(AppTestCase):
    def open_settings(self):
        self.driver.switch_to_label("dashboard")
        self.driver.run("history.pushState({}, '', '/settings'); dispatchEvent(new PopStateEvent('popstate'));"
                        "return true;")
        wait_for(lambda: self.driver.run("return !!document.querySelector('[aria-label=\"Toggle always on top\"]')"),
                 what="the settings page")

    def click(self, label):
        self.driver.run(f"document.querySelector('[aria-label=\"{label}\"]').click(); return true;")

    def test_always_on_top_switch_raises_and_lowers_the_bar(self):
        self.open_settings()

        def above():
            return "_NET_WM_STATE_ABOVE" in self.desktop.prop(self.main_id, "_NET_WM_STATE")

        wait_for(lambda: not above(), what="the bar at the normal level after start-up")
        self.click("Toggle always on top")
        wait_for(above, what="the bar above other windows")
        self.click("Toggle always on top")
        wait_for(lambda: not above(), what="the bar at the normal level")

    def test_launch_at_login_writes_and_removes_the_autostart_entry(self):
        entry = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "autostart", "zorvek.desktop")
        # The first start switches launch at login on.
        wait_for(lambda: os.path.exists(entry), what="the autostart entry of the first start")
        with open(entry) as f:
            text = f.read()
        self.assertIn("[Desktop Entry]", text)
        self.assertIn("Exec=", text)
        self.open_settings()
        self.click("Toggle autostart")
        wait_for(lambda: not os.path.exists(entry), what="the entry removed")
        self.click("Toggle autostart")
        wait_for(lambda: os.path.exists(entry), what="the entry written again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
