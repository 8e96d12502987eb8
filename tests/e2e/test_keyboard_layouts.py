"""Shortcuts on other keyboard layouts, against the real program: on a German, a French and a US
layout a combination is recorded on the shortcuts page from real key presses, and the same keys
pressed while another application has the focus run it; the key where a US keyboard has the same
letter does not."""

import unittest

from desktop import wait_for
from key_places import set_layout, tap
from shortcut_session import ShortcutTestCase

# Where each layout has the letter Z (XKB place names).
Z_PLACE = {"de": "AD06", "fr": "AD02", "us": "AB01"}
US_Z = "AB01"
D_PLACE = "AC03"  # D is in the same place on all three


class OtherKeyboardLayouts(ShortcutTestCase):
    def tearDown(self):
        set_layout(self.desktop, "us")
        self.use_defaults()

    def use_defaults(self):
        self.driver.switch_to_label("dashboard")
        self.driver.run("localStorage.removeItem('shortcuts'); return true;")
        self.assertEqual(self.driver.invoke("update_shortcuts", {"config": {"bindings": {
            "toggle_window": {"action": "toggle_window", "key": "ctrl+backslash", "enabled": True},
            "toggle_dashboard": {"action": "toggle_dashboard", "key": "ctrl+shift+d", "enabled": True}}}}),
            {"ok": None})

    def count(self, text):
        return self.driver.log_text().count(text)

    def sync(self):
        """Returns once every key pressed before has been handled (the dashboard toggled twice)."""
        before = self.count("Shortcut triggered: toggle_dashboard")
        tap(self.desktop, "LCTL", "LFSH", D_PLACE)
        tap(self.desktop, "LCTL", "LFSH", D_PLACE)
        wait_for(lambda: self.count("Shortcut triggered: toggle_dashboard") == before + 2,
                 what="the keys pressed so far handled")

    def record(self, action, places, shown):
        """Records a combination for `action` on a freshly opened shortcuts page with keys pressed
        at `places`, until the recorder shows `shown`."""
        self.driver.switch_to_label("dashboard")
        for path in ("/dashboard", "/shortcuts"):
            self.driver.run(f"history.pushState({{}}, '', '{path}'); dispatchEvent(new PopStateEvent('popstate'));"
                            "return true;")
        wait_for(lambda: self.driver.run(f"return !!document.querySelector('[data-action=\"{action}\"]')"),
                 what="the shortcuts page")
        self.driver.run(f"document.querySelector('[data-action=\"{action}\"] button[title=\"Change this shortcut\"]')"
                        ".click(); return true;")
        wait_for(lambda: self.driver.run("return !!document.querySelector('[data-testid=\"shortcut-recorder\"]')"),
                 what="the recorder")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(self.dashboard_id))
        tap(self.desktop, *places)
        read = []
        try:
            wait_for(lambda: read.append(self.driver.run(
                "return document.querySelector('[data-testid=\"shortcut-recorder\"] [aria-live]').textContent"))
                or read[-1].endswith(shown), what="the keys read", timeout=10)
        except AssertionError:
            self.fail(f"the recorder shows {read[-1:]}, not {shown!r}")

    def save(self, registered):
        before = self.count(registered)
        self.driver.run("document.querySelector('button[title=\"Save shortcut\"]').click(); return true;")
        wait_for(lambda: self.count(registered) > before, what=registered)

    def toggles(self):
        return self.count("Shortcut triggered: toggle_window")

    def test_a_combination_recorded_on_each_layout_runs_on_the_same_keys(self):
        for layout in ("de", "fr", "us"):
            with self.subTest(layout=layout):
                set_layout(self.desktop, layout)
                self.use_defaults()
                z = Z_PLACE[layout]
                for places, shown, text in (
                        (("LCTL", "LFSH", z), "Ctrl + Shift + Z", "ctrl+shift+z"),
                        # Shift with the 1 key is still 1 (on AZERTY 1 is the shifted level).
                        (("LCTL", "LFSH", "AE01"), "Ctrl + Shift + 1", "ctrl+shift+1"),
                        # The key right of the period on a US keyboard, whatever it types here.
                        (("LCTL", "AB10"), "Ctrl + Slash", "ctrl+slash")):
                    self.record("toggle_window", places, shown)
                    self.save(f"Registered shortcut: toggle_window -> {text}")
                    self.focus_other()
                    self.wait_mapped(True)
                    before = self.toggles()
                    tap(self.desktop, *places)
                    self.wait_mapped(False)
                    if places[-1] == z and z != US_Z:
                        tap(self.desktop, "LCTL", "LFSH", US_Z)  # another letter on this layout
                    tap(self.desktop, *places)
                    self.wait_mapped(True)
                    self.sync()
                    self.assertEqual(self.toggles() - before, 2, text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
