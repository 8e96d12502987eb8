#!/usr/bin/env python3
"""The selection page, as a user meets it: from the screenshot shortcut's key press until the
selection page is on the screen (its instructions painted) and takes the pointer (a drag begun
right after the key press shows its box from where it began), against the same program's
whole-monitor capture with PNG encoding, in the same run on the same private X server
(2560x1440, the program's own bar and dashboard on a plain background).

    python3 bench/selection_page.py build/src/zorvek [rounds]

The keys and the pointer are real (XTEST); what the screen shows is read from the X server on a
connection of the benchmark's own. The whole-monitor capture is timed from the WebDriver request
in the bar's page until its reply (the picture's length only, so the PNG does not travel back)."""

import ctypes
import ctypes.util
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from map_watcher import MapWatcher  # noqa: E402
from desktop import PAGE_CALL, Desktop, WebDriver, wait_for  # noqa: E402

WIDTH, HEIGHT = 2560, 1440
BACKGROUND = "#808080"
PRESS, DRAG_TO = (2000, 1220), (2400, 1400)  # clear of the bar and the dashboard
DIMMED = (200, 1400)  # a point of the background: dimmed once the selection window shows
BANNER = (WIDTH // 2 - 200, 34, 400)  # a row through the instructions' text: x, y, width
Z_PIXMAP, ALL_PLANES = 2, 0xFFFFFFFF


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class X:
    """XTEST input and single-pixel reads on a connection of our own."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.t = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = display
        self.dpy = self.x.XOpenDisplay(display.encode())
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def keycode(self, name):
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))

    def keys(self, *names):
        codes = [self.keycode(n) for n in names]
        for c in codes:
            self.t.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        for c in reversed(codes):
            self.t.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        self.x.XFlush(self.dpy)

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XFlush(self.dpy)

    def button(self, pressed):
        self.t.XTestFakeButtonEvent(self.dpy, 1, 1 if pressed else 0, 0)
        self.x.XFlush(self.dpy)

    def lumas(self, x, y, width=1):
        """The luma of `width` pixels of one row of the screen."""
        image = self.x.XGetImage(self.dpy, self.root, x, y, width, 1, ALL_PLANES, Z_PIXMAP)
        out = []
        for i in range(width):
            pixel = self.x.XGetPixel(image, i, 0)
            r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
            out.append((r * 299 + g * 587 + b * 114) // 1000)
        image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))  # XDestroyImage, a macro
        return out

    def luma(self, x, y):
        return self.lumas(x, y)[0]


def one_round(x, maps):
    """Seconds from the key press until the selection window is mapped, until it shows (the screen
    dimmed), until its instructions are painted, and until the box of a drag begun the moment it
    showed is drawn from where it began (None when the drag was lost)."""
    x.move(*PRESS)
    start = time.monotonic()
    x.keys("Control_L", "Shift_L", "s")
    shown = painted = boxed = None
    steps, step = 40, 0
    deadline = start + 10
    while boxed is None and time.monotonic() < deadline:
        now = time.monotonic()
        if shown is None:
            # The drag begins the moment the window is seen: as a user who sees it begins.
            if x.luma(*DIMMED) < 110:
                shown = now
                x.button(True)
            continue
        if step < steps and now - shown >= step * 0.005:
            step += 1
            x.move(PRESS[0] + (DRAG_TO[0] - PRESS[0]) * step // steps, PRESS[1] + (DRAG_TO[1] - PRESS[1]) * step // steps)
        if painted is None:
            # Its white letters on the dark pill.
            row = x.lumas(*BANNER)
            if max(row) > 200 and min(row) < 60:
                painted = now
                deadline = min(deadline, now + 3)
            continue
        # The box's light left edge, just below where the drag began, on the dimmed screen.
        if x.luma(PRESS[0] + 1, PRESS[1] + 30) > 200 and x.luma(PRESS[0] - 6, PRESS[1] + 30) < 100:
            boxed = now
    mapped = maps.first_after(start)
    if boxed is None and os.environ.get("BENCH_SHOT"):
        import subprocess
        subprocess.run(["import", "-window", "root", os.environ["BENCH_SHOT"]], env=dict(os.environ, DISPLAY=x.display))
    # Let go where the drag ended (a selection that is taken closes the windows), else cancel.
    x.button(False)
    x.keys("Escape")
    if shown is None or painted is None:
        raise AssertionError("the selection window was never " + ("shown" if shown is None else "painted"))
    return mapped - start, shown - start, painted - start, None if boxed is None else boxed - start


def closed(driver, main_handle, selection_mapped):
    """Waits until no selection window is left (cancelled from the bar when Escape did not)."""
    try:
        wait_for(lambda: not selection_mapped(), timeout=5, what="the selection window to close")
    except AssertionError:
        driver.switch(main_handle)
        driver.invoke("close_overlay_window")
        wait_for(lambda: not selection_mapped(), what="the selection window to close")


def main():
    binary = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    desktop = Desktop(WIDTH, HEIGHT)
    try:
        desktop.x("xsetroot", "-solid", BACKGROUND)
        driver = WebDriver(desktop, binary)
        wait_for(lambda: desktop.window_id("Zorvek \u2014 Dashboard"), what="the dashboard")
        main_handle = driver.switch_to_label("main")
        # The screenshot shortcut opens the area selection when screenshots are not whole-screen.
        driver.run("localStorage.setItem('screenshot_config', JSON.stringify({mode: 'manual', autoPrompt: '', "
                   "enabled: false})); window.__replaced = true; location.reload();")
        wait_for(lambda: driver.switch_to_label("main") and driver.run(
            "return !window.__replaced && !!document.querySelector('[aria-label=\"Zorvek toolbar\"]')"),
            what="the bar again")
        wait_for(lambda: "Registered shortcut: screenshot" in driver.log_text(), what="the shortcuts")
        x = X(desktop.display)

        def selection_mapped():
            tree = desktop.x("xwininfo", "-root", "-tree")
            return any('"Screen Capture"' in line and desktop.geometry(int(line.split()[0], 16))["map_state"] ==
                       "IsViewable" for line in tree.splitlines() if line.strip().startswith("0x"))

        maps = MapWatcher(desktop.display)
        mapped_at, shown_at, paint, ready, whole = [], [], [], [], []
        for i in range(rounds + 1):
            # The selection windows are prepared again a moment after the last capture ended.
            time.sleep(1)
            mapped, shown, painted, boxed = one_round(x, maps)
            closed(driver, main_handle, selection_mapped)
            print(f"round {i}: mapped {mapped * 1000:.0f} ms, shown {shown * 1000:.0f} ms, painted {painted * 1000:.0f} ms, drag "
                  + ("lost" if boxed is None else f"drawn {boxed * 1000:.0f} ms"), file=sys.stderr, flush=True)
            driver.switch(main_handle)
            t0 = time.monotonic()
            length = driver.run_async(
                PAGE_CALL + "pageCall('capture_to_base64', {})"
                ".then(a => arguments[arguments.length - 1]('ok' in a ? a.ok.length : -1));")
            t1 = time.monotonic()
            assert length > 0, "the whole-monitor capture failed"
            if i > 0:  # the first round warms both paths up
                mapped_at.append(mapped * 1000)
                shown_at.append(shown * 1000)
                paint.append(painted * 1000)
                ready.append(None if boxed is None else max(painted, boxed) * 1000)
                whole.append((t1 - t0) * 1000)

        def line(what, values):
            print(f"{what:48} median {statistics.median(values):7.1f} ms (min {min(values):.1f}, max {max(values):.1f})")
        taken = [r for r in ready if r is not None]
        line("key press -> selection window mapped", mapped_at)
        line("key press -> selection window shown", shown_at)
        line("key press -> selection page painted", paint)
        if taken:
            line("key press -> painted and taking the pointer", taken)
        print(f"drags begun as the window showed and lost: {len(ready) - len(taken)} of {len(ready)}")
        line(f"whole-monitor capture + PNG, {WIDTH}x{HEIGHT}", whole)
        if taken:
            print(f"ratio (painted and taking the pointer / whole-monitor capture): "
                  f"{statistics.median(taken) / statistics.median(whole):.2f}", flush=True)
        driver.quit()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
