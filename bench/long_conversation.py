#!/usr/bin/env python3
"""A conversation of 2,000 messages with code, opened and scrolled in the real program, against
reading it through the bridge and an idle page's frames, measured in the same run.

    python3 bench/long_conversation.py build/src/zorvek [runs]

Opening: from navigating to the conversation's page until its newest message is on screen in
its formatted form (the frame after it appears), timed in the page, each time the page is
opened (it is left for the history list in between). Reference: the two queries the page runs to
read the conversation, through the bridge, timed in the page (the reply parsed).
Scrolling: the page scrolled up by 100 px a frame for 200 frames, the 95th percentile of the
frame intervals, against the same frames on the same page at rest, and against scrolling the same
messages as plain text in the same scroll area (every message in the page, no script running:
what the web view's own painting costs). Also the page's element count with the conversation
open."""

import os
import sqlite3
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from chat_bench import GO, Desktop, WebDriver, percentile, spread, wait_for  # noqa: E402

MESSAGES = 2000
SCROLL_FRAMES = 200
CONVERSATION = "conv_long_bench"


def answer_text(i):
    return "\n\n".join([
        f"Here is how step {i} works. The function below reads the input, keeps a running total and"
        " returns what it found, so it never holds more than one line in memory.",
        "```python\n" + "\n".join([
            f"def step_{i}(lines):",
            "    total = 0",
            "    for number, line in enumerate(lines):",
            "        if not line.strip():",
            "            continue",
            f"        total += len(line) * {i % 9 + 1}",
            "    return total",
        ]) + "\n```",
        f"Call `step_{i}` with an open file; it stops at the end of the file.",
    ])


def seed(db_file):
    now = int(time.time() * 1000) - MESSAGES * 60_000
    with sqlite3.connect(db_file, timeout=30) as db:
        db.execute("BEGIN")
        db.execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                   (CONVERSATION, "A long conversation with code", now, now + MESSAGES * 60_000))
        for i in range(MESSAGES):
            user = i % 2 == 0
            db.execute("INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files)"
                       " VALUES (?, ?, ?, ?, ?, NULL)",
                       (f"msg_bench_{i}", CONVERSATION, "user" if user else "assistant",
                        message_text(i), now + i * 60_000))
        db.execute("COMMIT")


OPEN_TIMED = """
const done = arguments[arguments.length - 1];
const last = arguments[1];
const t0 = performance.now();
let shownAt = null;
const row = () => [...document.querySelectorAll('li[data-role]')].find(li => li.textContent.includes(last));
const check = () => {
  const r = row();
  if (r && shownAt === null) shownAt = performance.now();
  if (r && r.querySelector('[data-streamdown], code, p')) {
    observer.disconnect();
    requestAnimationFrame(() => done([shownAt - t0, performance.now() - t0, document.querySelectorAll('*').length]));
  }
};
const observer = new MutationObserver(check);
observer.observe(document.body, {childList: true, subtree: true, characterData: true});
history.pushState({}, '', arguments[0]);
dispatchEvent(new PopStateEvent('popstate'));
"""

READ_TIMED = """
const done = arguments[arguments.length - 1];
const h = window.webkit.messageHandlers.zorvek;
const call = async (cmd, args) => {
  const text = await h.postMessage(JSON.stringify({cmd, args})).then(t => t, e => e.message);
  if (text.startsWith('!')) throw new Error(text.slice(1));
  return JSON.parse(text);
};
(async () => {
  await call('plugin:sql|load', {db: 'sqlite:zorvek.db'});
  const t = performance.now();
  await call('plugin:sql|select', {db: 'sqlite:zorvek.db', query: 'SELECT * FROM conversations WHERE id = ?', values: [arguments[0]]});
  const rows = await call('plugin:sql|select', {db: 'sqlite:zorvek.db',
    query: 'SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC', values: [arguments[0]]});
  done([performance.now() - t, rows.length]);
})();
"""

# Frame intervals while the scroll area moves up by `step` px a frame (0: at rest).
FRAMES = """
const done = arguments[arguments.length - 1];
const step = arguments[0], count = arguments[1];
const area = document.querySelector('[data-slot=scroll-area-viewport]');
const times = [];
const frame = (t) => {
  times.push(t);
  if (step) area.scrollTop -= step;
  if (times.length <= count) requestAnimationFrame(frame);
  else done(times.slice(1).map((t, i) => t - times[i]));
};
requestAnimationFrame(frame);
"""


