"""A private desktop for end-to-end tests: Xvfb with openbox, isolated user directories, and
WebKit's WebDriver driving the real program. Everything started here is stopped on close()."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request


class TimeoutError_(AssertionError):
    pass


def wait_for(condition, timeout=20.0, interval=0.05, what="condition"):
    """Polls `condition` until it returns a truthy value; that value is returned."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # noqa: BLE001 - the condition may not be ready yet
            last_error = e
        time.sleep(interval)
    raise TimeoutError_(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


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
        self.procs = []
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
        log = open(os.path.join(self.tmp, "openbox.log"), "w+")
        for attempt in range(2):
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
            self.procs.append(wm)
            try:
                wait_for(lambda: wm.poll() is not None or "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                         self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), what="the window manager")
            except TimeoutError_:
                log.seek(0)
                raise TimeoutError_(f"timed out waiting for the window manager; it said: {log.read()[-2000:]!r}")
            if wm.poll() is None:
                return
        log.seek(0)
        raise TimeoutError_(f"the window manager ended twice (status {wm.returncode}); it said: {log.read()[-2000:]!r}")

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

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


class WebDriver:
    """The W3C WebDriver protocol over HTTP, just what the tests use."""

    def __init__(self, desktop, binary, args=("--automation",)):
        self.port = free_port()
        self.log = open(os.path.join(desktop.tmp, "app.log"), "w+")
        self.driver = desktop.start(["WebKitWebDriver", f"--port={self.port}"], stdout=self.log, stderr=self.log)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(lambda: self._get("/status")["value"]["ready"], what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        self.session = self._request("POST", "/session", caps)["value"]["sessionId"]

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors="replace")
            if "invalid session id" in text:
                # The program went away: what it and the driver said last is the only clue.
                text += "\n--- last lines of the driver's and the program's output ---\n" + self.log_tail()
            raise AssertionError(f"{method} {path}: {e.code} {text}") from None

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
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})

    def run(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def switch_to_label(self, label, timeout=20):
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
        return self.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.webkit.messageHandlers.zorvek.postMessage({cmd: arguments[0], args: arguments[1]})"
            ".then(v => done({ok: v === undefined ? null : v}),"
            "      e => done({err: (e && e.message !== undefined) ? e.message : String(e)}));",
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
