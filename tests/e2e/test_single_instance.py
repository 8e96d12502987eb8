"""One running copy per user: a later start shows and focuses the running copy's dashboard and
ends with status 0, also from an environment without a usable runtime directory and while other
clients hold idle connections to the running copy; several starts at once leave one copy, a
copy killed with SIGKILL does not keep the next start from running, and data that cannot be locked
stops a start with the "could not start" dialog."""

import glob
import os
import signal
import socket
import subprocess
import unittest

from app_session import AppTestCase, BINARY
from desktop import Desktop, wait_for

BAR, DASHBOARD = "Zorvek", "Zorvek \u2014 Dashboard"


def windows_titled(desktop, name):
    clients = desktop.x("xprop", "-root", "_NET_CLIENT_LIST").split("#")[-1]
    ids = [int(w.strip(), 16) for w in clients.split(",") if w.strip().startswith("0x")]
    return [w for w in ids if desktop.prop(w, "_NET_WM_NAME").split("=", 1)[-1].strip() == f'"{name}"']


def active_window(desktop):
    text = desktop.x("xprop", "-root", "_NET_ACTIVE_WINDOW").split("#")[-1].strip()
    return int(text, 16) if text.startswith("0x") else None


def start_again(test, desktop, log_name, startup_id=None, runtime_dir=None, no_runtime_dir=False):
    """Starts the program as a user would (no automation); its output goes to a log of its own."""
    env = dict(desktop.env)
    if startup_id:
        env["DESKTOP_STARTUP_ID"] = startup_id
    if runtime_dir:
        env["XDG_RUNTIME_DIR"] = runtime_dir
    if no_runtime_dir:
        del env["XDG_RUNTIME_DIR"]
    log = open(os.path.join(desktop.tmp, log_name), "w+")
    test.addCleanup(log.close)
    p = subprocess.Popen([os.path.abspath(BINARY)], env=env, stdout=log, stderr=log)
    desktop.procs.append(p)
    return p, log


def hide_dashboard(desktop, wid):
    # The window manager's close only hides the dashboard.
    desktop.x("wmctrl", "-i", "-c", hex(wid))
    wait_for(lambda: desktop.geometry(wid)["map_state"] == "IsUnMapped", what="the dashboard hidden")


class SecondStart(AppTestCase):
    def test_a_second_start_shows_and_focuses_the_running_dashboard_and_ends_with_0(self):
        hide_dashboard(self.desktop, self.dashboard_id)
        second, log = start_again(self, self.desktop, "second.log", startup_id="zorvek-e2e-second-start")
        self.assertEqual(second.wait(timeout=60), 0)
        log.seek(0)
        self.assertNotIn("already taken", log.read())
        wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable",
                 what="the dashboard shown")
        wait_for(lambda: active_window(self.desktop) == self.dashboard_id, what="the dashboard focused")
        # The launcher's start-up notification was handed to the running copy's window.
        self.assertIn('"zorvek-e2e-second-start"', self.desktop.prop(self.dashboard_id, "_NET_STARTUP_ID"))
        self.assertEqual(windows_titled(self.desktop, BAR), [self.main_id])
        self.assertEqual(windows_titled(self.desktop, DASHBOARD), [self.dashboard_id])

    def test_a_start_without_a_usable_runtime_directory_hands_over_too(self):
        unusable = os.path.join(self.desktop.tmp, "not-a-folder")
        open(unusable, "w").close()
        for name, where in (("no-runtime-dir", {"no_runtime_dir": True}), ("unusable", {"runtime_dir": unusable})):
            hide_dashboard(self.desktop, self.dashboard_id)
            second, _ = start_again(self, self.desktop, f"{name}.log", **where)
            self.assertEqual(second.wait(timeout=60), 0, name)
            wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable",
                     what="the dashboard shown")
        self.assertEqual(windows_titled(self.desktop, BAR), [self.main_id])

    def test_idle_connections_to_the_running_copy_do_not_hold_up_a_start(self):
        [path] = glob.glob(os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "com.zorvek.desktop", "*.socket"))
        idle = []
        for _ in range(40):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.setblocking(False)
            self.addCleanup(s.close)
            if s.connect_ex(path) == 0:
                idle.append(s)
        self.assertGreaterEqual(len(idle), 16)
        hide_dashboard(self.desktop, self.dashboard_id)
        second, log = start_again(self, self.desktop, "behind-idle.log")
        status = second.wait(timeout=60)
        log.seek(0)
        self.assertEqual(status, 0, log.read())
        wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] == "IsViewable",
                 what="the dashboard shown")

    def test_starts_at_once_all_hand_over_to_the_one_copy(self):
        starts = [start_again(self, self.desktop, f"at-once-{i}.log") for i in range(3)]
        for p, _ in starts:
            self.assertEqual(p.wait(timeout=60), 0)
        self.assertEqual(windows_titled(self.desktop, BAR), [self.main_id])
        self.assert_ok(self.invoke_from("main", "get_app_version"), "0.1.10")


