"""Another X client that holds a global key grab, as a desktop's own shortcut would:
`python3 key_grabber.py KEYSYM MODIFIER...` grabs the combination on the root window, prints
"ready" once the server has it, and keeps it until it is stopped. `python3 key_grabber.py
--modifiers` prints the keyboard's modifier and lock state instead (a number, X11's mask)."""

import ctypes
import signal
import sys

MODIFIERS = {"shift": 1 << 0, "lock": 1 << 1, "ctrl": 1 << 2, "alt": 1 << 3, "numlock": 1 << 4, "super": 1 << 6}


def main():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    if sys.argv[1] == "--modifiers":
        x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        window, number, mask = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_uint()
        x.XQueryPointer(display, x.XDefaultRootWindow(display), ctypes.byref(window), ctypes.byref(window),
                        ctypes.byref(number), ctypes.byref(number), ctypes.byref(number), ctypes.byref(number),
                        ctypes.byref(mask))
        print(mask.value)
        return
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(sys.argv[1].encode()))
    mask = 0
    for name in sys.argv[2:]:
        mask |= MODIFIERS[name]
    x.XGrabKey(display, code, mask, x.XDefaultRootWindow(display), 0, 1, 1)  # GrabModeAsync
    x.XSync(display, 0)
    print("ready", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.pause()


if __name__ == "__main__":
    main()