# The same messages as plain text in the list's place (the list hidden, not removed), or back.
PLAIN_COPY = """
const list = document.querySelector('ol[aria-label=Messages]');
const area = document.querySelector('[data-slot=scroll-area-viewport]');
const copy = document.getElementById('bench-plain-copy');
if (copy) { copy.remove(); list.style.display = ''; area.scrollTop = 1e9; return; }
const plain = document.createElement('div');
plain.id = 'bench-plain-copy';
for (const text of arguments[0]) {
  const row = document.createElement('div');
  row.className = 'whitespace-pre-wrap p-2 text-sm';
  row.textContent = text;
  plain.appendChild(row);
}
list.style.display = 'none';
list.after(plain);
area.scrollTop = 1e9;
"""


def message_text(i):
    return f"Question {i}: how does step {i + 1} work?" if i % 2 == 0 else answer_text(i)


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    desktop = Desktop(1920, 1080)
    desktop.env.pop("ZORVEK_LOG", None)  # no line written per command
    driver = None
    try:
        driver = WebDriver(desktop, binary)
        driver.cmd("POST", "/timeouts", {"script": 600_000})
        driver.switch_to_label("dashboard")
        db_file = os.path.join(desktop.env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
        wait_for(lambda: os.path.exists(db_file), what="the database")
        seed(db_file)
        # Words of the newest message that read the same as text and formatted.
        last = f"Here is how step {MESSAGES - 1} works" if (MESSAGES - 1) % 2 else f"Question {MESSAGES - 1}"
        path = f"/chats/view/{CONVERSATION}"
        opened, shown, read, nodes, scrolling, idle, plain = [], [], [], [], [], [], []
        texts = [message_text(i) for i in range(MESSAGES)]
        for run in range(runs):
            driver.run_async(GO, "/chats")
            wait_for(lambda: driver.run("return !document.querySelector('ol[aria-label=Messages]')"),
                     what="the conversation closed")
            time.sleep(0.5)
            first_shown, painted, count = driver.run_async(OPEN_TIMED, path, last)
            shown.append(first_shown)
            opened.append(painted)
            nodes.append(count)
            elapsed, rows = driver.run_async(READ_TIMED, CONVERSATION)
            assert rows == MESSAGES, rows
            read.append(elapsed)
            time.sleep(0.5)
            frames = driver.run_async(FRAMES, 100, SCROLL_FRAMES)
            rest = driver.run_async(FRAMES, 0, SCROLL_FRAMES)
            scrolling.append(percentile(frames, 95))
            idle.append(percentile(rest, 95))
            driver.run(PLAIN_COPY, texts)
            time.sleep(0.5)
            plain.append(percentile(driver.run_async(FRAMES, 100, SCROLL_FRAMES), 95))
            driver.run(PLAIN_COPY, texts)
            print(f"open {run + 1}: newest message shown {first_shown:.0f} ms, formatted and painted"
                  f" {painted:.0f} ms; read through the bridge {elapsed:.1f} ms (ratio {painted / elapsed:.1f});"
                  f" {count} elements; scrolling p95 {scrolling[-1]:.1f} ms, at rest {idle[-1]:.1f} ms"
                  f" (ratio {scrolling[-1] / idle[-1]:.2f}); plain text scrolling p95 {plain[-1]:.1f} ms"
                  f" (ratio {scrolling[-1] / plain[-1]:.2f})")
        ratios = [o / r for o, r in zip(opened, read)]
        scroll_ratios = [s / i for s, i in zip(scrolling, idle)]
        plain_ratios = [s / p for s, p in zip(scrolling, plain)]
        print(f"{MESSAGES} messages, {runs} opens, median (range):")
        print(f"  open → newest messages formatted and painted  {spread(opened)} ms")
        print(f"  reading it through the bridge                   {spread(read)} ms")
        print(f"  ratio                                           {spread(ratios)}  (target: at most 10 every time;"
              f" worst {max(ratios):.1f})")
        print(f"  newest message first on screen (text)           {spread(shown)} ms")
        print(f"  elements in the page                            {spread(nodes, '{:.0f}')}")
        print(f"  scrolling frame p95 {spread(scrolling)} ms, at rest {spread(idle)} ms,"
              f" ratio {spread(scroll_ratios, '{:.2f}')}  (target: at most 1.2)")
        print(f"  the same messages as plain text scrolled: p95 {spread(plain)} ms; the page against it"
              f" {spread(plain_ratios, '{:.2f}')}")
    finally:
        if driver:
            driver.quit()
        desktop.close()


if __name__ == "__main__":
    main()
