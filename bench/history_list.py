#!/usr/bin/env python3
"""The conversation list ("/chats") with 10,000 conversations and 100,000 messages (some with an
image attached), against the summary query it runs, measured in the same run.

    python3 bench/history_list.py build/src/zorvek [runs]

Reported, as medians over the runs:
- navigation → list shown: from the page's navigation to "/chats" until its first rows are on
  screen (the frame after they appear), timed in the page; and until the whole list is read (the
  list no longer busy), which search and scrolling far need;
- the summary query through the SQL plug-in, timed in the page (the bridge round trip), and the
  same query on SQLite's C library in this process (SQLite's own time);
- memory (PSS) on another page and with the list shown: of the web process that runs the page,
  and of the whole program (the UI process holds the reply while it crosses the bridge)."""

import os
import sqlite3
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402
from chat_bench import GO  # noqa: E402
from startup_memory import pss_kib as pss_pair, tree, web_pids  # noqa: E402

CONVERSATIONS, MESSAGES_EACH, ATTACH_EVERY = 10_000, 10, 100
IMAGE = "iVBORw0KGgo" + "A" * 60_000  # a 60 KB base64 image on every 100th message

SUMMARY_QUERY = """SELECT c.id, c.title, c.created_at, c.updated_at,
  (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id) AS message_count,
  (SELECT substr(m.content, 1, 100) FROM messages m WHERE m.conversation_id = c.id
     ORDER BY m.timestamp ASC LIMIT 1) AS preview
FROM conversations c ORDER BY c.updated_at DESC, c.id"""


def seed(db_file):
    now = int(time.time() * 1000)
    attachment = '[{"id":"1","name":"shot.png","type":"image/png","base64":"%s","size":45000}]' % IMAGE
    with sqlite3.connect(db_file, timeout=30) as db:
        db.execute("BEGIN")
        n = 0
        for c in range(CONVERSATIONS):
            t = now - c * 3_600_000 // 4  # four conversations an hour, going back about 104 days
            db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                       (f"conv_{t}_{c}", f"Question number {c} about the quarterly plan", t, t))
            for m in range(MESSAGES_EACH):
                n += 1
                db.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files)"
                           " VALUES (?, ?, ?, ?, ?, ?)",
                           (f"msg_{c}_{m}", f"conv_{t}_{c}", "user" if m % 2 == 0 else "assistant",
                            f"Message {m} of conversation {c}. " + "Some words of the answer. " * 20, t + m,
                            attachment if n % ATTACH_EVERY == 0 else None))
        db.execute("COMMIT")


def pss_kib(pids):
    """Total PSS in KiB."""
    return pss_pair(pids)[0]


def sqlite_own_ms(db_file, runs=5):
    with sqlite3.connect(f"file:{db_file}?mode=ro", uri=True) as db:
        db.execute(SUMMARY_QUERY).fetchall()
        times = []
        for _ in range(runs):
            t = time.perf_counter()
            db.execute(SUMMARY_QUERY).fetchall()
            times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


NAVIGATE_TIMED = """
const done = arguments[arguments.length - 1];
const t0 = performance.now();
// Shown: the first rows are on screen (the frame after they appear). Whole: the list says it is no
// longer busy reading the rest.
const shown = () => document.querySelector('[data-conversation-id]');
const whole = () => document.querySelector('[data-conversation-list][aria-busy=false]');
let shownAt = null;
const check = () => {
  if (shownAt === null && shown()) {
    shownAt = -1;
    requestAnimationFrame(() => { shownAt = performance.now() - t0; check(); });
  }
  if (shownAt !== null && shownAt >= 0 && whole()) {
    observer.disconnect();
    done([shownAt, performance.now() - t0]);
  }
};
const observer = new MutationObserver(check);
observer.observe(document.body, {childList: true, subtree: true, attributes: true, attributeFilter: ['aria-busy']});
history.pushState({}, '', '/chats');
dispatchEvent(new PopStateEvent('popstate'));
"""

