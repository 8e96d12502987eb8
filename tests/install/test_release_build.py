"""The build made for installing, configured the way the README says: it compiles with debug
information (for the install to split off), packs the web UI at Brotli's highest quality, and
looks for none of the test tools. Every optimised build type compiles and links the distribution's
hardening."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
HARDENED_COMPILE = ["-fstack-protector-strong", "-fstack-clash-protection", "-D_FORTIFY_SOURCE=2", "-Werror=format-security"]
HARDENED_LINK = ["-Wl,-z,relro", "-Wl,-z,now", "-pie"]


def configure(folder, build_type):
    subprocess.run(["cmake", "-S", SOURCE, "-B", folder, "-G", "Ninja", f"-DCMAKE_BUILD_TYPE={build_type}"],
                   check=True, capture_output=True, timeout=300)


def unhardened(folder):
    """The compilations of the build configured in `folder` that lack a hardening option, and the
    program's link options when they lack one."""
    lacking = {}
    with open(os.path.join(folder, "compile_commands.json")) as f:
        for entry in json.load(f):
            if entry["file"].endswith((".c", ".cpp")):
                options = entry["command"].split()
                missing = [o for o in HARDENED_COMPILE if o not in options]
                if missing:
                    lacking[entry["file"]] = missing
    with open(os.path.join(folder, "build.ninja")) as f:
        link = re.search(r"^build src/zorvek: .*\n(?:  .*\n)*?  LINK_FLAGS = (.*)$", f.read(), re.M).group(1).split()
    missing = [o for o in HARDENED_LINK if o not in link]
    if missing:
        lacking["zorvek (link)"] = missing
    return lacking


class ReleaseBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zorvek-release-")
        configure(cls.tmp, "Release")
        with open(os.path.join(cls.tmp, "build.ninja")) as f:
            cls.ninja = f.read()
        with open(os.path.join(cls.tmp, "CMakeCache.txt")) as f:
            cls.cache = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_web_ui_is_packed_at_the_highest_quality(self):
        packing = re.findall(r"asset_packer \S+ \S+ (\d+)", self.ninja)
        self.assertEqual(packing, ["11"])

    def test_the_program_is_compiled_optimised_with_debug_information(self):
        flags = re.search(r"^CMAKE_CXX_FLAGS_RELEASE:STRING=(.*)$", self.cache, re.M).group(1).split()
        self.assertIn("-g", flags)
        self.assertIn("-O2", flags)

    def test_every_optimised_build_type_is_hardened(self):
        # RelWithDebInfo is the tests' own build: its program is checked by the install tests.
        self.assertEqual(unhardened(self.tmp), {})
        other = tempfile.mkdtemp(prefix="zorvek-minsizerel-")
        self.addCleanup(shutil.rmtree, other, ignore_errors=True)
        configure(other, "MinSizeRel")
        self.assertEqual(unhardened(other), {})

    def test_no_test_tool_is_looked_for(self):
        self.assertIn("BUILD_TESTING:BOOL=OFF", self.cache)
        for tool in ("GTest_DIR", "benchmark_DIR", "Python3_EXECUTABLE", "ZORVEK_CLANG", "NPX:"):
            self.assertNotIn(tool, self.cache)

    def test_the_build_set_up_installs_what_making_the_package_runs(self):
        # `cpack -G DEB` hands dpkg-shlibdeps the files that `file` finds to be programs: where
        # either is missing, as on a fresh system, the package step fails.
        with open(os.path.join(SOURCE, "scripts/install-deps.sh")) as f:
            build_list = re.search(r"^packages=\((.*?)^\)", f.read(), re.S | re.M).group(1)
        build_packages = re.sub(r"#.*", "", build_list).split()
        for program in ("file", "dpkg-shlibdeps"):
            path = shutil.which(program)
            self.assertIsNotNone(path, program)
            owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True, text=True,
                                   check=True).stdout.split(":")[0]
            self.assertIn(owner, build_packages, program)


if __name__ == "__main__":
    unittest.main(verbosity=2)
