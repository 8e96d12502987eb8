"""The copyright file the build writes (and installs as share/doc/zorvek/copyright) is current and
complete: it is the one a fresh build of the web UI writes, it has a paragraph, with the version,
for every package whose code or files the bundle holds, as its source maps and its copied files
show, and none for a package the bundle does not hold. It is valid machine-readable copyright
format, as Debian's own parser reads it, and with that parser: it names our licence as LICENSE,
the web package and the metainfo do; it carries the notices of every library the ONNX runtime's
WebAssembly shows it is compiled from and of every library compiled into the program, each bundled
package's NOTICE files whole, and the licences and holders its bundled files' notices name."""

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
# What the build copies and builds that holds libraries of others, and the lists of those.
WASM = os.path.join(BUILD, "ui/dist/vad/ort-wasm-simd-threaded.wasm")
WASM_FILES = "ui/node_modules/onnxruntime-web/dist/ort-wasm-simd-threaded.wasm"
PROGRAM = os.path.join(BUILD, "src/zorvek")
LIBRARIES = os.path.join(SOURCE, "notices")
# Namespaces of the program's own code, and of the C++ runtime (GCC's, under its runtime exception).
OWN_NAMESPACES = {"zorvek"}
RUNTIME_NAMESPACES = {"std", "__gnu_cxx", "__cxxabiv1"}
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


def debian_read(kind, path):
    """A copyright file or a file of control paragraphs as Debian's own parser reads it (see
    read_copyright.py); python3-debian is there for Debian's Python only."""
    r = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "read_copyright.py"), kind, path],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def flat(text):
    """Text with its white space made single spaces: the copyright format re-wraps none, but
    indents and marks blank lines."""
    return " ".join(text.split())


def licence_names(synopsis):
    return set(re.split(r" and | or ", synopsis))


