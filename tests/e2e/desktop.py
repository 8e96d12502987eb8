"""A private desktop for end-to-end tests: Xvfb with openbox, isolated user directories, and
WebKit's WebDriver driving the real program. Everything started here is stopped on close().

A test that waits too long says why: a wait that times out, a test that runs past its time limit
and a script that runs past its own all report what was awaited, the windows on the X screen, the
processes and the last lines of every log of the desktop."""

import faulthandler
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

import crashes


class TimeoutError_(AssertionError):
    pass


# The desktops open now, and what the test is waiting for (innermost last): what a report shows.
_desktops = []
_awaiting = []


# How long a wait lasts by default: what takes a second on an idle machine takes many times that
# when the machine runs two test suites and a build at once. A wait that never ends is still
# stopped by the test's own time limit.
WAIT_TIMEOUT = 60.0


def wait_for(condition, timeout=WAIT_TIMEOUT, interval=0.05, what="condition"):
    """Polls `condition` until it returns a truthy value; that value is returned."""
    started = time.monotonic()
    deadline = started + timeout
    last_error = None
    polls, slowest = 0, 0.0
    _awaiting.append((what, started))
    try:
        while time.monotonic() < deadline:
            poll_started = time.monotonic()
            try:
                value = condition()
                if value:
                    return value
            except Exception as e:  # noqa: BLE001 - the condition may not be ready yet
                last_error = e
            polls += 1
            slowest = max(slowest, time.monotonic() - poll_started)
            time.sleep(interval)
        # How often it looked tells a condition that never came from one that came and went
        # between two slow looks.
        message = (f"timed out after {timeout:g} s waiting for {what}"
                   f" ({polls} looks, the slowest took {slowest:.2f} s)") + (
            f" (last error: {last_error})" if last_error else "")
        # A wait inside another wait reports only its own line; the outermost one tells the rest.
        raise TimeoutError_(message + ("" if len(_awaiting) > 1 else "\n" + report()))
    finally:
        _awaiting.pop()


def report():
    """What the test was doing and what the desktops hold now, for a failure message."""
    now = time.monotonic()
    lines = ["--- what the test was waiting for ---"]
    lines += [f"  {what} (for {now - since:.1f} s)" for what, since in _awaiting] or ["  nothing"]
    for desktop in list(_desktops):
        try:
            lines.append(desktop.describe())
        except Exception as e:  # noqa: BLE001 - a report never hides the failure it explains
            lines.append(f"--- desktop {desktop.display}: could not be described ({e}) ---")
    return "\n".join(lines)


class TimeLimitExceeded(BaseException):
    """A test ran past its time limit. Not an Exception, so that no wait or retry inside the test
    mistakes it for a condition that is not ready yet."""


def _limit_of(test):
    return float(getattr(test, "time_limit", TEST_TIME_LIMIT))


# Every test gets a time limit of its own (a class may set `time_limit`), so that one that hangs
# fails with a report of what it waited for while the script goes on, long before CTest's limit.
TEST_TIME_LIMIT = 150.0
_plain_run = unittest.TestCase.run


_results = []  # the runs' results, so that a script that stops itself still shows its failures


def _run_with_time_limit(self, result=None):
    if threading.current_thread() is not threading.main_thread():
        return _plain_run(self, result)
    if result is not None and result not in _results:
        _results.append(result)
    limit = _limit_of(self)

    def expired(_signum, _frame):
        raise TimeLimitExceeded(f"{self.id()} ran past its time limit of {limit:g} s\n" + report())
    previous = signal.signal(signal.SIGALRM, expired)
    started = time.monotonic()
    signal.setitimer(signal.ITIMER_REAL, limit)
    try:
        return _plain_run(self, result)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        took = time.monotonic() - started
        if took > limit / 2:
            sys.stderr.write(f"\n{self.id()} took {took:.0f} s of its {limit:g} s limit\n")


unittest.TestCase.run = _run_with_time_limit


def _stop_the_script(limit):
    """The script as a whole ran past its limit (a hang outside any test, say in a class's set-up):
    it reports, stops what it started and ends, before CTest would kill it without a word."""
    sys.stderr.write(f"\n=== the script ran past its limit of {limit:g} s and stops itself ===\n")
    for result in _results:
        for test, text in result.errors + result.failures:
            sys.stderr.write(f"--- failed before: {test.id()} ---\n{text}\n")
    faulthandler.dump_traceback(file=sys.stderr, all_threads=True)
    sys.stderr.write(report() + "\n")
    sys.stderr.flush()
    for desktop in list(_desktops):
        desktop.close()
    os._exit(3)


LOG_LINES = 60  # of each log, in a report