QUERY_TIMED = """
const done = arguments[arguments.length - 1];
const h = window.webkit.messageHandlers.zorvek;
// As the page's bridge does it: the call as one JSON text, the answer's text (the rejection's
// message, as the program hands it over) parsed.
const call = async (cmd, args) => {
  const text = await h.postMessage(JSON.stringify({cmd, args})).then(t => t, e => e.message);
  if (text.startsWith('!')) throw new Error(text.slice(1));
  return JSON.parse(text);
};
(async () => {
  await call('plugin:sql|load', {db: 'sqlite:zorvek.db'});
  const t = performance.now();
  const rows = await call('plugin:sql|select', {db: 'sqlite:zorvek.db', query: arguments[0], values: []});
  done([performance.now() - t, rows.length]);
})();
"""


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    desktop = Desktop(1920, 1080)
    driver = None
    try:
        driver = WebDriver(desktop, binary)
        driver.switch_to_label("dashboard")
        db_file = os.path.join(desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
        wait_for(lambda: os.path.exists(db_file), what="the database")
        seed(db_file)
        size = os.path.getsize(db_file) / 2**20
        pids = lambda: [p for p in tree(driver.driver.pid) if p != driver.driver.pid]  # noqa: E731


        nav, whole, query, before, after, page_before, page_after = [], [], [], [], [], [], []
        own_each = []
        for _ in range(runs):
            driver.run_async(GO, "/settings")
            wait_for(lambda: not driver.run("return !!document.querySelector('[data-conversation-id]')"),
                     what="the list gone")
            time.sleep(1.0)  # the web process settles (garbage collection) before memory is read
            before.append(pss_kib(pids()))
            page_before.append(pss_kib(web_pids(pids())))
            shown, complete = driver.run_async(NAVIGATE_TIMED)
            nav.append(shown)
            whole.append(complete)
            time.sleep(1.0)
            after.append(pss_kib(pids()))
            page_after.append(pss_kib(web_pids(pids())))
            elapsed, count = driver.run_async(QUERY_TIMED, SUMMARY_QUERY)
            assert count == CONVERSATIONS, count
            query.append(elapsed)
            own_each.append(sqlite_own_ms(db_file, runs=1))
        own = sqlite_own_ms(db_file)
        n, q = statistics.median(nav[1:] or nav), statistics.median(query)
        w = statistics.median(whole[1:] or whole)
        ratios = [a / b for a, b in zip(nav, own_each)][1:] or [nav[0] / own_each[0]]
        whole_ratios = [a / b for a, b in zip(whole, own_each)][1:] or [whole[0] / own_each[0]]
        print(f"database: {CONVERSATIONS} conversations, {CONVERSATIONS * MESSAGES_EACH} messages, {size:.0f} MiB")
        print(f"navigation → list shown      {n:8.1f} ms   ratio to SQLite's own {n / own:.2f}"
              f" (each run: {min(ratios):.2f}-{max(ratios):.2f})")
        print(f"navigation → whole list read {w:8.1f} ms   ratio to SQLite's own {w / own:.2f}"
              f" (each run: {min(whole_ratios):.2f}-{max(whole_ratios):.2f})")
        print(f"summary query, in the page   {q:8.1f} ms   list shown / it {n / q:.2f}")
        print(f"summary query, SQLite's own  {own:8.1f} ms")
        for what, b, a in (("web process (the page)", page_before, page_after), ("program, all processes", before, after)):
            grow = [(y - x) / 1024 for x, y in zip(b, a)]
            print(f"memory, {what}: other page {statistics.median(b) / 1024:.0f} MiB, list shown"
                  f" {statistics.median(a) / 1024:.0f} MiB, growth {statistics.median(grow):.1f} MiB"
                  f" (each run: {', '.join(f'{g:.1f}' for g in grow)})")
    finally:
        if driver:
            driver.quit()
        desktop.close()


if __name__ == "__main__":
    main()
