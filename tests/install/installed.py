"""What an install of the program holds, shared by the install and package tests."""

import os
import re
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
        f"{prefix}/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug",
    ])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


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
