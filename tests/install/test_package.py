"""`cpack -G DEB` makes the package zorvek, whose dependencies are run-time packages only, and
zorvek-dbgsym with the debug information; their control fields and files are what a Debian
system expects: the notices of what the program embeds, a changelog, a hardened program, and
no error or warning from lintian."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from installed import BUILD, HARDENING, VERSION, expected_files, hardening_check, hardening_marks

PROGRAM = os.path.join(BUILD, "src/zorvek")
NOTICES = os.path.join(BUILD, "ui/copyright")
# Packages the program needs at run time beside the libraries it links.
NEEDED = {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libsqlite3-0", "libpulse0", "gstreamer1.0-pulseaudio"}
# Named by WebKitGTK's own package: nothing of ours needs it directly.
NOT_OURS = {"gstreamer1.0-plugins-base"}
# A PulseAudio server for system audio and the microphone, and fonts for scripts and emoji Debian's
# defaults lack: installed by default, but a machine may have others, or do without.
RECOMMENDED = ["pulseaudio | pipewire-pulse", "fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji"]
# The packages' own documentation: the notices, and the changelog, which only a package has.
DOC = "/usr/share/doc/zorvek"
# Packages for building or testing, never for running.
NOT_AT_RUN_TIME = re.compile(r"(-dev|-dbg|-doc)$|^(gcc|g\+\+|cpp|clang|cmake|ninja-build|make|build-essential|"
                             r"nodejs|npm|python3.*|chromium.*|xvfb|xauth|openbox|xdotool|webkit2gtk-driver|"
                             r"espeak-ng|sox|imagemagick|pulseaudio|desktop-file-utils|appstream|"
                             r"librsvg2-bin|libgtest.*|libgmock.*|googletest|libbenchmark.*)$")


def control(deb, field):
    return subprocess.run(["dpkg-deb", "--field", deb, field], capture_output=True, text=True, check=True).stdout.strip()


def files_of(deb):
    """The files and links of a package; a link as "path -> target"."""
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True, check=True).stdout
    return sorted(line.split(None, 5)[-1][1:] for line in listing.splitlines() if not line.startswith("d"))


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
        self.assertEqual(depends & NOT_OURS, set())
        self.assertEqual(sorted(d for d in depends if NOT_AT_RUN_TIME.search(d)), [])
        self.assertEqual(depends & package_names(", ".join(RECOMMENDED)), set())
        self.assertEqual([r.strip() for r in control(self.deb, "Recommends").split(",")], RECOMMENDED)
        # The project has no web site to name.
        self.assertEqual(control(self.deb, "Homepage"), "")

    def test_the_program_package_holds_the_installed_files_a_changelog_and_lintian_overrides(self):
        expected = [f for f in expected_files("/usr", PROGRAM) if not f.startswith("/usr/lib/debug/")]
        self.assertEqual(files_of(self.deb), sorted(expected + [f"{DOC}/changelog.Debian.gz", "/usr/share/lintian/overrides/zorvek"]))

    def test_the_debug_symbols_come_in_a_package_of_their_own(self):
        self.assertEqual(control(self.dbgsym, "Package"), "zorvek-dbgsym")
        self.assertEqual(control(self.dbgsym, "Section"), "debug")
        self.assertEqual(control(self.dbgsym, "Depends"), f"zorvek (= {VERSION}-1)")
        expected = [f for f in expected_files("/usr", PROGRAM) if f.startswith("/usr/lib/debug/")]
        # Its documentation is the program package's, as with Debian's own -dbgsym packages.
        self.assertEqual(files_of(self.dbgsym), sorted(expected + ["/usr/share/doc/zorvek-dbgsym -> zorvek"]))

    def test_the_notices_and_the_changelog_are_the_packages_own(self):
        root = os.path.join(self.tmp, "zorvek")
        subprocess.run(["dpkg-deb", "--extract", self.deb, root], check=True)
        with open(f"{root}{DOC}/copyright", encoding="utf-8") as packaged, open(NOTICES, encoding="utf-8") as built:
            self.assertEqual(packaged.read(), built.read())
        # The changelog as Debian's parser reads it: one entry for this version, by the maintainer.
        changelog = f"{root}{DOC}/changelog.Debian.gz"
        self.assertEqual(gzip.open(changelog).read()[:7], b"zorvek ")
        fields = subprocess.run(["dpkg-parsechangelog", "--file", "-", "--show-field", "Version"],
                                input=gzip.open(changelog).read(), capture_output=True, check=True).stdout
        self.assertEqual(fields.decode().strip(), f"{VERSION}-1")
        maintainer = subprocess.run(["dpkg-parsechangelog", "--file", "-", "--show-field", "Maintainer"],
                                    input=gzip.open(changelog).read(), capture_output=True, check=True).stdout
        self.assertEqual(maintainer.decode().strip(), control(self.deb, "Maintainer"))

    def test_the_packaged_program_is_hardened(self):
        root = os.path.join(self.tmp, "hardened")
        subprocess.run(["dpkg-deb", "--extract", self.deb, root], check=True)
        program = os.path.join(root, "usr/bin/zorvek")
        self.assertEqual(hardening_marks(program), HARDENING)
        check = hardening_check(program)
        if check:
            self.assertEqual(check[0], 0, check[1])

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error_or_warning(self):
        # Warnings that do not apply are overridden inside the package, each with its reason
        # (cmake/zorvek.lintian-overrides).
        r = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb, self.dbgsym],
                           capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual([line for line in r.stdout.splitlines() if re.match(r"[EW]: ", line)], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
