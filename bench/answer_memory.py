#!/usr/bin/env python3
"""Memory kept per answer in the bar: answers with highlighted code against plain-text answers of
the same length, asked in one session of the real program and interleaved in blocks.

    python3 bench/answer_memory.py build/src/zorvek [runs] [answers of each kind]

Each answer is about 3.6 KB of Markdown streamed in 20 pieces by a provider on loopback: either
prose with two Python code blocks, or prose alone. The bar shows only the newest answer, so what
an answer leaves behind once the next one has replaced it is what the session keeps. After a
warm-up of a few answers of each kind (the renderer, the highlighter and its grammar load once),
the answers go in blocks of ten, alternating the kind; after each block the proportional set size
(PSS) of the web process and of the whole program is read.
A block's growth is charged to its kind, read once the page's memory has settled (the web process's
collector returns garbage some seconds after the page goes idle, so a reading taken too early
charges one block's garbage to the next). Reported per run: growth per code answer, growth per
plain answer and their ratio, for the web process and the whole program; then the medians and
ranges over the runs, and what the program holds after the last block and 10 s at rest."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from chat_bench import Plan, ProgramSession, TimedProvider, pss_kib, spread, wait_for  # noqa: E402

BLOCK = 10
WARM_UP = 4
PIECES = 20


def code_answer(i):
    """About 3.6 KB: prose and two Python code blocks that differ from one answer to the next."""
    first = "\n".join([
        "```python",
        f"def load_batch_{i}(path: str, limit: int = {100 + i}) -> list[dict]:",
        f'    """Reads at most {100 + i} records from the file."""',
        "    records = []",
        "    with open(path, encoding=\"utf-8\") as handle:",
        "        for number, line in enumerate(handle):",
        "            if number >= limit:",
        "                break",
        "            name, value, *rest = line.rstrip(\"\\n\").split(\",\")",
        f"            records.append({{\"name\": name, \"value\": float(value) * {i % 7 + 1}, \"extra\": rest}})",
        "    return records",
        "",
        "",
        f"class Summary{i}:",
        "    def __init__(self, records):",
        "        self.records = records",
        f"        self.total = sum(r[\"value\"] for r in records) + {i}",
        "",
        "    def mean(self):",
        "        return self.total / max(1, len(self.records))",
        "",
        "    def largest(self, count=3):",
        "        return sorted(self.records, key=lambda r: r[\"value\"], reverse=True)[:count]",
        "",
        "    def __repr__(self):",
        f"        return f\"Summary{i}(total={{self.total:.2f}}, mean={{self.mean():.2f}})\"",
        "```",
    ])
    second = "\n".join([
        "```python",
        "import argparse",
        "",
        "def main():",
        "    parser = argparse.ArgumentParser(description=\"Summarise a file of records\")",
        "    parser.add_argument(\"path\")",
        f"    parser.add_argument(\"--limit\", type=int, default={200 + i})",
        "    args = parser.parse_args()",
        f"    summary = Summary{i}(load_batch_{i}(args.path, args.limit))",
        "    print(summary)",
        "    for record in summary.largest():",
        "        print(f\"{record['name']:>20} {record['value']:10.3f}\")",
        "",
        "if __name__ == \"__main__\":",
        "    main()",
        "```",
    ])
    prose = (f"Here is a way to read the records in batch {i} and summarise them. The loader stops at the"
             " limit you give it, so a large file never has to fit in memory at once, and each record keeps"
             " the columns it did not recognise in a list of its own. ")
    third = "\n".join([
        "```python",
        f"def test_summary_{i}(tmp_path):",
        "    data = tmp_path / \"records.csv\"",
        f"    data.write_text(\"a,{i}\\nb,2\\nc,3\\n\")",
        f"    summary = Summary{i}(load_batch_{i}(str(data)))",
        "    assert len(summary.records) == 3",
        "    assert summary.largest(1)[0][\"name\"] in {\"a\", \"c\"}",
        "```",
    ])
    return "\n\n".join([
        prose * 3,
        first,
        "The summary keeps the total as it goes, so the mean is a division away; the largest records"
        " come from one sorted pass, which is fine for the sizes this is meant for. " * 5,
        second,
        "A small test keeps it honest when the format of the file changes: " + prose,
        third,
        f"Run it with the path of your file. Answer {i} ends here. END-{i}",
    ])


def plain_answer(i):
    """About 3.6 KB of prose alone."""
    sentence = (f"Answer {i} explains the same idea in words: read the file a little at a time, keep a"
                " running total, and only sort what you need at the end, so memory stays small. ")
    paragraphs = [sentence * 4 for _ in range(5)] + [sentence * 2]
    paragraphs.append(f"That is all there is to it in answer {i}. END-{i}")
    return "\n\n".join(paragraphs)


def pieces_of(text, count=PIECES):
    step = -(-len(text) // count)
    return [text[k:k + step] for k in range(0, len(text), step)]


def ask(session, provider, text, n):
    provider.answer_next(Plan(pieces_of(text), gap=0.005))
    field = session.type_question(f"Question {n}")
    session.press_enter(field)
    wait_for(lambda: session.answer_done(text[-12:]), timeout=60, what=f"answer {n}")


def settled_pss(session, least=8.0, most=40.0, still_kib=256):
    """(web process, whole program) PSS in KiB once three readings a second apart differ by less
    than `still_kib`, after at least `least` seconds (the collector's idle timer) and at most `most`."""
    start = time.monotonic()
    readings = []
    while True:
        readings.append((pss_kib(session.web_pids())[0], pss_kib(session.pids())[0]))
        waited = time.monotonic() - start
        recent = [r[0] for r in readings[-3:]]
        if waited >= most or (waited >= least and len(recent) == 3 and max(recent) - min(recent) < still_kib):
            return readings[-1]
        time.sleep(1.0)


def one_run(binary, answers):
    provider = TimedProvider()
    session = ProgramSession(binary, provider)
    try:
        session.open_panel()
        n = 0
        for i in range(WARM_UP):
            for make in (code_answer, plain_answer):
                ask(session, provider, make(10_000 + n), n)
                n += 1
        growth = {"code": [0, 0], "plain": [0, 0]}  # web process, whole program, in KiB
        before = settled_pss(session)
        start = before
        for block in range(2 * answers // BLOCK):
            kind, make = ("code", code_answer) if block % 2 == 0 else ("plain", plain_answer)
            for _ in range(BLOCK):
                ask(session, provider, make(n), n)
                n += 1
            after = settled_pss(session)
            growth[kind][0] += after[0] - before[0]
            growth[kind][1] += after[1] - before[1]
            before = after
        time.sleep(10)
        rest = (pss_kib(session.web_pids())[0], pss_kib(session.pids())[0])
        return growth, start, rest
    finally:
        session.close()
        provider.stop()


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    answers = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    per = {"code": ([], []), "plain": ([], [])}
    ratios = ([], [])
    for run in range(runs):
        growth, start, rest = one_run(binary, answers)
        line = []
        for which, label in ((0, "web process"), (1, "whole program")):
            code = growth["code"][which] / 1024 / answers
            plain = growth["plain"][which] / 1024 / answers
            per["code"][which].append(code)
            per["plain"][which].append(plain)
            ratios[which].append(code / plain if plain > 0 else None)
            line.append(f"{label}: code {code:.3f} MiB/answer, plain {plain:.3f} MiB/answer")
        print(f"run {run + 1}: " + "; ".join(line))
        print(f"        after warm-up {start[0] / 1024:.0f} MiB web, {start[1] / 1024:.0f} MiB in all;"
              f" after {2 * answers} answers and 10 s at rest {rest[0] / 1024:.0f} MiB web,"
              f" {rest[1] / 1024:.0f} MiB in all: {(rest[0] - start[0]) / 1024 / (2 * answers):.3f} and"
              f" {(rest[1] - start[1]) / 1024 / (2 * answers):.3f} MiB per answer")
    print(f"{runs} runs of {answers} answers of each kind, median (range):")
    for which, label in ((0, "web process"), (1, "whole program")):
        known = [r for r in ratios[which] if r is not None]
        ratio = spread(known) if len(known) == len(ratios[which]) else \
            f"undefined in {len(ratios[which]) - len(known)} of {runs} runs (plain answers kept nothing)"
        print(f"  {label:13}  code {spread(per['code'][which], '{:.3f}')} MiB/answer,"
              f" plain {spread(per['plain'][which], '{:.3f}')} MiB/answer,"
              f" code / plain {ratio}  (target: at most 3)")


if __name__ == "__main__":
    main()
