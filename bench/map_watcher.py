"""Watches the root window of an X display for windows being mapped, for benchmarks that time
how soon a window appears."""

import ctypes
import ctypes.util
import os
import threading
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class MapWatcher:
    """Records the monotonic time of every window mapped on the root window, on a connection of its own."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        # The server goes away at the end while the thread still waits on it: end quietly then.
        self._on_io_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(lambda _: os._exit(0))
        self.x.XSetIOErrorHandler(self._on_io_error)
        self.dpy = self.x.XOpenDisplay(display.encode())
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.dpy)
        self.maps = []
        self.lock = threading.Lock()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        event = ctypes.create_string_buffer(192)  # XEvent is 24 longs
        while True:
            self.x.XNextEvent(self.dpy, event)
            if ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
                with self.lock:
                    self.maps.append(time.monotonic())

    def first_after(self, t):
        with self.lock:
            return next((m for m in self.maps if m >= t), None)
