"""`cpack -G DEB` makes the package zorvek, whose dependencies are run-time packages only, and
zorvek-dbgsym with the debug information; their control fields and files are what a Debian
system expects."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from installed import APP_ID, BUILD, VERSION, expected_files

PROGRAM = os.path.join(BUILD, "src/zorvek")
# Packages the program needs at run time beside the libraries it links.
NEEDED = {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libsqlite3-0", "libpulse0",
          "gstreamer1.0-pulseaudio", "gstreamer1.0-plugins-base",
          "fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji"}
# Packages for building or testing, never for running.
NOT_AT_RUN_TIME = re.compile(r"(-dev|-dbg|-doc)$|^(gcc|g\+\+|cpp|clang|cmake|ninja-build|make|build-essential|"
                             r"nodejs|npm|python3.*|chromium.*|xvfb|xauth|openbox|xdotool|webkit2gtk-driver|"
                             r"espeak-ng|sox|imagemagick|pulseaudio|desktop-file-utils|appstream|"
                             r"librsvg2-bin|libgtest.*|libgmock.*|googletest|libbenchmark.*)$")


def control(deb, field):
    return subprocess.run(["dpkg-deb", "--field", deb, field], capture_output=True, text=True, check=True).stdout.strip()


def files_of(deb):
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True, check=True).stdout
    return sorted(line.split()[-1][1:] for line in listing.splitlines() if not line.startswith("d"))


def package_names(depends):
    return {re.split(r"[ (]", alternative.strip())[0]
            for relation in depends.split(",") for alternative in relation.split("|")}


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zorvek-package-")
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.tmp],
                       check=True, capture_output=True, timeout=600)
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
        cls.deb = os.path.join(cls.tmp, f"zorvek_{VERSION}-1_{arch}.deb")
        cls.dbgsym = os.path.join(cls.tmp, f"zorvek-dbgsym_{VERSION}-1_{arch}.deb")
        cls.arch = arch

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_program_package_depends_on_run_time_packages_only(self):
        self.assertEqual(control(self.deb, "Package"), "zorvek")
        self.assertEqual(control(self.deb, "Version"), f"{VERSION}-1")
        self.assertEqual(control(self.deb, "Architecture"), self.arch)
        self.assertEqual(control(self.deb, "Section"), "utils")
        self.assertRegex(control(self.deb, "Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        self.assertTrue(control(self.deb, "Description").startswith("desktop AI assistant"))
        depends = package_names(control(self.deb, "Depends"))
        self.assertLessEqual(NEEDED, depends)
        self.assertEqual(sorted(d for d in depends if NOT_AT_RUN_TIME.search(d)), [])

    def test_the_program_package_holds_the_installed_files(self):
        expected = [f for f in expected_files("/usr", PROGRAM) if not f.startswith("/usr/lib/debug/")]
        self.assertEqual(files_of(self.deb), expected)

    def test_the_debug_symbols_come_in_a_package_of_their_own(self):
        self.assertEqual(control(self.dbgsym, "Package"), "zorvek-dbgsym")
        self.assertEqual(control(self.dbgsym, "Section"), "debug")
        self.assertEqual(control(self.dbgsym, "Depends"), f"zorvek (= {VERSION}-1)")
        expected = [f for f in expected_files("/usr", PROGRAM) if f.startswith("/usr/lib/debug/")]
        self.assertEqual(files_of(self.dbgsym), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
