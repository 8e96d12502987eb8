"""What an install of the program holds, shared by the install and package tests."""

import os
import re
import shutil
import struct
import subprocess

BUILD = os.environ.get("ZORVEK_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
VERSION = os.environ.get("ZORVEK_VERSION", "0.1.10")
APP_ID = os.environ.get("ZORVEK_APP_ID", "com.zorvek.desktop")


def build_id(path):
    notes = subprocess.run(["readelf", "--notes", path], capture_output=True, text=True, check=True).stdout
    return re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)


def expected_files(prefix, program):
    """Every file an install under `prefix` holds, for the program built at `program`."""
    identity = build_id(program)
    icons = f"{prefix}/share/icons/hicolor"
    return sorted([
        f"{prefix}/bin/zorvek",
        f"{prefix}/share/applications/{APP_ID}.desktop",
        f"{icons}/scalable/apps/{APP_ID}.svg",
        f"{icons}/48x48/apps/{APP_ID}.png",
        f"{icons}/128x128/apps/{APP_ID}.png",
        f"{icons}/256x256/apps/{APP_ID}.png",
        f"{prefix}/share/metainfo/{APP_ID}.metainfo.xml",
        f"{prefix}/share/man/man1/zorvek.1.gz",
        f"{prefix}/share/doc/zorvek/copyright",
        f"{prefix}/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug",
    ])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def readelf(*args):
    return subprocess.run(["readelf", *args], capture_output=True, text=True, check=True).stdout


# The hardening a program should show once linked, each by the mark hardening-check reads.
HARDENING = {"PIE", "read-only relocations", "immediate binding", "stack protector", "fortified functions"}


def hardening_marks(path):
    """The hardening features the linked program at `path` shows."""
    dynamic = readelf("--dynamic", path)
    imported = set()
    for line in readelf("--dyn-syms", "--wide", path).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == "UND":
            imported.add(fields[7].split("@")[0])
    marks = {
        "PIE": re.search(r"\(FLAGS_1\).*\bPIE\b", dynamic),
        "read-only relocations": re.search(r"^\s*GNU_RELRO\b", readelf("--program-headers", "--wide", path), re.M),
        "immediate binding": re.search(r"\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b", dynamic),
        # A function with a canary calls this when the canary was overwritten.
        "stack protector": "__stack_chk_fail" in imported,
        # A fortified copy or format calls the C library's checked variant, e.g. __memcpy_chk.
        "fortified functions": any(re.fullmatch(r"__\w+_chk", name) for name in imported),
    }
    return {name for name, shown in marks.items() if shown}


def compile_options(path):
    """For each C or C++ source compiled by GCC into the program whose debug information is at
    `path`, the options GCC recorded (DW_AT_producer): stack clash protection leaves no mark of its
    own in a program whose functions need no probe."""
    units, unit = {}, {}
    # e.g. "<d>   DW_AT_producer    : (indirect string, offset: 0x90): GNU C++20 12.2.0 -O2 ..."
    attribute = re.compile(r"\bDW_AT_(producer|name)\s*:\s*(?:\(.*?\):\s*)?(.*)$")
    for line in readelf("--debug-dump=info", "--dwarf-depth=1", path).splitlines():
        if "Compilation Unit @" in line:
            unit = {}
        elif m := attribute.search(line):
            unit.setdefault(m.group(1), m.group(2))
        if unit.get("producer", "").startswith("GNU C") and "name" in unit:
            units[unit["name"]] = unit["producer"].split()
    return units


def unhardened_units(path):
    """The sources in `path`'s debug information compiled without optimisation, stack protector or
    stack clash protection, each with what it lacks; None when it records no GCC compilation."""
    units = compile_options(path)
    if not units:
        return None
    lacking = {}
    for name, options in units.items():
        levels = [o for o in options if re.fullmatch(r"-O\w*", o)]
        missing = [o for o in ("-fstack-protector-strong", "-fstack-clash-protection") if o not in options]
        if not levels or levels[-1] == "-O0":
            missing.append("-O")
        if missing:
            lacking[name] = missing
    return lacking


def hardening_check(path):
    """Debian's hardening-check on `path` (None where it is not installed): its status and report.
    Control-flow protection is left out: Debian 12 does not build with it."""
    if not shutil.which("hardening-check"):
        return None
    r = subprocess.run(["hardening-check", "--nocfprotection", path], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def sections(path):
    return subprocess.run(["readelf", "--section-headers", "--wide", path],
                          capture_output=True, text=True, check=True).stdout


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
    return keys
