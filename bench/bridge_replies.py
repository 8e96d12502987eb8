#!/usr/bin/env python3
"""Large replies through the bridge, timed in the page, against SQLite's own time for the same
query on the same database in the same run (and the SQL plug-in's time for its reply text).

    python3 bench/bridge_replies.py build/src/zorvek build/bench/bench_sqlite_read [runs]

The database gets 10,000 conversations and 100,000 messages (a few with attachments). In the
dashboard's page each query is sent the way the page wrapper sends it (one JSON text, the answer
parsed with JSON.parse). SQLite's time
is a native reader stepping every row and reading every column; the plug-in's is the same query
answered as JSON text, natively. Medians of [runs] runs."""

import glob
import os
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from desktop import Desktop, WebDriver, wait_for  # noqa: E402

CONVERSATIONS = 10_000
MESSAGES_EACH = 10
QUERIES = {
    "list 10,000 conversations": "SELECT id, title, created_at, updated_at FROM conversations ORDER BY updated_at DESC",
    "read 100,000 messages": "SELECT id, conversation_id, role, content, timestamp, attached_files FROM messages"
                             " ORDER BY timestamp",
}

TIMED = """
const done = arguments[arguments.length - 1];
const [query, runs] = arguments;
const h = window.webkit.messageHandlers.zorvek;
const args = {db: 'sqlite:zorvek.db', query, values: []};
// As the page wrapper reads an answer: the text the promise resolves with, or its rejection's.
const once = async () => {
  const text = await h.postMessage(JSON.stringify({cmd: 'plugin:sql|select', args})).then(t => t, e => e.message);
  if (text.startsWith('!')) throw text.slice(1);
  return JSON.parse(text);
};
(async () => {
  const times = [];
  let rows = 0;
  await once();
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    rows = (await once()).length;
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  done({ms: times[Math.floor(times.length / 2)], rows});
})().catch(e => done({error: String(e)}));
"""


def fill(database):
    text = ("A message of ordinary length: a question about what is on the screen, or an answer that "
            "explains it in a few sentences with a short list and some code. ") * 2
    attachment = '[{"type":"image","name":"screen.png","size":123456,"base64":"' + "QUJD" * 2000 + '"}]'
    with sqlite3.connect(database) as db:
        db.executemany("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                       ((f"conv_{c}", f"Conversation {c} about something", 1_700_000_000_000 + c * 1000,
                         1_700_000_000_000 + c * 1000 + 500) for c in range(CONVERSATIONS)))
        db.executemany("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files)"
                       " VALUES (?, ?, ?, ?, ?, ?)",
                       ((f"msg_{c}_{m}", f"conv_{c}", "user" if m % 2 == 0 else "assistant", text,
                         1_700_000_000_000 + c * 1000 + m, attachment if m == 0 and c % 100 == 0 else None)
                        for c in range(CONVERSATIONS) for m in range(MESSAGES_EACH)))


def main():
    program, reference = os.path.abspath(sys.argv[1]), sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    desktop = Desktop(1920, 1080)
    try:
        desktop.env.pop("ZORVEK_LOG", None)
        driver = WebDriver(desktop, program)
        try:
            driver.switch_to_label("dashboard")
            driver.cmd("POST", "/timeouts", {"script": 55_000})
            database = wait_for(lambda: glob.glob(os.path.join(desktop.env["XDG_CONFIG_HOME"], "*", "zorvek.db")),
                                what="the database")[0]
            fill(database)
            assert driver.invoke("plugin:sql|load", {"db": "sqlite:zorvek.db"}) == {"ok": "sqlite:zorvek.db"}
            page = {}
            for name, query in QUERIES.items():
                page[name] = driver.run_async(TIMED, query, runs)
        finally:
            driver.quit()
        out = subprocess.run([reference, database, str(runs), *QUERIES.values()], capture_output=True, text=True,
                             check=True).stdout.split("\n")
        for (name, query), line in zip(QUERIES.items(), out):
            sqlite_ms, plugin_ms, sqlite_rows = float(line.split()[0]), float(line.split()[1]), int(line.split()[2])
            text = page[name]
            assert text.get("rows") == sqlite_rows, (text, sqlite_rows)
            print(f"{name}: SQLite {sqlite_ms:.1f} ms, plug-in's reply text {plugin_ms:.1f} ms"
                  f" | page {text['ms']:.1f} ms ({text['ms'] / sqlite_ms:.2f}x SQLite)")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