def namespaces(program):
    """The outermost namespaces of the C++ symbols a program defines, read from their mangled
    names: "_ZN8nlohmann..." -> nlohmann, "_ZTVN6zorvek..." -> zorvek, "_ZNSt...", "_ZSt..." -> std.
    A name outside any namespace ("_Z3fooi") names no library."""
    symbols = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in symbols.splitlines():
        m = re.search(r" _Z(?:T[VISTH]|GV|TW|Z)*(N[rVKRO]*)?(St|S[abdios]|\d+)", line)
        if not m or (m.group(2)[0].isdigit() and not m.group(1)):
            continue
        if m.group(2).startswith("S"):
            found.add("std")
        else:
            found.add(line[m.end():m.end() + int(m.group(2))])
    return found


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
        cls.copyright = debian_read("copyright", NOTICES)
        cls.files = cls.copyright["files"]

    def paragraph(self, pattern):
        return next(p for p in self.files if p["files"] == [pattern])

    def assertCarries(self, paragraph, library, in_copyright):
        """The paragraph holds the library's copyright lines (in its Copyright field when the
        whole is under the library's licence too, else in its text) and its licence text."""
        name, text = library["License"].split("\n", 1)
        self.assertIn(f"{library['Name']}, {name}:", paragraph["text"])
        for line in library["Copyright"].splitlines():
            if in_copyright:
                self.assertIn(line, paragraph["copyright"])
            self.assertIn(flat(f"Copyright {line}"), flat(paragraph["text"]))
        self.assertIn(flat(text), flat(paragraph["text"]))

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
        self.assertEqual(self.copyright["format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        # The program's own code comes first: every later paragraph names files of others.
        self.assertEqual(self.files[0]["files"], ["*"])
        self.assertEqual(len(self.files), len(paragraphs(self.text)))

    def test_our_licence_is_the_apache_licence_wherever_it_is_named(self):
        own = self.files[0]
        self.assertEqual((own["copyright"], own["license"]), (["2026 The Zorvek Authors"], "Apache-2.0"))
        self.assertIn("/usr/share/common-licenses/Apache-2.0", own["text"])
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as ours, \
                open("/usr/share/common-licenses/Apache-2.0", encoding="utf-8") as debian:
            self.assertEqual(ours.read(), debian.read())
        with open(os.path.join(UI, "package.json")) as f:
            self.assertEqual(json.load(f)["license"], "Apache-2.0")
        with open(os.path.join(UI, "package-lock.json")) as f:
            self.assertEqual(json.load(f)["packages"][""]["license"], "Apache-2.0")
        with open(os.path.join(SOURCE, "data/com.zorvek.desktop.metainfo.xml.in"), encoding="utf-8") as f:
            self.assertEqual(re.findall(r"<project_license>(.*)</project_license>", f.read()), ["Apache-2.0"])

    def test_every_library_the_onnx_runtime_wasm_shows_has_its_notices(self):
        with open(WASM, "rb") as f:
            wasm = f.read()
        libraries = debian_read("paragraphs", os.path.join(LIBRARIES, "onnxruntime-wasm"))
        # Its strings name the sources of the libraries its build fetched, "_deps/<name>-src".
        named = {m.decode() for m in re.findall(rb"_deps/[\w.+-]+?-src", wasm)}
        self.assertEqual(sorted(named - {library["Found-In"] for library in libraries}), [],
                         "libraries the wasm is built from without notices")
        self.assertEqual([library["Name"] for library in libraries if library["Found-In"].encode() not in wasm], [],
                         "libraries listed that the wasm no longer shows")
        package, paragraph = self.paragraph("ui/node_modules/onnxruntime-web/*"), self.paragraph(WASM_FILES)
        # The last paragraph that matches a file applies to it.
        self.assertGreater(self.files.index(paragraph), self.files.index(package))
        # The package's scripts hold Google's code under the Apache licence beside Microsoft's.
        self.assertLessEqual({"MIT", "Apache-2.0"}, licence_names(package["license"]))
        self.assertLessEqual(licence_names(package["license"]), licence_names(paragraph["license"]))
        for library in libraries:
            with self.subTest(library=library["Name"]):
                self.assertLessEqual(licence_names(library["License"].split("\n")[0]), licence_names(paragraph["license"]))
                self.assertCarries(paragraph, library, in_copyright=True)
                # The MPL asks that those who receive the code be told where its source is.
                if "MPL-2.0" in library["License"].split("\n")[0]:
                    self.assertRegex(library["License"], r"Source of the MPL-2\.0 code: .*https://")

    def test_every_library_compiled_into_the_program_has_its_notices(self):
        libraries = debian_read("paragraphs", os.path.join(LIBRARIES, "program"))
        found = namespaces(PROGRAM)
        self.assertLessEqual(OWN_NAMESPACES | {"std"}, found)
        listed = {library["Namespace"] for library in libraries}
        self.assertEqual(sorted(found - OWN_NAMESPACES - RUNTIME_NAMESPACES - listed), [],
                         "namespaces of code compiled into the program without notices")
        self.assertEqual(sorted(listed - found), [], "libraries listed that the program no longer holds")
        for library in libraries:
            with self.subTest(library=library["Name"]):
                self.assertCarries(self.files[0], library, in_copyright=False)

    def test_each_bundled_package_s_notice_files_and_named_licences_and_holders_are_carried(self):
        carried = 0
        for paragraph in self.files:
            pattern = paragraph["files"][0]
            if not (pattern.startswith("ui/") and pattern.endswith("/*")):
                continue
            with self.subTest(package=pattern):
                folder = os.path.join(SOURCE, pattern[:-2])
                for name in sorted(os.listdir(folder)):
                    if re.match(r"notice([-._]|$)", name, re.I):
                        with open(os.path.join(folder, name), encoding="utf-8") as f:
                            self.assertIn(flat(f.read()), flat(paragraph["text"]), name)
                        carried += 1
                # The licence and the holders that the notices in its bundled files name.
                if re.search(r"Licensed under the Apache License,? Version 2\.0", paragraph["comment"]):
                    self.assertIn("Apache-2.0", licence_names(paragraph["license"]))
                for holder in re.findall(r" \| (\(c\) [^|\n]+?) \|", paragraph["comment"]):
                    self.assertIn(holder, paragraph["copyright"])
        self.assertGreater(carried, 0)
        # DOMPurify names its holder in its banner only, not its package's author.
        self.assertEqual(self.paragraph("ui/node_modules/dompurify/*")["copyright"][0], "(c) Cure53 and other contributors")

if __name__ == "__main__":
    unittest.main(verbosity=2)
