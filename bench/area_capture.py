#!/usr/bin/env python3
"""Area capture: the time from asking for it until the first selection window is mapped on the
X server, against the same program's whole-monitor capture with PNG encoding, in the same run on
the same private X server (2560x1440, the program's own bar and dashboard on a tiled background).

    python3 bench/area_capture.py build/src/zorvek [rounds]

Both are started the same way, through WebDriver in the bar's page, and timed from just before
that request: the area capture until the X server reports the window manager's frame of the
selection window mapped (a MapNotify on the root window, read by a thread on a connection of its
own), the whole-monitor capture until its reply (the picture's length only, so the PNG does not
travel through WebDriver) is back."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from map_watcher import MapWatcher  # noqa: E402
from desktop import PAGE_CALL, Desktop, WebDriver, wait_for  # noqa: E402


def main():
    binary = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    desktop = Desktop(2560, 1440)
    try:
        desktop.x("xsetroot", "-mod", "16", "16", "-fg", "#3b6ea5", "-bg", "#d8dee9")
        driver = WebDriver(desktop, binary)
        wait_for(lambda: desktop.window_id("Zorvek \u2014 Dashboard"), what="the dashboard")
        main_handle = driver.switch_to_label("main")
        watcher = MapWatcher(desktop.display)

        def selection_mapped():
            return "Screen Capture" in desktop.x("xwininfo", "-root", "-tree")

        area, whole = [], []
        for i in range(rounds + 1):
            driver.switch(main_handle)
            start = time.monotonic()
            driver.invoke("start_screen_capture")
            mapped = wait_for(lambda: watcher.first_after(start), what="the selection window's map")
            wait_for(selection_mapped, what="the selection window")
            driver.invoke("close_overlay_window")
            wait_for(lambda: not selection_mapped(), what="the selection window to close")

            t0 = time.monotonic()
            length = driver.run_async(
                PAGE_CALL + "pageCall('capture_to_base64', {})"
                ".then(a => arguments[arguments.length - 1]('ok' in a ? a.ok.length : -1));")
            t1 = time.monotonic()
            assert length > 0, "the whole-monitor capture failed"
            if i > 0:  # the first round warms both paths up
                area.append((mapped - start) * 1000)
                whole.append((t1 - t0) * 1000)
        a, w = statistics.median(area), statistics.median(whole)
        print(f"area capture, start -> selection window mapped: median {a:.1f} ms "
              f"(min {min(area):.1f}, max {max(area):.1f})")
        print(f"whole-monitor capture + PNG, 2560x1440:        median {w:.1f} ms "
              f"(min {min(whole):.1f}, max {max(whole):.1f})")
        print(f"ratio: {a / w:.2f}", flush=True)
        driver.quit()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
