"""Replies that wait past WebKit's release of its JS context, after very large messages, in both
windows at once, round after round: the program lives, and it never is the one that tears down a
JS virtual machine.

Each round, both pages send a 60 MB call as a JS value and a 30 MB statement (both refused), ask
for a 40 MB reply and for a string of 1 GB (refused), then start the recursive statement that
runs until the program stops it and a fetch the loopback server holds. Once WebKit has dropped the
context those messages lived in, both pages make short calls (WebKit makes a new context for
them), and then the server answers. A reply that kept WebKit's first context alive would be the
last to release it here, ending that virtual machine while WebKit runs the new one. Such a
teardown crashes only now and then, so gdb watches who ends each virtual machine
(js_teardowns.py); the harness keeps core dumps, so a crash is named too."""

import http.server
import threading
import time
import unittest

import crashes
from app_session import AppTestCase
from desktop import PAGE_CALL, wait_for
from js_teardowns import JsTeardowns
from test_worker_answers import process_running, program_pid

DB = "sqlite:zorvek.db"
ROUNDS = 2
# Messages and replies of tens of MB, as large as a round on a busy machine still sends in seconds.
VALUE_BYTES, STATEMENT_BYTES = 60_000_000, 30_000_000
REPLY_ROWS, REPLY_ROW_BYTES = 4, 10_000_000
# WebKit drops an unused context on a timer of its own, about 10 s after its last use here;
# later on a busy machine. A program that keeps the context alive hides the drop, and the round goes on
# after this long.
DROP_WITHIN = 45.0
ENDLESS = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 1000000) "
           "SELECT count(*) FROM c a, c b")

ROUND = PAGE_CALL + r"""
const [base, db, valueBytes, statementBytes, rows, rowBytes, endless] = arguments;
const state = window.__late = {answers: {}, waiting: false, done: false, error: null};
const asValue = m => window.webkit.messageHandlers.zorvek.postMessage(m)
    .then(t => ({resolved: t}), e => e instanceof Error ? {err: e.message} : {rejected: String(e)});
(async () => {
  const a = state.answers;
  a.value = await asValue({cmd: "plugin:sql|select", args: {db, query: "SELECT $1", values: ["x".repeat(valueBytes)]}});
  a.statement = await pageCall("plugin:sql|select", {db, query: `SELECT '${"x".repeat(statementBytes)}'`, values: []});
  const reply = await pageCall("plugin:sql|select", {db, query: "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL " +
      `SELECT i + 1 FROM n LIMIT ${rows}) SELECT hex(zeroblob(${rowBytes / 2})) AS h FROM n`, values: []});
  a.reply = "ok" in reply ? reply.ok.map(r => r.h.length) : reply;
  a.gigabyte = await pageCall("plugin:sql|select",
      {db, query: "SELECT length(replace(hex(zeroblob(1000000)), '0', hex(zeroblob(500)))) AS n", values: []});
  const endlessAnswer = pageCall("plugin:sql|select", {db, query: endless, values: []});
  const rid = await pageCall("plugin:http|fetch", {method: "GET", url: `${base}/held`});
  const head = pageCall("plugin:http|fetch_send", {rid: rid.ok});
  state.waiting = true;
  a.endless = await endlessAnswer;
  const got = await head;
  if (!("ok" in got)) return void (a.held = got);
  let body = atob(got.ok.body.data), done = got.ok.body.done;
  while (!done) {
    const chunk = (await pageCall("plugin:http|fetch_read_body", {rid: rid.ok})).ok;
    body += atob(chunk.data);
    done = chunk.done;
  }
  a.held = [got.ok.status, body];
})().catch(e => { state.error = String(e && e.message || e); }).finally(() => { state.done = true; });
return true;
"""


class HeldAnswer(http.server.BaseHTTPRequestHandler):
    """GET /held answers "late" once the test lets it (or after a long while, should it not)."""

    protocol_version = "HTTP/1.1"
    release = threading.Event()
    held = 0
    lock = threading.Lock()

    def do_GET(self):
        with HeldAnswer.lock:
            HeldAnswer.held += 1
        HeldAnswer.release.wait(2 * DROP_WITHIN)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", "4")
        self.end_headers()
        self.wfile.write(b"late")

    def log_message(self, *args):
        pass


