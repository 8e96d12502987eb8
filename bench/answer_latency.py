#!/usr/bin/env python3
"""How soon the bar sends a question and shows an answer, against raw curl (libcurl) on the same
provider, measured in the same run of the real program.

    python3 bench/answer_latency.py build/src/zorvek [runs]

The provider runs on loopback and stamps when a request arrives and when each write leaves; the
page stamps key presses and DOM changes (performance.timeOrigin + performance.now(), the same
clock; WebKit gives it in whole milliseconds). Three measurements, each interleaved over the runs:

- the next question: from the Enter key (the keydown's time stamp) to the request arriving at the
  provider, right after a short answer and right after a 20 KB answer; curl: from starting the
  transfer of the same request (the conversation so far included) to its arrival;
- the first piece: from the provider writing its first piece (with the reply's head, or 100 ms
  after it) to that text in the bar's DOM, and from there to the next frame; curl: from the write
  to curl receiving it;
- a 20 KB answer (13 code blocks, tables) written at once: from the write to its first words in
  the DOM and to its last, each with the frame after; curl: from the write to curl having it all."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from chat_bench import Plan, ProgramSession, TimedProvider, curl_reference, spread, wait_for  # noqa: E402


def long_answer(n):
    """About 20 KB of Markdown: 13 code blocks in several languages, tables and prose."""
    parts = [f"BeginLong{n} here is a long answer with code and tables, written all at once."]
    languages = ["python", "typescript", "rust", "go", "sql", "bash", "json"]
    for i in range(13):
        lang = languages[i % len(languages)]
        parts.append(f"## Step {i + 1}\n\nThis step explains part {i + 1} of the approach in some detail, so that the"
                     " reader can follow what each function does and why it is written this way. " * 3)
        body = "\n".join(f"    value_{j} = compute({i}, {j}, \"item-{n}-{j}\")  # keep the result of step {j}"
                         for j in range(12))
        parts.append(f"```{lang}\ndef step_{i}():\n{body}\n    return value_0\n```")
        if i % 4 == 1:
            rows = "\n".join(f"| {i}.{j} | {j * 7} | result {j} of step {i} |" for j in range(6))
            parts.append(f"| case | value | note |\n| --- | --- | --- |\n{rows}")
    parts.append(f"That is the whole approach. EndLong{n}")
    return "\n\n".join(parts)


def pieces_of(text, size=64):
    return [text[k:k + size] for k in range(0, len(text), size)]


WATCH = """
const marks = arguments[0];
window.__bench = {};
addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  // An event's time stamp counts from the time origin (older engines: from the epoch).
  window.__bench.enter = e.timeStamp > 1e12 ? e.timeStamp : performance.timeOrigin + e.timeStamp;
}, {capture: true, once: true});
const area = () => document.querySelector('[data-testid=reply-area]');
const pending = new Set(marks);
const check = () => {
  const text = area() ? area().textContent : '';
  for (const mark of [...pending]) {
    if (!text.includes(mark)) continue;
    pending.delete(mark);
    const at = performance.timeOrigin + performance.now();
    window.__bench[mark] = {dom: at};
    requestAnimationFrame(() => { window.__bench[mark].frame = performance.timeOrigin + performance.now(); });
  }
  if (pending.size === 0) observer.disconnect();
};
const observer = new MutationObserver(check);
observer.observe(document.body, {subtree: true, childList: true, characterData: true});
"""


def ask(session, provider, plan, question, marks):
    """Sends `question` with the provider answering `plan`; the page's stamps and the exchange."""
    provider.answer_next(plan)
    field = session.type_question(question)
    session.driver.run(WATCH, marks)
    index = provider.count()
    session.press_enter(field)
    wait_for(lambda: session.answer_done(marks[-1]), timeout=60, what=question)
    ex = wait_for(lambda: provider.exchange(index), what="the request")
    ex.done.wait(30)
    stamps = wait_for(lambda: (lambda b: b if all(m in b and "frame" in b[m] for m in marks) else None)(
        session.driver.run("return window.__bench")), what="the page's stamps")
    time.sleep(1.0)  # the bar settles (highlighting) before the next question
    return stamps, ex


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    provider = TimedProvider()
    session = ProgramSession(binary, provider)
    results = {k: [] for k in ("next_short", "next_long", "curl_request", "first_with_head", "first_after_head",
                               "frame_first", "curl_first", "burst_first", "burst_end", "curl_burst")}
    try:
        session.open_panel()
        for i in range(3):  # the renderer, the highlighter and its grammars load once
            ask(session, provider, Plan(pieces_of(long_answer(100 + i))), f"Warm-up {i}", [f"EndLong{100 + i}"])
        for run in range(runs):
            # The next question after a short answer, and its first piece sent with the head.
            mark = f"FirstPiece{run}x"
            stamps, ex = ask(session, provider, Plan([mark + " ", "and the rest. ", f"ShortEnd{run}"], gap=0.03),
                             f"Short question {run}", [mark, f"ShortEnd{run}"])
            results["next_short"].append(ex.arrived * 1000 - stamps["enter"])
            sent = ex.body  # the request as the program sent it, history and all, for curl to send too
            results["first_with_head"].append(stamps[mark]["dom"] - ex.flushes[0] * 1000)
            results["frame_first"].append(stamps[mark]["frame"] - stamps[mark]["dom"])

            # The first piece 100 ms after the head.
            mark = f"LatePiece{run}x"
            stamps, ex = ask(session, provider, Plan([mark + " ", f"LateEnd{run}"], gap=0.03, head_first=0.1),
                             f"Late question {run}", [mark, f"LateEnd{run}"])
            results["first_after_head"].append(stamps[mark]["dom"] - ex.flushes[0] * 1000)

            # A 20 KB answer at once, then the next question after it.
            text = long_answer(run)
            stamps, ex = ask(session, provider, Plan(pieces_of(text)), f"Long question {run}", [f"BeginLong{run}",
                                                                                        f"EndLong{run}"])
            results["burst_first"].append(stamps[f"BeginLong{run}"]["frame"] - ex.flushes[0] * 1000)
            results["burst_end"].append(stamps[f"EndLong{run}"]["frame"] - ex.flushes[0] * 1000)
            mark = f"AfterLong{run}x"
            stamps, ex = ask(session, provider, Plan([mark + " ", f"AfterEnd{run}"], gap=0.03),
                             f"After the long one {run}", [mark, f"AfterEnd{run}"])
            results["next_long"].append(ex.arrived * 1000 - stamps["enter"])

            # Raw curl against the same provider, the same plans.
            request, first = curl_reference(provider, Plan(["x ", "y "], gap=0.03), sent)
            results["curl_request"].append(request * 1000)
            results["curl_first"].append(first * 1000)
            results["curl_burst"].append(curl_reference(provider, Plan(pieces_of(text)))[1] * 1000)
            print(f"run {run + 1}: next question {results['next_short'][-1]:.1f} / {results['next_long'][-1]:.1f} ms"
                  f" (curl {results['curl_request'][-1]:.2f}); first piece {results['first_with_head'][-1]:.1f} /"
                  f" {results['first_after_head'][-1]:.1f} ms (curl {results['curl_first'][-1]:.2f}), next frame"
                  f" {results['frame_first'][-1]:.0f} ms; 20 KB: first painted {results['burst_first'][-1]:.0f} ms,"
                  f" end painted {results['burst_end'][-1]:.0f} ms (curl {results['curl_burst'][-1]:.2f})")
    finally:
        session.close()
        provider.stop()

    def over(key, ref):
        return [a - b for a, b in zip(results[key], results[ref])]
    print(f"{runs} runs, median (range), milliseconds:")
    print(f"  Enter → request at the provider, after a short answer  {spread(results['next_short'])};"
          f" over curl {spread(over('next_short', 'curl_request'))}  (target: at most 5 over curl)")
    print(f"  Enter → request at the provider, after a 20 KB answer  {spread(results['next_long'])};"
          f" over curl {spread(over('next_long', 'curl_request'))}")
    print(f"  curl: transfer start → request at the provider          {spread(results['curl_request'], '{:.2f}')}")
    print(f"  first piece written with the head → in the DOM          {spread(results['first_with_head'])};"
          f" over curl {spread(over('first_with_head', 'curl_first'))}  (target: at most 5 over curl)")
    print(f"  first piece written 100 ms after the head → in the DOM  {spread(results['first_after_head'])};"
          f" over curl {spread(over('first_after_head', 'curl_first'))}")
    print(f"  first piece in the DOM → next frame                      {spread(results['frame_first'])}"
          f"  (target: the next frame)")
    print(f"  curl: piece written → received                          {spread(results['curl_first'], '{:.2f}')}")
    print(f"  20 KB at once → first words painted                      {spread(results['burst_first'])}"
          f"  (target: at most 50)")
    print(f"  20 KB at once → end painted                              {spread(results['burst_end'])};"
          f" curl has it all after {spread(results['curl_burst'], '{:.2f}')}")


if __name__ == "__main__":
    main()
