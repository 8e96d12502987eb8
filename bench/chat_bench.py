"""What the chat benchmarks share: a streaming provider on loopback that the benchmark steers and
that stamps when each request arrives and each piece leaves, raw curl against the same provider
as the reference, and the real program on a private X server with the bar set up to ask that
provider.

Times are wall-clock seconds (time.time() here, performance.timeOrigin + performance.now() in the
page): both read the same system clock."""

import ctypes
import json
import os
import statistics
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
# A benchmark session of a few hundred answers runs longer than a test script is allowed to.
os.environ.setdefault("ZORVEK_E2E_SCRIPT_LIMIT", str(6 * 3600))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402,F401
from startup_memory import pss_kib, tree, web_pids  # noqa: E402,F401


# Moves a page to another route in place, as its own links do.
GO = """
const done = arguments[arguments.length - 1];
history.pushState({}, '', arguments[0]);
dispatchEvent(new PopStateEvent('popstate'));
done(true);
"""


def sse_event(piece):
    return b"data: " + json.dumps({"choices": [{"index": 0, "delta": {"content": piece}}]}).encode() + b"\n\n"


class Plan:
    """How the provider answers the next request.

    pieces: the answer's text pieces; gap: seconds between two pieces (0: every piece in one write,
    with the head); head_first: seconds between the head and the first piece (None: the head goes
    in the same write as the first piece)."""

    def __init__(self, pieces, gap=0.0, head_first=None):
        self.pieces, self.gap, self.head_first = list(pieces), gap, head_first


class Exchange:
    """What the provider saw of one request: when it arrived and when each write left."""

    def __init__(self):
        self.arrived = None  # the request line read
        self.body = b""
        self.head_sent = None
        self.flushes = []  # one time per write of answer bytes
        self.done = threading.Event()


class TimedProvider:
    """An OpenAI-style streaming chat provider on 127.0.0.1 whose answers follow `plan`."""

    def __init__(self):
        provider = self
        self.plan = Plan(["Hello."])
        self.exchanges = []
        self.lock = threading.Lock()

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def parse_request(self):
                self.exchange = Exchange()
                self.exchange.arrived = time.time()
                return super().parse_request()

            def log_message(self, *args):
                pass

            def do_POST(self):
                ex = self.exchange
                length = int(self.headers.get("Content-Length") or 0)
                ex.body = self.rfile.read(length) if length else b""
                with provider.lock:
                    plan = provider.plan
                    provider.exchanges.append(ex)
                self.close_connection = True
                head = (b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                        b"Connection: close\r\n\r\n")
                events = [sse_event(p) for p in plan.pieces] + [b"data: [DONE]\n\n"]
                try:
                    if plan.head_first is not None:
                        self.wfile.write(head)
                        ex.head_sent = time.time()
                        time.sleep(plan.head_first)
                        head = b""
                    if plan.gap == 0:
                        self.wfile.write(head + b"".join(events))
                        ex.flushes.append(time.time())
                    else:
                        for i, event in enumerate(events):
                            self.wfile.write((head if i == 0 else b"") + event)
                            ex.flushes.append(time.time())
                            time.sleep(plan.gap)
                except OSError:
                    pass
                ex.done.set()

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/v1/chat/completions"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def answer_next(self, plan):
        with self.lock:
            self.plan = plan

    def count(self):
        with self.lock:
            return len(self.exchanges)

    def exchange(self, index):
        with self.lock:
            return self.exchanges[index] if index < len(self.exchanges) else None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class RawCurl:
    """libcurl itself, loaded here, as the reference client: it stamps, on this process's clock, when
    it starts a transfer and when each piece of the answer arrives."""

    CURLOPT_URL, CURLOPT_POSTFIELDS, CURLOPT_HTTPHEADER = 10002, 10015, 10023
    CURLOPT_WRITEFUNCTION, CURLOPT_POSTFIELDSIZE = 20011, 60

    def __init__(self):
        self.lib = ctypes.CDLL("libcurl.so.4")
        self.lib.curl_easy_init.restype = ctypes.c_void_p
        self.lib.curl_easy_setopt.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
        self.lib.curl_easy_perform.argtypes = [ctypes.c_void_p]
        self.lib.curl_easy_cleanup.argtypes = [ctypes.c_void_p]
        self.lib.curl_slist_append.restype = ctypes.c_void_p
        self.lib.curl_slist_append.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.lib.curl_slist_free_all.argtypes = [ctypes.c_void_p]
        self.Write = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
                                      ctypes.c_void_p)

    def post(self, url, body):
        """(time the transfer started, [time of each write callback])."""
        received = []

        def write(_data, size, count, _user):
            received.append(time.time())
            return size * count
        callback = self.Write(write)
        easy = self.lib.curl_easy_init()
        headers = self.lib.curl_slist_append(None, b"Content-Type: application/json")
        url_c, body_c = ctypes.c_char_p(url.encode()), ctypes.c_char_p(body)
        self.lib.curl_easy_setopt(easy, self.CURLOPT_URL, url_c)
        self.lib.curl_easy_setopt(easy, self.CURLOPT_POSTFIELDSIZE, ctypes.c_void_p(len(body)))
        self.lib.curl_easy_setopt(easy, self.CURLOPT_POSTFIELDS, body_c)
        self.lib.curl_easy_setopt(easy, self.CURLOPT_HTTPHEADER, headers)
        self.lib.curl_easy_setopt(easy, self.CURLOPT_WRITEFUNCTION, ctypes.cast(callback, ctypes.c_void_p))
        started = time.time()
        self.lib.curl_easy_perform(easy)
        self.lib.curl_easy_cleanup(easy)
        self.lib.curl_slist_free_all(headers)
        return started, received