class LateReplies(AppTestCase):
    time_limit = 420
    WINDOWS = ("main", "dashboard")

    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HeldAnswer)
        cls.server.daemon_threads = True
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        try:
            super().setUpClass()
            cls.pid = wait_for(lambda: program_pid(cls.driver.driver.pid), what="the program's process")
            cls.watch = JsTeardowns(cls.pid, cls.desktop.tmp)
        except BaseException:
            HeldAnswer.release.set()
            cls.server.shutdown()
            if hasattr(cls, "driver"):
                cls.driver.stop()
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        HeldAnswer.release.set()
        super().tearDownClass()
        cls.watch.close()
        cls.server.shutdown()

    def page_states(self):
        states = {}
        for label in self.WINDOWS:
            self.driver.switch_to_label(label)
            states[label] = self.driver.run("return window.__late")
        return states

    def assert_no_teardown_of_ours(self):
        ours = self.watch.ours()
        if ours:
            self.fail(f"the program itself tore down a JS virtual machine {len(ours)} times; the first:\n{ours[0]}")

    def test_replies_that_wait_past_webkits_release_of_its_context(self):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        for label in self.WINDOWS:
            self.assert_ok(self.invoke_from(label, "plugin:sql|load", {"db": DB}), DB)
        for round_ in range(1, ROUNDS + 1):
            with self.subTest(round=round_):
                HeldAnswer.release.clear()
                HeldAnswer.held = 0
                for label in self.WINDOWS:
                    self.driver.switch_to_label(label)
                    self.assertTrue(self.driver.run(ROUND, base, DB, VALUE_BYTES, STATEMENT_BYTES, REPLY_ROWS,
                                                    REPLY_ROW_BYTES, ENDLESS))
                wait_for(lambda: all(s["waiting"] or s["done"] for s in self.page_states().values()),
                         timeout=240, interval=0.5, what="both pages' long calls under way")
                wait_for(lambda: HeldAnswer.held == len(self.WINDOWS), what="both fetches held by the server")
                # The pages' last messages have reached the program: a release of WebKit's from now
                # on is that of the context they lived in.
                webkits_before = len(self.watch.webkits())
                # WebKit's own release of the context, which a program keeping it alive hides: the
                # round then goes on after DROP_WITHIN, and the release of ours is caught below.
                deadline = time.monotonic() + DROP_WITHIN
                while len(self.watch.webkits()) == webkits_before and not self.watch.ours() \
                        and time.monotonic() < deadline:
                    time.sleep(0.2)
                dropped = len(self.watch.webkits()) > webkits_before
                for label in self.WINDOWS:
                    self.assert_ok(self.invoke_from(label, "get_app_version"), "0.1.10")
                HeldAnswer.release.set()
                states = wait_for(lambda: (lambda s: all(x["done"] for x in s.values()) and s)(self.page_states()),
                                  timeout=120, interval=0.5, what="both pages' answers")
                self.assertTrue(process_running(self.pid),
                                "the program ended:\n" + "\n".join(crashes.crashes(self.desktop.cores)))
                self.assert_no_teardown_of_ours()
                self.assertTrue(dropped, f"WebKit did not release its context within {DROP_WITHIN:g} s of the "
                                "pages' last message: the replies did not wait past it")
                for label, state in states.items():
                    with self.subTest(label=label):
                        self.assertIsNone(state["error"])
                        self.assertEqual(state["answers"], {
                            "value": {"err": "!A call is sent as one JSON text"},
                            "statement": {"err": "statement too long"},
                            "reply": [REPLY_ROW_BYTES] * REPLY_ROWS,
                            "gigabyte": {"err": "string or blob too big"},
                            "endless": {"err": "The statement ran too long and was stopped"},
                            "held": [200, "late"],
                        })
        for label in self.WINDOWS:
            self.assert_ok(self.invoke_from(label, "get_app_version"), "0.1.10")


if __name__ == "__main__":
    unittest.main(verbosity=2)