# CTest passes its own limit less a margin; run by hand, a script gets the same default.
SCRIPT_TIME_LIMIT = float(os.environ.get("ZORVEK_E2E_SCRIPT_LIMIT", "570"))
_watchdog = threading.Timer(SCRIPT_TIME_LIMIT, _stop_the_script, args=(SCRIPT_TIME_LIMIT,))
_watchdog.daemon = True
_watchdog.start()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Xorg with the dummy driver: the only server here with several real RandR outputs (Xvfb shows GDK
# one monitor). The virtual screen is large enough for two monitors side by side.
DUMMY_XORG_CONF = """Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 6400 2160
  EndSubSection
EndSection
"""


class Desktop:
    """With `monitors` (a list of (width, height) laid out left to right, the first primary) the
    desktop runs on Xorg's dummy driver with one RandR output per monitor; else on Xvfb."""

    def __init__(self, width=2560, height=1440, window_manager=True, monitors=None):
        self.tmp = tempfile.mkdtemp(prefix="zorvek-e2e-")
        self.cores = os.path.join(self.tmp, "cores")
        os.mkdir(self.cores)
        self.procs = []
        self.display = "(starting)"
        _desktops.append(self)
        try:
            self._start(width, height, window_manager, monitors)
        except BaseException:
            self.close()
            raise

    def _start(self, width, height, window_manager, monitors):
        r, w = os.pipe()
        if monitors:
            conf = os.path.join(self.tmp, "xorg.conf")
            with open(conf, "w") as f:
                f.write(DUMMY_XORG_CONF)
            server = ["Xorg", "-config", conf, "-logfile", os.path.join(self.tmp, "xorg.log"), "-noreset",
                      "-nolisten", "tcp", "-novtswitch", "-sharevts", "-displayfd", str(w)]
        else:
            server = ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"]
        self.xvfb = subprocess.Popen(server, pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(self.xvfb)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.tmp,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "run"),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "ZORVEK_LOG": "debug",
            # A GTK, WebKit or JSC object given up off the main thread ends the program at once.
            "ZORVEK_THREAD_CHECK": "abort",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        # Which hosted service the program talks to is each test's own choice.
        self.env.pop("APP_ENDPOINT", None)
        self.env.pop("API_ACCESS_KEY", None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        if monitors:
            self._lay_out(monitors)
        if window_manager:
            self._start_window_manager()

    def _start_window_manager(self):
        # Started again if it ends before managing the screen; what it said is kept for the error.
        path = os.path.join(self.tmp, "openbox.log")
        for attempt in range(2):
            with open(path, "a") as log:
                wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
            self.procs.append(wm)
            wait_for(lambda: wm.poll() is not None or "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                     self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), what="the window manager")
            if wm.poll() is None:
                self._wait_until_managing()
                return
        with open(path, errors="replace") as log:
            said = log.read()[-2000:]
        raise TimeoutError_(f"the window manager ended twice (status {wm.returncode}); it said: {said!r}")

    PROBE_TITLE = "zorvek-window-manager-probe"

    def _wait_until_managing(self):
        """Waits until the window manager manages a window mapped now. openbox announces itself
        before it has started: a window mapped in between has its map request read into openbox's
        queue while it starts, and openbox then sleeps with it there until some other event wakes
        it, so that window stays unmapped. The probe's root property change is such an event."""
        probe = subprocess.Popen(["xmessage", "-title", self.PROBE_TITLE, "probe"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def probe_managed():
            self.x("xprop", "-root", "-f", "ZORVEK_WM_PROBE", "8s", "-set", "ZORVEK_WM_PROBE", "1")
            return self.PROBE_TITLE in self.x("wmctrl", "-l")
        try:
            wait_for(probe_managed, what="the window manager managing a new window")
        finally:
            probe.terminate()
            probe.wait()
        wait_for(lambda: self.PROBE_TITLE not in self.x("wmctrl", "-l"), what="the probe window gone")

    def _lay_out(self, monitors):
        def xrandr(*args):
            subprocess.run(["xrandr", *args], env=self.env, check=True, capture_output=True, timeout=20)
        layout, left = [], 0
        for i, (width, height) in enumerate(monitors):
            mode = f"zorvek_{width}x{height}"
            # A mode line of the monitor's size (timings need only be plausible for the dummy driver).
            xrandr("--newmode", mode, "100", str(width), str(width + 48), str(width + 80), str(width + 160),
                   str(height), str(height + 3), str(height + 8), str(height + 30), "+hsync", "+vsync")
            xrandr("--addmode", f"DUMMY{i}", mode)
            layout += ["--output", f"DUMMY{i}", "--mode", mode, "--pos", f"{left}x0"] + (["--primary"] if i == 0 else [])
            left += width
        xrandr(*layout)

    def x(self, *cmd):
        """Runs an X11 tool on this desktop and returns its output."""
        return subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=20).stdout

    def window_id(self, name):
        """The managed (mapped) window whose title is exactly `name`."""
        clients = self.x("xprop", "-root", "_NET_CLIENT_LIST").split("#")[-1]
        for wid in (int(w.strip(), 16) for w in clients.split(",") if w.strip().startswith("0x")):
            title = self.x("xprop", "-id", str(wid), "_NET_WM_NAME").split("=", 1)[-1].strip()
            if title == '"' + name + '"':
                return wid
        return None

    def geometry(self, wid):
        """Absolute position and size of a window, as xwininfo reports them."""
        info = self.x("xwininfo", "-id", str(wid))
        g = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            for line in info.splitlines():
                if line.strip().startswith(label + ":"):
                    g[key] = int(line.split(":")[1])
        g["map_state"] = next((line.split(":")[1].strip() for line in info.splitlines()
                               if "Map State:" in line), "")
        return g

    def prop(self, wid, name):
        return self.x("xprop", "-id", str(wid), name)

    def start(self, cmd, **kwargs):
        p = subprocess.Popen(cmd, env=self.env, **kwargs)
        self.procs.append(p)
        return p

    def describe(self):
        """The windows on this desktop, the processes started here and the last lines of every log
        in its folder."""
        lines = [f"--- desktop {self.display} ---", "processes started here:"]
        for p in self.procs:
            state = "running" if p.poll() is None else f"ended with status {p.returncode}"
            lines.append(f"  {os.path.basename(str(p.args[0]))} (pid {p.pid}): {state}")
        if self.display != "(starting)" and self.xvfb.poll() is None:
            lines.append("windows the window manager lists (id, desktop, x, y, width, height, host, title):")
            lines += ["  " + line for line in self.x("wmctrl", "-lG").splitlines()] or ["  none"]
            lines.append("active window: " + self.x("xprop", "-root", "_NET_ACTIVE_WINDOW").strip())
        crashed = crashes.crashes(self.cores)
        if crashed:
            lines += ["--- processes that crashed, with the stack of the thread that took the signal ---"] + crashed
        for name in sorted(os.listdir(self.tmp)):
            path = os.path.join(self.tmp, name)
            if name.endswith(".log") and os.path.isfile(path):
                with open(path, errors="replace") as f:
                    tail = f.readlines()[-LOG_LINES:]
                lines.append(f"--- last {len(tail)} lines of {name} ---")
                lines.append("".join(tail).rstrip("\n"))
        return "\n".join(lines)

    def close(self):
        if self in _desktops:
            _desktops.remove(self)
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


# For a script run in a page: `pageCall(cmd, args)` calls a command as the page wrapper does, and
# resolves with {ok: value} or {err: text}. The call goes as one JSON text; the program hands its
# answer (the value's JSON text, or "!" and the error text) over as the promise's rejection.
PAGE_CALL = """
const pageCall = (cmd, args) => window.webkit.messageHandlers.zorvek.postMessage(JSON.stringify({cmd, args}))
  .then(text => text, e => e instanceof Error ? e.message : e)
  .then(text => typeof text !== "string" ? {err: `an answer in an unknown form: ${String(text)}`}
    : text.startsWith("!") ? {err: text.slice(1)} : {ok: JSON.parse(text)});
"""


class WebDriver:
    """The W3C WebDriver protocol over HTTP, just what the tests use."""

    # A driver that does not come up (its port taken meanwhile by another program, say) is a
    # failure outside the program under test: its start is tried again, with the reason said.
    START_ATTEMPTS = 3
    # A request unanswered for this long means the driver or the program is stuck: later requests
    # fail at once instead of each waiting as long again.
    STUCK_AFTER = 30.0
    SCRIPT_TIMEOUT = 120

    def __init__(self, desktop, binary, args=("--automation",)):
        self.log = open(os.path.join(desktop.tmp, "app.log"), "w+")
        self.stuck = None
        for attempt in range(1, self.START_ATTEMPTS + 1):
            self.port = free_port()
            self.base = f"http://127.0.0.1:{self.port}"
            # A process group of its own: stopping it stops the program it started too. The driver,
            # the program and its web processes write their core dumps into the desktop's folder
            # of cores, so that a failure names what crashed.
            self.driver = desktop.start(["WebKitWebDriver", f"--port={self.port}"], stdout=self.log,
                                        stderr=self.log, start_new_session=True, cwd=desktop.cores,
                                        preexec_fn=crashes.core_limit_unlimited)
            why = self._why_not_ready()
            if why is None:
                break
            self.driver.kill()
            self.driver.wait()
            sys.stderr.write(f"WebKitWebDriver on port {self.port} did not start (attempt {attempt} of "
                             f"{self.START_ATTEMPTS}): {why}\n")
            if attempt == self.START_ATTEMPTS:
                raise AssertionError(f"WebKitWebDriver did not start: {why}\n" + report())
        # Scripts may wait as long as the machine needs (a 64 MiB message on a busy machine takes
        # more than the default half minute); the test's own time limit still ends a hang.
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)},
                                                 "timeouts": {"script": self.SCRIPT_TIMEOUT * 1000}}}}
        self.session = self._request("POST", "/session", caps)["value"]["sessionId"]

    def _why_not_ready(self):
        """None once the driver answers that it is ready; else what went wrong."""
        deadline = time.monotonic() + 20
        last = "no answer"
        while time.monotonic() < deadline:
            if self.driver.poll() is not None:
                return f"it ended with status {self.driver.returncode}; it said: {self.log_tail(5).strip()!r}"
            try:
                with urllib.request.urlopen(self.base + "/status", timeout=5) as r:
                    if json.loads(r.read())["value"]["ready"]:
                        return None
                    last = "it answered that it is not ready"
            except Exception as e:  # noqa: BLE001 - not listening yet
                last = str(e)
            time.sleep(0.05)
        return f"not ready after 20 s ({last})"

    def _request(self, method, path, body=None, timeout=60):
        if self.stuck:
            raise AssertionError(f"{method} {path} not sent: the driver stopped answering earlier ({self.stuck})")
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        started = time.monotonic()
        _awaiting.append((f"the driver's answer to {method} {path}", started))
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors="replace")
            if "invalid session id" in text:
                # The session is gone (with the program, or lost by the driver): what they said
                # last is the only clue, and nothing sent later can be answered.
                self.stuck = f"the session was lost before {method} {path}"
                text += "\n" + report()
            raise AssertionError(f"{method} {path}: {e.code} {text}") from None
        except (TimeoutError, urllib.error.URLError) as e:
            self.stuck = f"{method} {path} unanswered after {time.monotonic() - started:.0f} s: {e}"
            raise AssertionError(self.stuck + "\n" + report()) from None
        except TimeLimitExceeded:
            if time.monotonic() - started >= self.STUCK_AFTER:
                self.stuck = f"{method} {path} unanswered after {time.monotonic() - started:.0f} s"
            raise
        finally:
            _awaiting.pop()

    def lost(self):
        """Why the session no longer answers (None while it does): asked once the program is up,
        since a session can be lost before its first command."""
        try:
            self.handles()
            return None
        except AssertionError as e:
            return str(e).splitlines()[0]

    def log_tail(self, lines=40):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return "".join(f.readlines()[-lines:])

    def _get(self, path):
        return self._request("GET", path)

    def cmd(self, method, path, body=None):
        return self._request(method, f"/session/{self.session}{path}", body)["value"]

    def handles(self):
        return self.cmd("GET", "/window/handles")

    def switch(self, handle):
        self.cmd("POST", "/window", {"handle": handle})

    def run_async(self, script, *args):
        return self._script("/execute/async", script, args)

    def run(self, script, *args):
        return self._script("/execute/sync", script, args)

    def _script(self, kind, script, args):
        # Answered within the session's script timeout, so the HTTP wait is a little longer.
        return self._request("POST", f"/session/{self.session}{kind}", {"script": script, "args": list(args)},
                             timeout=self.SCRIPT_TIMEOUT + 30)["value"]

    def switch_to_label(self, label, timeout=WAIT_TIMEOUT):
        """Makes the window with this label current; waits until its page is there."""
        def find():
            for h in self.handles():
                self.switch(h)
                try:
                    if self.run("return window.__ZORVEK_WINDOW__ && window.__ZORVEK_WINDOW__.label") == label:
                        return h
                except AssertionError:
                    pass
            return None
        return wait_for(find, timeout=timeout, what=f"window {label}")

    def invoke(self, cmd, args=None):
        """Calls a command through the bridge of the current window: {"ok": value} or {"err": text}."""
        return self.run_async(PAGE_CALL + "pageCall(arguments[0], arguments[1]).then(arguments[arguments.length - 1]);",
                              cmd, args if args is not None else {})

    def log_text(self):
        """What the driver and the program wrote so far."""
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def quit(self):
        try:
            self._request("DELETE", f"/session/{self.session}", timeout=20)
        except Exception:  # noqa: BLE001 - the program may already be gone
            pass
        self.log.close()

    def stop(self):
        """Ends the driver and the program it started, without asking either."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.driver.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.driver.wait(timeout=5)
                break
            except subprocess.TimeoutExpired:
                continue
        self.log.close()
