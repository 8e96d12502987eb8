"""The copyright file the build writes (and installs as share/doc/zorvek/copyright) is current and
complete: it is the one a fresh build of the web UI writes, it has a paragraph, with the version,
for every package whose code or files the bundle holds, as its source maps and its copied files
show, and none for a package the bundle does not hold. It is valid machine-readable copyright
format, as Debian's own parser reads it, and with that parser: it names our licence as LICENSE,
the web package and the metainfo do; it carries the notices of every library the ONNX runtime's
WebAssembly shows it is compiled from and of every library compiled into the program (in the
paragraph of the program's sources), each bundled package's NOTICE files whole, the licences and
holders its bundled files' notices name and every licence its packages' licence files grant; the
packages whose code other packages' prebuilt files hold, as the bundle's source maps name them,
each with its notice; and the licence, holders and Reserved Font Names of every font the build
ships, as its name table states them."""

import fnmatch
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


def prebuilt_origin(path):
    """For a source a package's own source map names, which the bundle's map names under that
    package's folder (the build places them so): (package, inner package or None, its version or
    None, the URL it was written as or None). None for a source of a package's own, or of ours."""
    path = os.path.relpath(os.path.realpath(path), UI) if not re.search(r"/[a-z][a-z0-9+.-]*:/", path) else \
        os.path.relpath(os.path.normpath(path), UI)
    m = re.match(r"node_modules/((?:@[^/]+/)?[^/]+)/(.*)$", path)
    if not m:
        return None
    outer, rest = m.groups()
    url = re.match(r"(?:.*/)?([a-z][a-z0-9+.-]*):/(.*)$", rest)
    inner = package_of(os.path.join(UI, path))
    if inner and os.path.exists(os.path.join(UI, inner, "package.json")):
        inner = None  # a package installed inside another: its own paragraph
    if not url and not inner:
        return None
    name = inner[inner.rfind("node_modules/") + len("node_modules/"):] if inner else None
    store = re.search(r"/\.pnpm/([^/]+)/node_modules/" + re.escape(name or "") + "$", inner or "")
    version = store.group(1).split("_")[0][len(name.replace("/", "+")) + 1:] if store else None
    return outer, name, version, (f"{url.group(1)}://{url.group(2)}" if url else None)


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
        packages, copied, prebuilt = set(), {}, {}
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
                    sources = [os.path.join(os.path.dirname(path), s) for s in json.load(f)["sources"]]
                origins = [prebuilt_origin(s) for s in sources]
                prebuilt[os.path.relpath(path, self.dist)] = {o for o in origins if o}
                packages.update(p for p in (package_of(s) for s, o in zip(sources, origins) if not o) if p)
                # A package's prebuilt script that comes with its own source map is named by the
                # sources it was built from, not by itself (unless that map names none).
                for s, o in zip(sources, origins):
                    if not o and package_of(s) and re.search(r"\.(m|c)?js$", s) and os.path.exists(os.path.realpath(s) + ".map"):
                        with open(os.path.realpath(s) + ".map") as f:
                            if json.load(f)["sources"]:
                                self.fail(f"{path}'s map names {s} and not the sources its own map names")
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
        return packages, copied, prebuilt

    def test_the_built_notices_are_the_ones_the_bundle_gives_now(self):
        with open(self.fresh, encoding="utf-8") as f:
            self.assertEqual(self.text, f.read(), "the build's copyright file is stale: rebuild")

    def test_every_package_in_the_bundle_and_no_other_has_a_paragraph_with_its_version(self):
        bundled, copied, _ = self.bundled()
        self.assertGreater(len(bundled), 100)
        listed = {pattern[len("ui/"):-len("/*")] for pattern in paragraphs(self.text) if pattern.startswith("ui/") and pattern.endswith("/*")}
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
        # The program's sources have a paragraph of their own that carries them, after ours.
        self.assertIn(["src/*"], [p["files"] for p in self.files])
        program = self.paragraph("src/*")
        self.assertGreater(self.files.index(program), 0)
        self.assertIn("Apache-2.0", licence_names(program["license"]))
        for library in libraries:
            with self.subTest(library=library["Name"]):
                self.assertLessEqual(licence_names(library["License"].split("\n")[0]), licence_names(program["license"]))
                self.assertCarries(program, library, in_copyright=True)
                self.assertNotIn(library["Name"], self.files[0]["text"])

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

    def applying(self, source_file):
        """The paragraph that applies to a file of the source tree: the last one that matches it."""
        found = [p for p in self.files if any(fnmatch.fnmatchcase(source_file, pattern) for pattern in p["files"])]
        self.assertTrue(found, f"no paragraph names {source_file}")
        return found[-1]

    def test_code_prebuilt_into_packages_has_the_notices_of_its_packages(self):
        _, _, prebuilt = self.bundled()
        listed = debian_read("paragraphs", os.path.join(LIBRARIES, "prebuilt"))
        held = set().union(*prebuilt.values())
        # The diagram parser's prebuilt chunks hold Chevrotain, Langium and the language server's
        # libraries, and a webpack build of vscode-uri whose sources name no package.
        self.assertLessEqual({"chevrotain", "langium", "vscode-jsonrpc", "vscode-languageserver-protocol", None},
                             {name for outer, name, _, _ in held if outer == "@mermaid-js/parser"})
        for asset, origins in sorted(prebuilt.items()):
            for outer, name, version, url in sorted(origins, key=str):
                with self.subTest(asset=asset, package=outer, inner=name or url):
                    if name is None:
                        claim = [e for e in listed if any(url.startswith(p) for p in e.get("Sources", "").split("\n") if p)]
                        self.assertEqual(len(claim), 1, f"{url} is claimed by no notice, or by several")
                        name, version = claim[0]["Name"], claim[0]["Version"]
                    # The paragraphs of the package's files that hold others' code.
                    held_by = [p for p in self.files if p["files"][0].startswith(f"ui/node_modules/{outer}/") and p["files"] != [f"ui/node_modules/{outer}/*"]]
                    blocks = {}
                    for p in held_by:
                        for m in re.finditer(r"^(\S+) (\S+), ([^\n]+):\n\n(.*?)(?=\n\n\S+ \S+, [^\n]+:\n\n|\Z)", p["text"], re.M | re.S):
                            blocks.setdefault((m.group(1), m.group(2)), (m.group(3), m.group(4), p))
                    found = [k for k in blocks if k[0] == name and (version is None or k[1] == version)]
                    self.assertTrue(found, f"{asset} holds code of {name} {version or ''} that the notices lack")
                    licence, text, p = blocks[found[0]]
                    self.assertLessEqual(licence_names(licence), licence_names(p["license"]))
                    self.assertRegex(text, r"^Copyright \S")
                    self.assertGreater(len(text.split("\n")), 2)
                    if "Apache-2.0" in licence_names(licence):
                        self.assertIn("/usr/share/common-licenses/Apache-2.0", text)

    def test_every_shipped_font_has_the_licence_holders_and_reserved_names_its_name_table_states(self):
        _, copied, _ = self.bundled()
        fonts = sorted(f for f in copied if re.search(r"\.(woff2?|ttf|otf)$", f))
        self.assertEqual(len([f for f in fonts if "KaTeX_" in f]), 20)
        r = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "read_font_names.py"),
                            *(os.path.join(self.dist, f) for f in fonts)], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = json.loads(r.stdout)
        for font in fonts:
            with self.subTest(font=font):
                record = names[os.path.join(self.dist, font)]
                if not record["license"]:
                    continue
                origin = next(os.path.relpath(c, SOURCE) for c in self.origins(font, copied[font]))
                p = self.applying(origin)
                # The licence the font states, by the SPDX name of each one fonts use.
                stated = {"OFL-1.1"} if re.search(r"SIL Open Font License,? Version 1\.1", record["license"]) else set()
                self.assertTrue(stated, f"a licence this test does not know: {record['license']}")
                self.assertLessEqual(stated, licence_names(p["license"]))
                for line in (record["copyright"] or "").splitlines():
                    if line.strip():
                        self.assertIn(line.strip(), p["copyright"])
                for reserved in re.findall(r"Reserved Font Names? [^.\n]+", record["license"]):
                    self.assertIn(reserved, flat(p["text"]))
                # The licence's full text, not a pointer: Debian keeps no copy of it.
                for part in ("SIL OPEN FONT LICENSE", "Version 1.1 - 26 February 2007", "PREAMBLE", "DEFINITIONS",
                             "PERMISSION & CONDITIONS", "TERMINATION", "DISCLAIMER"):
                    self.assertIn(part, p["text"])

    def origins(self, asset, packages):
        """The files of the packages that a file the build copied is a copy of."""
        with open(os.path.join(self.dist, asset), "rb") as f:
            data = f.read()
        found = []
        for d, _, files in (w for package in sorted(packages) for w in os.walk(os.path.join(UI, package))):
            for name in files:
                path = os.path.join(d, name)
                if os.path.getsize(path) == len(data):
                    with open(path, "rb") as f:
                        if f.read() == data:
                            found.append(path)
        return found

    def test_every_licence_a_package_s_licence_files_grant_is_named(self):
        # The grant of each licence, as its text words it.
        grants = {
            "MIT": r"Permission is hereby granted, free of charge, to any person obtaining",
            "ISC": r"Permission to use, copy, modify, and(/or)? distribute this software for any purpose with or without fee is "
                   r"hereby granted, provided that the above copyright notice",
            "Apache-2.0": r"Apache License\s+Version 2\.0, January 2004",
        }
        for paragraph in self.files:
            pattern = paragraph["files"][0]
            if not (pattern.startswith("ui/") and pattern.endswith("/*")):
                continue
            folder = os.path.join(SOURCE, pattern[:-2])
            texts = []
            for name in sorted(os.listdir(folder)):
                if re.match(r"(licen[cs]e|copying)([-._]|$)", name, re.I):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        # Not the licences of what the package's own build bundles into its
                        # tools (vite's), which are no part of ours.
                        texts.append(flat(f.read().split("# Licenses of bundled dependencies")[0]))
            for licence, grant in grants.items():
                if any(re.search(grant, t) for t in texts):
                    with self.subTest(package=pattern, licence=licence):
                        self.assertIn(licence, licence_names(paragraph["license"]))

    def test_licence_exceptions_are_written_as_the_format_names_them(self):
        # "Apache-2.0 with LLVM exception": a word, then "exception".
        synopses = [p["license"] for p in self.files]
        with open(os.path.join(LIBRARIES, "onnxruntime-wasm"), encoding="utf-8") as f:
            self.assertIn("with LLVM exception", f.read())
        for synopsis in synopses:
            for licence in re.split(r" and | or ", synopsis):
                if " with " in licence:
                    with self.subTest(licence=licence):
                        self.assertRegex(licence, r"^\S+ with (?!\S*exception)\S+ exception$")

    def test_the_build_ships_no_source_maps(self):
        # The notices are written from the chunks' source maps, which the build makes for that alone.
        self.assertEqual(glob.glob(os.path.join(BUILD, "ui/dist/**/*.map"), recursive=True), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