class AfterKill(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(1920, 1080)
        self.addCleanup(self.desktop.close)

    def bar_of(self, pid):
        def find():
            for w in windows_titled(self.desktop, BAR):
                if f"= {pid}" in self.desktop.prop(w, "_NET_WM_PID"):
                    return w
            return None
        return wait_for(find, timeout=60, what=f"the bar of process {pid}")

    def test_a_copy_killed_with_sigkill_does_not_block_the_next_start(self):
        first, _ = start_again(self, self.desktop, "first.log")
        self.bar_of(first.pid)
        wait_for(lambda: windows_titled(self.desktop, DASHBOARD), what="the first dashboard")
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=20)
        wait_for(lambda: not windows_titled(self.desktop, BAR), what="the killed copy's windows gone")
        # Its locks beside the data name it and its socket; the socket is left behind too.
        [socket_path] = glob.glob(os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "com.zorvek.desktop", "*.socket"))
        for base in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            with open(os.path.join(self.desktop.env[base], "com.zorvek.desktop", "zorvek.lock")) as f:
                self.assertEqual(f.read(), f"{first.pid}\n{socket_path}\n")

        second, _ = start_again(self, self.desktop, "second.log")
        self.bar_of(second.pid)
        dashboard = wait_for(lambda: (windows_titled(self.desktop, DASHBOARD) or [None])[0], what="the dashboard")
        self.assertIsNone(second.poll(), "the new start runs")

        # And it is the one running copy now.
        hide_dashboard(self.desktop, dashboard)
        third, _ = start_again(self, self.desktop, "third.log")
        self.assertEqual(third.wait(timeout=60), 0)
        wait_for(lambda: self.desktop.geometry(dashboard)["map_state"] == "IsViewable", what="the dashboard shown")
        self.assertEqual(len(windows_titled(self.desktop, BAR)), 1)


class DataThatCannotBeLocked(unittest.TestCase):
    """A start whose data folder cannot be written, or is not a folder, cannot lock its data: it
    shows why in the "could not start" dialog, for the user who started it from the menu and
    never sees standard error, and ends with 1 once the dialog is closed."""

    DIALOG = "Zorvek could not start"

    def setUp(self):
        self.desktop = Desktop(1920, 1080)
        self.addCleanup(self.desktop.close)
        self.folder = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop")

    def dialog(self):
        for line in self.desktop.x("xwininfo", "-root", "-tree").splitlines():
            if f'"{self.DIALOG}"' in line:
                return int(line.split()[0], 16)
        return None

    def refused(self, command, error):
        log = open(os.path.join(self.desktop.tmp, "refused.log"), "w+")
        self.addCleanup(log.close)
        app = subprocess.Popen(command, env=self.desktop.env, stdout=log, stderr=log)
        self.desktop.procs.append(app)
        wait_for(lambda: self.dialog() or app.poll() is not None, timeout=60, what="the dialog or the program's end")
        dialog = self.dialog()
        log.seek(0)
        self.assertIsNotNone(dialog, f"the program ended ({app.poll()}) without a dialog:\n{log.read()}")
        self.assertIsNone(app.poll(), "the program waits for the dialog to be closed")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(dialog), "key", "Escape")
        self.assertEqual(app.wait(timeout=30), 1)
        log.seek(0)
        output = log.read()
        self.assertIn(error, output)
        self.assertNotIn("window created", output)
        self.assertIsNone(self.dialog())

    def test_a_config_folder_that_cannot_be_written(self):
        os.makedirs(self.folder)
        program = os.path.abspath(BINARY)
        if os.geteuid() == 0:
            # Read-only for the program alone: a bind mount in a mount namespace of its own.
            command = ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$1" "$1" && shift && exec "$@"', "sh",
                       self.folder, program]
            error = "Read-only file system"
        else:
            os.chmod(self.folder, 0o500)
            self.addCleanup(os.chmod, self.folder, 0o700)
            command, error = [program], "Permission denied"
        self.refused(command, "Zorvek cannot lock its data: cannot open "
                     f"{os.path.join(self.folder, 'zorvek.lock')}: {error}")

    def test_a_file_where_the_config_folder_should_be(self):
        os.makedirs(os.path.dirname(self.folder))
        with open(self.folder, "w") as f:
            f.write("not a folder")
        self.refused([os.path.abspath(BINARY)],
                     f"Zorvek cannot lock its data: cannot make {self.folder}: {self.folder} is not a folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
