"""The copyright file the build writes (and installs as share/doc/zorvek/copyright) is current and
complete: it is the one a fresh build of the web UI writes, it has a paragraph, with the version,
for every package whose code or files the bundle holds, as its source maps and its copied files
show, and none for a package the bundle does not hold. It is valid machine-readable copyright
format, as Debian's own parser reads it."""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from installed import BUILD

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
UI = os.path.join(SOURCE, "ui")
NOTICES = os.path.join(BUILD, "ui/copyright")
# The bundler writes helpers of its own into every bundle (module preloading, its runtime).
BUNDLER = {"node_modules/vite", "node_modules/rolldown"}


def package_of(path):
    """The package folder (relative to ui/) a file under ui/node_modules belongs to, or None."""
    path = os.path.relpath(os.path.realpath(path), UI)
    at = path.rfind("node_modules/")
    if at < 0:
        return None
    parts = path[at + len("node_modules/"):].split("/")
    return path[:at] + "node_modules/" + "/".join(parts[:2] if parts[0].startswith("@") else parts[:1])


def version_of(package):
    with open(os.path.join(UI, package, "package.json")) as f:
        return json.load(f)["version"]


def paragraphs(text):
    """The Files paragraphs of a copyright file: pattern -> the paragraph's text."""
    found = {}
    for paragraph in text.split("\n\n"):
        m = re.match(r"Files: (\S+)", paragraph)
        if m:
            found[m.group(1)] = paragraph
    return found


class Notices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zorvek-notices-")
        cls.dist = os.path.join(cls.tmp, "dist")
        cls.fresh = os.path.join(cls.tmp, "copyright")
        npx = shutil.which("npx")
        assert npx, "npx (Node.js) is needed to build the web UI"
        subprocess.run([npx, "vite", "build", "--sourcemap", "--logLevel", "warn", "--outDir", cls.dist, "--emptyOutDir"],
                       cwd=UI, env={**os.environ, "ZORVEK_NOTICES_FILE": cls.fresh}, check=True, capture_output=True,
                       timeout=500)
        with open(NOTICES, encoding="utf-8") as f:
            cls.text = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def bundled(self):
        """What the fresh bundle holds from packages (folders relative to ui/): the packages its code
        comes from, and for each file copied as it is, the packages that have a file of its bytes."""
        packages, copied = set(), {}
        by_size = {}
        for d, _, files in os.walk(UI):
            if os.path.relpath(d, UI).split("/")[0] not in ("dist", "test-results"):
                for name in files:
                    by_size.setdefault(os.path.getsize(os.path.join(d, name)), []).append(os.path.join(d, name))
        for path in glob.glob(os.path.join(self.dist, "**/*"), recursive=True):
            if os.path.isdir(path) or path.endswith((".map", ".html")):
                continue
            if os.path.exists(path + ".map"):
                with open(path + ".map") as f:
                    sources = json.load(f)["sources"]
                packages.update(p for p in (package_of(os.path.join(os.path.dirname(path), s)) for s in sources) if p)
            elif path.endswith(".css"):
                # A style sheet's rules keep their licence banner, e.g. "/*! tailwindcss v4.3.5 | MIT License".
                with open(path, encoding="utf-8") as f:
                    for name, version in re.findall(r"/\*! (\S+) v(\S+) \|", f.read()):
                        self.assertEqual(version_of(f"node_modules/{name}"), version, path)
                        packages.add(f"node_modules/{name}")
            else:
                with open(path, "rb") as f:
                    data = f.read()
                # A chunk that only passes on what another exports has no code, and no map.
                if path.endswith(".js") and not re.sub(rb'(import|export)\s*(\{[^}]*\}\s*from\s*)?"[^"]*";?', b"", data).strip():
                    continue
                origins = []
                for candidate in by_size.get(len(data), []):
                    with open(candidate, "rb") as f:
                        if f.read() == data:
                            origins.append(candidate)
                self.assertTrue(origins, f"{path} comes from no file of the sources")
                if all(package_of(o) for o in origins):
                    copied[os.path.relpath(path, self.dist)] = {package_of(o) for o in origins}
        return packages, copied

    def test_the_built_notices_are_the_ones_the_bundle_gives_now(self):
        with open(self.fresh, encoding="utf-8") as f:
            self.assertEqual(self.text, f.read(), "the build's copyright file is stale: rebuild")

    def test_every_package_in_the_bundle_and_no_other_has_a_paragraph_with_its_version(self):
        bundled, copied = self.bundled()
        self.assertGreater(len(bundled), 100)
        listed = {pattern[len("ui/"):-len("/*")] for pattern in paragraphs(self.text) if pattern.endswith("/*") and pattern != "*"}
        self.assertEqual(sorted(bundled - listed), [], "packages in the bundle without notices")
        self.assertEqual(sorted(f for f, origins in copied.items() if not origins & listed), [],
                         "copied files without notices")
        held = bundled.union(*copied.values(), BUNDLER)
        self.assertEqual(sorted(listed - held), [], "notices for packages the bundle does not hold")
        self.assertLessEqual(BUNDLER, listed)
        for package in listed:
            with self.subTest(package=package):
                paragraph = paragraphs(self.text)[f"ui/{package}/*"]
                with open(os.path.join(UI, package, "package.json")) as f:
                    manifest = json.load(f)
                self.assertIn(f"\nComment: {manifest['name']} {manifest['version']}", paragraph)
                self.assertRegex(paragraph, r"\nCopyright: \S")
                self.assertRegex(paragraph, r"\nLicense: \S+.*\n \S")

    def test_the_file_is_machine_readable_copyright_format(self):
        # Debian's parser, from python3-debian, in Debian's own Python.
        check = (
            "import sys, warnings\n"
            "warnings.simplefilter('error')\n"
            "from debian.copyright import Copyright\n"
            "c = Copyright(open(sys.argv[1], encoding='utf-8'), strict=True)\n"
            "print(c.header.format)\n"
            "for p in c.all_files_paragraphs(): print(' '.join(p.files), '|', p.license.synopsis)\n"
        )
        r = subprocess.run(["/usr/bin/python3", "-c", check, NOTICES], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        # The program's own code comes first; its licence is not chosen yet.
        self.assertEqual(lines[1], "* | not-yet-chosen")
        self.assertEqual(len(lines) - 1, len(paragraphs(self.text)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
