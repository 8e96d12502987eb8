"""Real key events for the benchmarks: made through the X server's XTEST extension on a display,
so they take the same path as a user's keys (X server, GTK, WebKit, the page)."""

import ctypes
import time


class XTest:
    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())

    def code(self, keysym):
        return self.x.XKeysymToKeycode(self.dpy, keysym)

    def type(self, text):
        """Lower-case letters and spaces, each pressed and released, all sent at once."""
        for ch in text:
            code = self.code(ord(ch))
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XSync(self.dpy, 0)

    def press(self, keysyms):
        """Presses the keys in order, releases them; the time of the last press in ms."""
        codes = [self.code(k) for k in keysyms]
        for c in codes[:-1]:
            self.xtst.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        self.x.XSync(self.dpy, 0)
        t0 = time.time() * 1000
        self.xtst.XTestFakeKeyEvent(self.dpy, codes[-1], 1, 0)
        self.x.XFlush(self.dpy)
        for c in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        self.x.XSync(self.dpy, 0)
        return t0
