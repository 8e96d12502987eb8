"""The real program with its stored shortcuts registered, and another application on the desktop
to hold the keyboard while global shortcuts are pressed, for one test class."""

from app_session import AppTestCase
from desktop import wait_for


class ShortcutTestCase(AppTestCase):
    @classmethod
    def prepare(cls, desktop):
        super().prepare(desktop)
        desktop.start(["xmessage", "-title", "Other application", "another application"])
        cls.other_id = wait_for(lambda: int((desktop.x("xdotool", "search", "--onlyvisible", "--name",
                                                       "^Other application$").split() or [0])[0]),
                                what="the other application")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wait_for(lambda: "Registered shortcut: toggle_window -> ctrl+backslash" in cls.driver.log_text(),
                 what="the bar's stored shortcuts registered")

    def focus_other(self):
        self.desktop.x("xdotool", "windowactivate", "--sync", str(self.other_id))
        wait_for(lambda: int(self.desktop.x("xdotool", "getactivewindow").strip() or 0) == self.other_id,
                 what="the other application focused")

    def mapped(self):
        return self.desktop.geometry(self.main_id)["map_state"] == "IsViewable"

    def wait_mapped(self, shown):
        wait_for(lambda: self.mapped() == shown, what="the bar " + ("shown" if shown else "hidden"))
