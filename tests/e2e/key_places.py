"""Keys pressed by their place on the keyboard, whatever the layout, as a user's hand presses them:
XKB names the places ("AD06" is where a US keyboard has Y and a German one Z, "LCTL" the left
Control), and XTEST presses the key codes found there."""

import ctypes
import re
import subprocess


def key_codes(desktop):
    """Place name → key code, from the server's keyboard description."""
    text = subprocess.run(["xkbcomp", "-xkb", desktop.display, "-"], env=desktop.env, capture_output=True,
                          text=True, timeout=20, check=True).stdout
    return {name: int(code) for name, code in re.findall(r"^\s*<(\w+)>\s*=\s*(\d+);", text, re.M)}


def set_layout(desktop, layout):
    subprocess.run(["setxkbmap", layout], env=desktop.env, check=True, timeout=20)


def tap(desktop, *places):
    """Presses the keys at `places` in order and releases them in reverse."""
    codes = key_codes(desktop)
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(desktop.display.encode())
    if not display:
        raise AssertionError("cannot open " + desktop.display)
    try:
        for place in places:
            xtst.XTestFakeKeyEvent(display, codes[place], 1, 0)
        for place in reversed(places):
            xtst.XTestFakeKeyEvent(display, codes[place], 0, 0)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)
