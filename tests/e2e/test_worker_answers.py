"""Thousands of calls that finish on worker threads, from both windows at once: SQL selects and
writes, fetches from a loopback server through the HTTP plug-in, and the program's own async
commands. The program must answer every one, right, and live on. The harness runs it with
ZORVEK_THREAD_CHECK=abort: a page's reply answered or released off the main thread ends the
program at once, saying so, even where the release would have gone well this time."""

import contextlib
import http.server
import os
import threading
import unittest

from app_session import AppTestCase
from desktop import PAGE_CALL, wait_for

DB = "sqlite:zorvek.db"
CALLS_PER_WINDOW = 3000
IN_FLIGHT_PER_WINDOW = 48

# Started in a window's page and left running; its progress is read back while the other
# window's runs too.
STRESS = PAGE_CALL + r"""
const [base, db, calls, inFlight, tag] = arguments;
function call(cmd, args) {
  return pageCall(cmd, args).then(a => {
    if ("err" in a) throw new Error(a.err);
    return a.ok;
  });
}
function expect(what, got, wanted) {
  if (JSON.stringify(got) !== JSON.stringify(wanted))
    throw new Error(`${what}: ${JSON.stringify(got).slice(0, 200)} instead of ${JSON.stringify(wanted)}`);
}
async function fetched(url) {
  const rid = await call("plugin:http|fetch", {method: "GET", url});
  const head = await call("plugin:http|fetch_send", {rid});
  expect("status", head.status, 200);
  let body = atob(head.body.data), done = head.body.done;
  while (!done) {
    const chunk = await call("plugin:http|fetch_read_body", {rid});
    body += atob(chunk.data);
    done = chunk.done;
  }
  return body;
}
async function one(i) {
  switch (i % 5) {
    case 0:
    case 1:
      return expect("select", await call("plugin:sql|select",
          {db, query: "SELECT $1 AS n, $2 AS who", values: [i, tag]}), [{n: i, who: tag}]);
    case 2: {
      const r = await call("plugin:sql|execute", {db, query: "INSERT INTO conversations (id, title, " +
          "created_at, updated_at) VALUES ($1, $2, $3, $3)", values: [`stress_${tag}_${i}`, tag, i]});
      return expect("rows written", r.rowsAffected, 1);
    }
    case 3:
      return expect("fetched body", await fetched(`${base}/n/${tag}/${i}`), `${tag} ${i}`);
    case 4: {
      const r = await call(i % 10 === 4 ? "get_vad_config" : "secure_storage_get", {});
      if (r === null || typeof r !== "object") throw new Error("async command answered " + JSON.stringify(r));
      return;
    }
  }
}
const state = window.__stress = {done: 0, failed: [], finished: false};
let next = 0;
async function lane() {
  while (next < calls) {
    const i = next++;
    try { await one(i); } catch (e) { state.failed.push(`${i}: ${e && e.message || e}`); }
    state.done++;
  }
}
Promise.all(Array.from({length: inFlight}, lane)).then(() => { state.finished = true; });
return true;
"""


