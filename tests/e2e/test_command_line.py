"""The command line of the real program: help, version and a wrong option answer at once, without
a display, and leave no file behind (no database, no web storage, no lock)."""

import os
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("ZORVEK_BINARY", os.path.join(os.path.dirname(__file__), "../../build/src/zorvek"))
VERSION = os.environ.get("ZORVEK_VERSION", "0.1.10")


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvek-cli-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def run_program(self, *args, stdout=subprocess.PIPE, command=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "run")})
        # Were the program to go on and start, it would fail for want of a display (status 1) after
        # taking its lock and opening its database: the files checked below.
        r = subprocess.run([*(command or []), os.path.abspath(BINARY), *args], env=env, stdout=stdout,
                           stderr=subprocess.PIPE, text=True, timeout=30)
        return r.returncode, r.stdout, r.stderr

    def files_left(self):
        return [os.path.join(d, f) for d, dirs, files in os.walk(self.home) for f in files + dirs]

    def test_help_and_version_answer_and_start_nothing(self):
        for args in (["--help"], ["-h"], ["--automation", "--help"]):
            status, out, err = self.run_program(*args)
            self.assertEqual((status, err), (0, ""), args)
            self.assertTrue(out.startswith("Usage:\n  zorvek [OPTION"), out)
            for option in ("--help", "--version", "--automation"):
                self.assertIn(option, out)
        self.assertEqual(self.run_program("--version"), (0, f"zorvek {VERSION}\n", ""))
        self.assertEqual(self.files_left(), [])

    def test_help_and_version_that_cannot_be_written_fail_and_say_why(self):
        with open("/dev/full", "w") as full:
            for args in (["--help"], ["--version"]):
                for stdout, command, reason in (
                        (full, None, "No space left on device"),
                        (None, ["sh", "-c", 'exec "$0" "$@" >&-'], "Bad file descriptor")):
                    status, _, err = self.run_program(*args, stdout=stdout, command=command)
                    self.assertEqual((status, err), (1, f"zorvek: write error: {reason}\n"), (args, reason))
        self.assertEqual(self.files_left(), [])

    def test_a_wrong_option_or_argument_prints_the_error_and_the_usage_and_exits_2(self):
        for args, error in ((["--bogus"], "zorvek: Unknown option --bogus"),
                            (["--version", "-q"], "zorvek: Unknown option -q"),
                            (["stray"], "zorvek: unexpected argument: stray")):
            status, out, err = self.run_program(*args)
            self.assertEqual((status, out), (2, ""), args)
            self.assertTrue(err.startswith(error + "\n\nUsage:\n  zorvek [OPTION"), err)
        self.assertEqual(self.files_left(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
