#!/usr/bin/env python3
"""Start-up time and memory of the program against a minimal two-window WebKitGTK program,
measured in the same run on the same private X server, and the bridge's round trip.

    python3 bench/startup_memory.py build/src/zorvek build/bench/bench_minimal_shell [runs] [off,on]

Start-up: process start until both windows' pages have finished loading, and for the program
until the bar's own code sends its first command and until the bar lays itself out (its first
resize), each against the reference's ready time (both its pages loaded). Memory: the
proportional set size (PSS) of the process and all its children (web and network processes),
once loaded, in all and its anonymous part (the steadier figure on a shared machine). Both
programs run in the same compositing mode, once with WebKit's accelerated compositing off and
once on, so each ratio compares like with like. Round trips: a small command and a 10 MB reply through the bridge, timed inside the
page."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402


def tree(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return out


def web_pids(pids):
    """The web content processes among `pids`."""
    def comm(p):
        try:
            with open(f"/proc/{p}/comm") as f:
                return f.read().strip()
        except OSError:
            return ""
    return [p for p in pids if comm(p).startswith("WebKitWebProces")]


def pss_kib(pids):
    """(total PSS, anonymous PSS) in KiB."""
    total = anon = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                    elif line.startswith("Pss_Anon:"):
                        anon += int(line.split()[1])
        except OSError:
            pass
    return total, anon


def start_once(desktop, binary, compositing, bar=False):
    """Milliseconds from process start until both pages are loaded; with `bar`, also until the
    bar's first command and until it lays itself out (its first resize_overlay): None for the
    reference. Then the memory at rest."""
    env = dict(desktop.env, ZORVEK_LOG="debug" if bar else "info", ZORVEK_COMPOSITING=compositing)
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    if compositing == "off":
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    t0 = time.monotonic()
    p = subprocess.Popen([binary], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    loaded, first_call, laid_out, loaded_ms = set(), None, None, None
    while len(loaded) < 2 or (bar and laid_out is None):
        line = p.stderr.readline()
        if not line:
            raise RuntimeError(f"{binary} ended before both pages loaded")
        now = (time.monotonic() - t0) * 1000
        if "page loaded: " in line:
            loaded.add(line.rsplit("page loaded: ", 1)[1].strip())
            if len(loaded) == 2:
                loaded_ms = now
        elif " command " in line and line.rstrip().endswith(" from main"):
            first_call = first_call or now
            if " command resize_overlay " in line:
                laid_out = now
    time.sleep(1.0)  # let the web processes settle before reading memory
    total, anon = pss_kib(tree(p.pid))
    p.terminate()
    p.wait(timeout=10)
    return loaded_ms, total, anon, first_call, laid_out


def spread(values):
    return f"{min(values):.2f}-{max(values):.2f}"


def automatic_mode(desktop, binary):
    """The compositing mode the program picks by itself on this display."""
    env = dict(desktop.env, ZORVEK_LOG="info")
    env.pop("ZORVEK_COMPOSITING", None)
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    p = subprocess.Popen([binary], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    try:
        for line in p.stderr:
            if " compositing " in line:
                return line.split(" compositing ", 1)[1].strip()
        return "unknown"
    finally:
        p.terminate()
        p.wait(timeout=10)


TIMED = ("const done = arguments[arguments.length - 1]; (async () => {"
         " const h = window.webkit.messageHandlers.zorvek;"
         # As the page wrapper calls: one JSON text each way.
         " const call = () => h.postMessage(JSON.stringify(%s)).then(t => t, e => e.message)"
         "   .then(t => t.startsWith('!') ? Promise.reject(t.slice(1)) : JSON.parse(t));"
         " for (let i = 0; i < 3; i++) await call();"
         " const t = performance.now(); for (let i = 0; i < %d; i++) await call();"
         " done((performance.now() - t) / %d); })();")


def round_trips(desktop, binary):
    """Milliseconds per call: a small command, and a 10 MB reply (a 10 MB text selected through
    the SQL plug-in, against the same query answering 1 byte)."""
    desktop.env.pop("ZORVEK_LOG", None)  # no per-command log line in the timing
    driver = WebDriver(desktop, os.path.abspath(binary))
    try:
        driver.switch_to_label("dashboard")
        driver.invoke("plugin:sql|load", {"db": "sqlite:zorvek.db"})
        query = ("{cmd: 'plugin:sql|select', args: {db: 'sqlite:zorvek.db', values: [%d],"
                 " query: 'SELECT hex(zeroblob($1)) AS data'}}")
        big = driver.run_async(TIMED % (query % 5_000_000, 10, 10))
        tiny = driver.run_async(TIMED % (query % 1, 10, 10))
        small = driver.run_async(TIMED % ("{cmd: 'get_app_version', args: {}}", 500, 500))
        return small, big, tiny
    finally:
        driver.quit()


def main():
    program, reference = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    modes = sys.argv[4].split(",") if len(sys.argv) > 4 else ("off", "on")
    desktop = Desktop(1920, 1080)
    try:
        print(f"the program's own choice on this display: compositing {automatic_mode(desktop, program)}")
        for mode in modes:
            results = {program: [], reference: []}
            for _ in range(runs):  # interleaved, so drift hits both alike
                for binary in (reference, program):
                    results[binary].append(start_once(desktop, binary, mode, bar=binary == program))
            med = {b: [statistics.median(r[i] for r in rs) for i in range(3)] for b, rs in results.items()}
            p, r = med[program], med[reference]
            pairs = list(zip(results[program], results[reference]))
            ready = lambda i: [a[i] / b[0] for a, b in pairs]  # noqa: E731 - each run against the reference's ready time
            print(f"compositing {mode}, median of {runs} (each run's ratio: its range):")
            print(f"  start-up    program {p[0]:7.0f} ms  reference {r[0]:7.0f} ms  ratio {p[0] / r[0]:.2f}"
                  f"  ({spread(ready(0))})")
            for i, what in ((3, "bar's first command"), (4, "bar laid out")):
                ms = statistics.median(a[i] for a, _ in pairs)
                print(f"  {what:<20} {ms:7.0f} ms  against the reference's ready {r[0]:.0f} ms:"
                      f" {statistics.median(ready(i)):.2f}  ({spread(ready(i))})")
            print(f"  PSS         program {p[1] / 1024:7.0f} MiB reference {r[1] / 1024:7.0f} MiB ratio {p[1] / r[1]:.2f}"
                  f"  ({spread([a[1] / b[1] for a, b in pairs])})")
            print(f"  anonymous   program {p[2] / 1024:7.0f} MiB reference {r[2] / 1024:7.0f} MiB ratio {p[2] / r[2]:.2f}"
                  f"  ({spread([a[2] / b[2] for a, b in pairs])})")
        small, big, tiny = round_trips(desktop, program)
        print(f"bridge round trip: small command {small:.3f} ms; 10 MB reply {big:.1f} ms"
              f" (same query with a 2-byte reply {tiny:.2f} ms)")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