class Numbers(http.server.BaseHTTPRequestHandler):
    """GET /n/<tag>/<i> answers "<tag> <i>"; counts what it served."""

    protocol_version = "HTTP/1.1"
    served = 0
    lock = threading.Lock()

    def do_GET(self):
        parts = self.path.split("/")
        body = (" ".join(parts[2:4]) if len(parts) == 4 and parts[1] == "n" else "?").encode()
        self.send_response(200 if body != b"?" else 404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with Numbers.lock:
            Numbers.served += 1

    def log_message(self, *args):
        pass


class NumberServer(http.server.ThreadingHTTPServer):
    # Both windows connect many times at once: the default backlog of 5 turns connections away
    # on a busy machine.
    request_queue_size = 1024
    daemon_threads = True


class WithNumbers(AppTestCase):
    """The program, with a loopback server of numbers for its fetches."""

    WINDOWS = ("main", "dashboard")

    @classmethod
    def setUpClass(cls):
        Numbers.served = 0
        cls.server = NumberServer(("127.0.0.1", 0), Numbers)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        try:
            super().setUpClass()
        except BaseException:
            cls.server.shutdown()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.server.shutdown()
        cls.server.server_close()

    def start_calls(self, calls):
        """Both windows' calls run at once: each page starts its own and returns."""
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        for label in self.WINDOWS:
            self.assert_ok(self.invoke_from(label, "plugin:sql|load", {"db": DB}), DB)
        for label in self.WINDOWS:
            self.driver.switch_to_label(label)
            self.assertTrue(self.driver.run(STRESS, base, DB, calls, IN_FLIGHT_PER_WINDOW, label))

    def progress(self):
        """Each window's calls: how many are answered, which failed, whether all are."""
        states = {}
        for label in self.WINDOWS:
            self.driver.switch_to_label(label)
            states[label] = self.driver.run("return window.__stress")
        return states

    @contextlib.contextmanager
    def explained(self):
        """A program that ended midway leaves the driver with a bare error: what the program said
        last is added to a failure."""
        try:
            yield
        except AssertionError as e:
            said = self.rule_broken()
            raise AssertionError(f"{e}\nthe program said:\n" + "\n".join(said or [self.driver.log_tail(20)])) from None

    def rule_broken(self):
        """What the program said of objects given up off the main thread."""
        return [line for line in self.driver.log_text().splitlines()
                if "main-thread rule broken" in line or "off the main thread" in line]

    def assert_rule_kept(self):
        self.assertEqual(self.rule_broken(), [])


class WorkerAnswers(WithNumbers):
    time_limit = 420

    def test_thousands_of_calls_from_both_windows_are_all_answered_on_the_main_thread(self):
        with self.explained():
            self.start_calls(CALLS_PER_WINDOW)
            # Waits as long as calls keep being answered: a minute without one is a hang.
            answered = -1

            def answered_more():
                states = self.progress()
                done = sum(s["done"] for s in states.values())
                return (done != answered or all(s["finished"] for s in states.values())) and (done, states)
            while True:
                answered, states = wait_for(answered_more, interval=0.5, what=f"a call answered after {answered}")
                if all(s["finished"] for s in states.values()):
                    break
            self.assert_rule_kept()
            for label in self.WINDOWS:
                with self.subTest(label):
                    self.assertEqual(states[label]["failed"], [])
                    self.assertEqual(states[label]["done"], CALLS_PER_WINDOW)
            # Every fetch reached the server, every write the database, and the program still
            # answers from both windows.
            fetches = sum(1 for i in range(CALLS_PER_WINDOW) if i % 5 == 3)
            self.assertEqual(Numbers.served, 2 * fetches)
            writes = sum(1 for i in range(CALLS_PER_WINDOW) if i % 5 == 2)
            for label in self.WINDOWS:
                self.assertEqual(
                    self.invoke_from(label, "plugin:sql|select", {"db": DB, "query": "SELECT count(*) AS n FROM "
                                     "conversations WHERE id LIKE 'stress_%'", "values": []}),
                    {"ok": [{"n": 2 * writes}]})
                self.assert_ok(self.invoke_from(label, "get_app_version"), "0.1.10")


class QuitWhileAnswering(WithNumbers):
    """Quitting while both windows have calls on the workers: what the workers finish after the
    main loop has ended is still answered on the main thread, and the program ends."""

    def test_the_calls_still_running_at_quit_are_finished_on_the_main_thread(self):
        with self.explained():
            self.start_calls(1_000_000)  # more than can be answered before the quit
            wait_for(lambda: all(s["done"] >= 300 for s in self.progress().values()),
                     what="both windows' calls under way")
            program = wait_for(lambda: program_pid(self.driver.driver.pid), what="the program's process")
            self.driver.switch_to_label("main")
            try:
                self.driver.run(PAGE_CALL + "pageCall('exit_app', {}); return true;")
            except AssertionError:
                pass  # the program may end before the driver hears the script's end
            wait_for(lambda: not process_running(program), what="the program to end")
            self.assert_rule_kept()


def program_pid(parent):
    """The program's process, started by the driver whose pid is `parent`."""
    for entry in os.listdir("/proc"):
        if entry.isdigit() and process_running(int(entry)):
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            if stat[stat.index("(") + 1:stat.rindex(")")] == "zorvek" and int(stat[stat.rindex(")") + 2:].split()[1]) == parent:
                return int(entry)
    return None


def process_running(pid):
    """Running, and not yet a zombie its parent has still to collect."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


if __name__ == "__main__":
    unittest.main(verbosity=2)
