"""`cmake --install` honours the prefix and DESTDIR and puts the program, its desktop entry, icons,
AppStream metainfo, manual page and debug information where a Linux desktop looks for them; each
file passes its format's own validator. The installed program, started from its desktop entry,
runs with what was installed and starts itself the same way at login."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../e2e"))
from desktop import Desktop, wait_for  # noqa: E402
from installed import (APP_ID, BUILD, HARDENING, VERSION, build_id, desktop_entry, expected_files,  # noqa: E402
                       hardening_check, hardening_marks, png_size, sections, unhardened_units)

PROGRAM = os.path.join(BUILD, "src/zorvek")


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], env=env, check=True,
                   capture_output=True, timeout=300)


def files_under(root):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(root) for f in files)


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zorvek-install-")
        cls.destdir = os.path.join(cls.tmp, "stage")
        cls.prefix = "/opt/zorvek-test"
        install(cls.prefix, cls.destdir)
        cls.root = cls.destdir + cls.prefix

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_every_file_lands_under_destdir_and_prefix(self):
        self.assertEqual(files_under(self.destdir), expected_files(self.root, PROGRAM))

    def test_the_desktop_entry_is_valid_and_starts_the_installed_program(self):
        entry = f"{self.root}/share/applications/{APP_ID}.desktop"
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        keys = desktop_entry(entry)
        # The prefix, never the staging folder.
        self.assertEqual(keys["Exec"], f"{self.prefix}/bin/zorvek")
        self.assertEqual(keys["Icon"], APP_ID)
        self.assertEqual(keys["StartupWMClass"], "Zorvek")

    def test_the_metainfo_is_valid_and_names_the_entry_and_the_version(self):
        metainfo = f"{self.root}/share/metainfo/{APP_ID}.metainfo.xml"
        r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), VERSION)

    def test_the_icons_have_their_sizes(self):
        icons = f"{self.root}/share/icons/hicolor"
        for size in (48, 128, 256):
            self.assertEqual(png_size(f"{icons}/{size}x{size}/apps/{APP_ID}.png"), (size, size))
        self.assertEqual(ET.parse(f"{icons}/scalable/apps/{APP_ID}.svg").getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_the_manual_page_reads_cleanly_and_names_every_option(self):
        page = f"{self.root}/share/man/man1/zorvek.1.gz"
        r = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                           env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn(f"zorvek {VERSION}", r.stdout)
        usage = subprocess.run([f"{self.root}/bin/zorvek", "--help"], capture_output=True, text=True).stdout
        text = gzip.open(page, "rt").read().replace("\\-", "-")
        for option in ("-h", "--help", "--version", "--automation"):
            self.assertIn(option, usage)
            self.assertIn(option, text)

    def test_the_program_is_stripped_and_its_debug_information_kept_apart(self):
        program = f"{self.root}/bin/zorvek"
        self.assertNotIn(".debug_info", sections(program))
        self.assertNotIn(".symtab", sections(program))
        identity = build_id(program)
        self.assertEqual(identity, build_id(PROGRAM))
        debug = f"{self.root}/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug"
        self.assertIn(".debug_info", sections(debug))
        self.assertEqual(build_id(debug), identity)
        # It runs from anywhere.
        r = subprocess.run([program, "--version"], cwd="/", capture_output=True, text=True)
        self.assertEqual(r.stdout, f"zorvek {VERSION}\n")

    def test_the_built_and_the_installed_program_are_hardened(self):
        program = f"{self.root}/bin/zorvek"
        identity = build_id(program)
        debug = f"{self.root}/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug"
        for path in (PROGRAM, program):
            with self.subTest(program=path):
                self.assertEqual(hardening_marks(path), HARDENING)
                check = hardening_check(path)
                if check:
                    self.assertEqual(check[0], 0, check[1])
        # Every source was compiled optimised, with the stack protector and stack clash protection,
        # as the build's and the installed debug information record.
        for path in (PROGRAM, debug):
            with self.subTest(debug_information=path):
                self.assertEqual(unhardened_units(path), {})


class StartedFromItsDesktopEntry(unittest.TestCase):
    """Installed without DESTDIR into a prefix of its own, the program is found and started by its
    desktop entry's id, as a menu starts it, and its windows take the installed icon."""

    def test_gtk_launch_starts_the_installed_program(self):
        tmp = tempfile.mkdtemp(prefix="zorvek-launch-")
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        prefix = os.path.join(tmp, "prefix")
        install(prefix)
        desktop = Desktop(1920, 1080)
        self.addCleanup(desktop.close)
        # The prefix first: a copy installed on the machine must not stand in for it.
        env = dict(desktop.env, XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/local/share:/usr/share")
        # The command the manual page gives (the full file name: an id that itself ends in
        # ".desktop" would be taken for one), and the short one, which it says finds nothing.
        page = gzip.open(os.path.join(prefix, "share/man/man1/zorvek.1.gz"), "rt").read().replace("\\-", "-")
        self.assertEqual(re.findall(r"^\.B (gtk-launch .*)$", page, re.M),
                         [f"gtk-launch {APP_ID}.desktop", f"gtk-launch {APP_ID}"])
        short = subprocess.run(["gtk-launch", APP_ID], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(short.returncode, 0, short.stdout + short.stderr)
        # The program inherits the launcher's output: a file, which its end need not wait for.
        with open(os.path.join(tmp, "launch.log"), "w+") as log:
            status = subprocess.run(["gtk-launch", f"{APP_ID}.desktop"], env=env, stdout=log, stderr=log,
                                    timeout=60).returncode
            log.seek(0)
            self.assertEqual(status, 0, log.read())

        def dashboard():
            for w in desktop.x("xprop", "-root", "_NET_CLIENT_LIST").split("#")[-1].split(","):
                w = w.strip()
                if w.startswith("0x") and '"Zorvek \u2014 Dashboard"' in desktop.prop(int(w, 16), "_NET_WM_NAME"):
                    return int(w, 16)
            return None
        wid = wait_for(dashboard, timeout=60, what="the dashboard of the installed program")
        pid = int(desktop.prop(wid, "_NET_WM_PID").split("=")[-1])
        self.addCleanup(lambda: subprocess.run(["kill", str(pid)]))
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(prefix, "bin/zorvek"))
        self.assertTrue(wait_for(lambda: "_NET_WM_ICON(CARDINAL)" in desktop.prop(wid, "_NET_WM_ICON"),
                                 what="the window's icon"))

        # The first start turns launch at login on: the login entry starts the installed program as
        # its menu entry does, with its icon, and nothing once that program is gone.
        login = os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart", "zorvek.desktop")
        wait_for(lambda: os.path.exists(login), what="the launch-at-login entry")
        keys = desktop_entry(login)
        self.assertEqual((keys["Exec"], keys["TryExec"], keys["Icon"]),
                         (os.path.join(prefix, "bin/zorvek"), os.path.join(prefix, "bin/zorvek"), APP_ID))
        r = subprocess.run(["desktop-file-validate", login], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
