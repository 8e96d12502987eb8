#!/usr/bin/env python3
"""Latency of a global shortcut: from an XTEST key press to the shortcut's event arriving in the
bar's page, against the same kind of key press typed into the focused dashboard page (the ordinary
input path: X server, GTK, WebKit, a DOM keydown), measured in the same run on a private X server.

    python3 bench/shortcut_latency.py build/src/zorvek [presses]

Both times are taken on the wall clock: the press just before XTestFakeKeyEvent is flushed, the
arrival in the page as Date.now()."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402
from xtest import XTest  # noqa: E402

CONTROL_L, ALT_L = 0xFFE3, 0xFFE9


def switch(driver, label):
    for h in driver.handles():
        driver.switch(h)
        if driver.run("return window.__ZORVEK_WINDOW__ && window.__ZORVEK_WINDOW__.label") == label:
            return True
    return False


def hits(driver, label):
    switch(driver, label)
    return driver.run("return window.__benchHits.slice()")


def measure(driver, label, press):
    before = len(hits(driver, label))
    t0 = press()
    arrived = wait_for(lambda: (lambda h: h[before] if len(h) > before else None)(hits(driver, label)),
                       what="the key in the page")
    return arrived + 0.5 - t0


def main():
    binary = os.path.abspath(sys.argv[1])
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    desktop = Desktop(1920, 1080)
    try:
        driver = WebDriver(desktop, binary)
        wait_for(lambda: switch(driver, "main"), what="the bar")
        wait_for(lambda: "Registered shortcut: toggle_window" in driver.log_text(), what="the stored shortcuts")
        answer = driver.invoke("update_shortcuts", {"config": {"bindings": {
            "bench_ping": {"action": "bench_ping", "key": "ctrl+alt+p", "enabled": True}}}})
        assert answer == {"ok": None}, answer
        driver.run("window.__benchHits = []; const deliver = window.__zorvekEvent;"
                   "window.__zorvekEvent = (m) => { if (m.event === 'custom-shortcut-triggered')"
                   " window.__benchHits.push(Date.now()); deliver(m); }; return true;")
        wait_for(lambda: switch(driver, "dashboard"), what="the dashboard")
        driver.run("window.__benchHits = []; window.addEventListener('keydown', (e) => { if (e.code === 'KeyQ')"
                   " window.__benchHits.push(Date.now()); }, true); return true;")
        dashboard = wait_for(lambda: desktop.window_id("Zorvek \u2014 Dashboard"), what="the dashboard's window")
        desktop.x("xdotool", "windowactivate", "--sync", str(dashboard))

        xtest = XTest(desktop.display)
        shortcut, typed = [], []
        for _ in range(presses):
            shortcut.append(measure(driver, "main", lambda: xtest.press([CONTROL_L, ALT_L, ord("p")])))
            typed.append(measure(driver, "dashboard", lambda: xtest.press([ord("q")])))
        driver.quit()
    finally:
        desktop.close()

    def row(name, values):
        values = sorted(values)
        p90 = values[int(len(values) * 0.9) - 1]
        print(f"| {name} | {statistics.mean(values):.2f} ms | {statistics.median(values):.2f} ms | {p90:.2f} ms |")

    print(f"{presses} presses each")
    print("| path | mean | median | 90th percentile |")
    print("|---|---|---|---|")
    row("global shortcut: XTEST press -> event in the bar's page", shortcut)
    row("reference: XTEST press -> keydown in the focused page", typed)
    print(f"ratio of means: {statistics.mean(shortcut) / statistics.mean(typed):.2f}")


if __name__ == "__main__":
    main()