def curl_reference(provider, plan, body=b'{"stream":true,"messages":[{"role":"user","content":"hi"}]}'):
    """Raw curl against the provider answering `plan`: (seconds from curl starting the transfer to
    the request arriving, seconds from the first answer write leaving to curl receiving it)."""
    provider.answer_next(plan)
    index = provider.count()
    started, received = RawCurl().post(provider.url, body)
    ex = wait_for(lambda: provider.exchange(index), what="curl's request")
    ex.done.wait(30)
    return ex.arrived - started, received[0] - ex.flushes[0]


def custom_provider_prefs(url):
    """The local-storage entries that make a streaming curl provider posting to `url` the chosen one."""
    body = {"stream": True, "messages": [{"role": "system", "content": "{{SYSTEM_PROMPT}}"},
                                         {"role": "user", "content": "{{TEXT}}"}]}
    template = "curl %s -H 'Content-Type: application/json' -d '%s'" % (url, json.dumps(body))
    provider = {"curl": template, "streaming": True, "responseContentPath": "choices[0].message.content",
                "id": "custom-bench", "isCustom": True}
    return {"curl_custom_ai_providers": json.dumps([provider]),
            "curl_selected_ai_provider": json.dumps({"provider": "custom-bench", "variables": {}}),
            "screen_context_on_send": "false"}


class ProgramSession:
    """The real program under WebDriver on a private X server, its bar asking `provider`."""

    def __init__(self, binary, provider, width=1920, height=1080):
        self.desktop = Desktop(width, height)
        # No diagnostics: a line written per command is time the program spends on each.
        self.desktop.env.pop("ZORVEK_LOG", None)
        self.driver = None
        try:
            self.driver = WebDriver(self.desktop, os.path.abspath(binary))
            wait_for(lambda: self.driver.switch_to_label("main"), what="the bar")
            self.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
                            custom_provider_prefs(provider.url))
            self.reload("main", "[aria-label=\"Zorvek toolbar\"]")
            self.db_file = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
        except Exception:
            self.close()
            raise

    def reload(self, label, ready_css, path=None):
        """Loads the window's page again (or `path`) and waits for the new page."""
        self.driver.switch_to_label(label)
        self.driver.run("window.__replaced = true; if (arguments[0]) location.href = arguments[0];"
                        " else location.reload();", path)

        def ready():
            try:
                self.driver.switch_to_label(label)
                return self.driver.run("return !window.__replaced && !!document.querySelector(arguments[0])",
                                       ready_css)
            except AssertionError:
                return False
        wait_for(ready, timeout=60, what=f"the {label} page")

    def use(self, label):
        self.driver.switch_to_label(label)

    def element(self, css):
        return wait_for(lambda: next(iter(self.driver.cmd("POST", "/element", {"using": "css selector",
                                                                              "value": css}).values())),
                        what=css)

    def open_panel(self):
        """Opens the bar's ask panel when it is closed."""
        self.use("main")
        if self.driver.run("return !document.querySelector('input[aria-label=Question]')"):
            self.driver.cmd("POST", f"/element/{self.element('[aria-controls=zorvek-panel]')}/click", {})

    def type_question(self, text):
        """Types `text` into the bar's question field (without sending it)."""
        self.open_panel()
        field = self.element("input[aria-label=Question]")
        wait_for(lambda: self.driver.run("return !document.querySelector('input[aria-label=Question]').disabled"),
                 what="the question field enabled")
        self.driver.run("const f = document.querySelector('input[aria-label=Question]'); f.focus();")
        self.driver.cmd("POST", f"/element/{field}/value", {"text": text})
        return field

    def press_enter(self, field):
        self.driver.cmd("POST", f"/element/{field}/value", {"text": "\ue007"})

    def answer_done(self, marker):
        """True once the bar shows `marker` and no longer loads."""
        return self.driver.run(
            "const r = document.querySelector('[data-testid=reply-area]');"
            "return !!r && r.textContent.includes(arguments[0]) && !document.querySelector('[role=status]');",
            marker)

    def pids(self):
        return [p for p in tree(self.driver.driver.pid) if p != self.driver.driver.pid]

    def web_pids(self):
        return web_pids(self.pids())

    def close(self):
        if self.driver:
            self.driver.quit()
        self.desktop.close()


def spread(values, fmt="{:.1f}"):
    """'median (min–max)' of a list."""
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, max(0, int(round(p / 100 * len(values))) - 1))]

