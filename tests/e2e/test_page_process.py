"""The bar's web process killed while the program holds a click back for keys its page has not
taken: keys typed into the bar's question while its page is stuck in a long task, the send button
clicked at once (held), then the page's web process killed. The held click goes on at once for the
process's end, not after the long wait for a silent page; the program lives on, its pages load
again, and real clicks and keys made afterwards reach the new page: the panel opens and a question
typed and sent there reaches the provider whole. WebDriver's session ends with the page's process,
so all that is seen afterwards comes through the X server, the program's log and the provider."""

import json
import os
import re
import signal
import time
import unittest

from desktop import wait_for
import test_typing as typing

# What may let the held click go when the page's process ends: the end itself, or the question
# the program had out to the stuck page failing with it. Not the silence limit, nor the new page.
PROCESS_END = re.compile(r"input to main goes ahead of \d+ keys its page has not taken: "
                         r"(its web process ended|the page cannot answer \(.*\))$", re.M)
RELEASE = re.compile(r"input to main goes ahead of \d+ keys its page has not taken: .*$", re.M)


def children(pid, comm):
    """The processes with this name whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if name == comm and int(rest[1]) == pid:
            found.append(int(entry))
    return found


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


class HeldInputWhenThePageProcessEnds(typing.TypingSession):
    @classmethod
    def tearDownClass(cls):
        # The session went with the page's process: the driver and the program stop as a group.
        cls.driver.stop()
        super().tearDownClass()

    def size_of_bar(self):
        return (lambda g: (g["width"], g["height"]))(self.desktop.geometry(self.main_id))

    def log_after(self, offset):
        return self.driver.log_text()[offset:]

    def busy_web_process(self, program):
        """The program's web process that spins (the stuck page's), once one does."""
        before = {pid: cpu_seconds(pid) for pid in children(program, "WebKitWebProces")}
        started = time.monotonic()
        time.sleep(0.3)
        took = time.monotonic() - started
        busy = [pid for pid, cpu in before.items() if running(pid) and cpu_seconds(pid) - cpu > took / 4]
        return busy[0] if len(busy) == 1 else None

    def test_a_click_held_for_a_stuck_page_goes_on_when_its_process_is_killed_and_the_page_comes_back(self):
        program = wait_for(lambda: (children(self.driver.driver.pid, "zorvek") or [None])[0],
                           what="the program's process")
        # Where the toggle, the question and the send button are: the new page lays them out
        # alike, and no driver can find them there.
        self.load("main", "/", "[aria-controls=zorvek-panel]")
        closed = self.size_of_bar()
        toggle = self.centre("[aria-controls=zorvek-panel]")
        self.click("[aria-controls=zorvek-panel]")
        wait_for(lambda: self.size_of_bar() == typing.COMPOSER_SIZE
                 and self.driver.run("return [innerWidth, innerHeight]") == list(typing.COMPOSER_SIZE),
                 what="the bar and its page at the panel's size")
        question = self.centre("input[aria-label=Question]")
        send = self.centre("button[aria-label='Send question']")
        self.focus_end_of("input[aria-label=Question]")
        # The page's first trusted key starts a task that does not end: the keys after it stay
        # with WebKit, untaken, and the click after them is held.
        self.driver.run("addEventListener('keydown', (e) => { if (!e.isTrusted || window.__stuck) return;"
                        " window.__stuck = true; const end = Date.now() + 600000; while (Date.now() < end); }, true);")
        start = len(self.driver.log_text())
        self.real_input(self.main_id, ("type", typing.words(30)), ("click", send))
        wait_for(lambda: "input to main waits for" in self.log_after(start), what="the click held")
        web = wait_for(lambda: self.busy_web_process(program), what="the stuck page's web process spinning")
        self.assertFalse(RELEASE.search(self.log_after(start)), "the click went on before the process ended")

        killed = len(self.driver.log_text())
        os.kill(web, signal.SIGKILL)
        released = wait_for(lambda: RELEASE.search(self.log_after(killed)), what="the held click let go")
        self.assertRegex(released.group(0), PROCESS_END)

        # The program lives on, and its pages load again in new processes.
        for label in ("main", "dashboard"):
            wait_for(lambda line=f"page loaded: {label}": line in self.log_after(killed),
                     what=f"{label}'s page loaded again")
        self.assertTrue(running(program), "the program ended")
        self.assertNotIn(web, children(program, "WebKitWebProces"))

        # Real input reaches the new page: the toggle's click opens the panel (the window takes
        # its size), and a question typed there and sent reaches the provider whole.
        wait_for(lambda: self.size_of_bar() == closed, what="the new page's bar closed")
        self.real_input(self.main_id, ("click", toggle))
        wait_for(lambda: self.size_of_bar() == typing.COMPOSER_SIZE, what="the panel open in the new page")
        asked = len(self.provider.requests("POST"))
        typed = typing.words(60)
        self.real_input(self.main_id, ("click", question), ("type", typed), ("click", send))
        request = wait_for(lambda: self.provider.requests("POST")[asked:], what="the question from the new page")[0]
        self.assertEqual(json.loads(request["body"])["messages"][-1]["content"], typed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
