"""Who tears down a JS virtual machine in the running program, watched with gdb.

WebKit makes a JS context of its own in the UI process when a page's message arrives and drops it
on a timer once unused; that drop ends its virtual machine, from WebKit's timer under the main
loop's dispatch. The program must never be the one that ends a virtual machine: a release of
ours that does it (a JS value or context kept past a message's handler) tears the machine down
while WebKit goes on with a new one, and crashes only now and then. gdb stops at every
`JSC::VM::~VM()` and records the stack, so each teardown is told apart by whether a frame of ours
stands above the main loop's dispatch."""

import os
import subprocess

from desktop import wait_for

SCRIPT = """set pagination off
set confirm off
set debuginfod enabled off
set print thread-events off
set print inferior-events off
set breakpoint pending on
handle all nostop noprint pass
break _ZN3JSC2VMD1Ev
commands
silent
echo <<teardown\\n
bt 80
echo teardown>>\\n
continue
end
echo <<watching>>\\n
continue
"""


class Teardown:
    def __init__(self, frames):
        self.frames = frames
        above_dispatch = []
        for frame in frames:
            if "g_main_context_dispatch" in frame:
                break
            above_dispatch.append(frame)
        self.ours = any("zorvek::" in frame for frame in above_dispatch)

    def __str__(self):
        return "\n".join("  " + frame for frame in self.frames)


class JsTeardowns:
    """gdb attached to the process `pid` for as long as it runs (or until close())."""

    def __init__(self, pid, folder):
        self.pid = pid
        script = os.path.join(folder, "js-teardowns.gdb")
        with open(script, "w") as f:
            f.write(SCRIPT)
        self.path = os.path.join(folder, "js-teardowns.log")
        with open(self.path, "w") as log:
            # Without the debugging information, which on a busy machine takes gdb a minute to
            # read: the symbol tables name every function a stack needs.
            self.gdb = subprocess.Popen(["gdb", "-batch", "-nx", "--readnever", "-p", str(pid), "-x", script],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: self.gdb.poll() is not None or "<<watching>>" in self._text(), timeout=180,
                     what="gdb watching the program's JS teardowns")
            if "<<watching>>" not in self._text():
                raise AssertionError(f"gdb could not watch the program: {self._text()[-2000:]}")
        except BaseException:
            self.close()
            raise

    def _text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def teardowns(self):
        """Every teardown seen so far whose stack gdb has written in full."""
        seen = []
        for block in self._text().split("<<teardown\n")[1:]:
            if "teardown>>" in block:
                frames = [line for line in block.split("teardown>>", 1)[0].splitlines() if line.startswith("#")]
                seen.append(Teardown(frames))
        return seen

    def ours(self):
        return [t for t in self.teardowns() if t.ours]

    def webkits(self):
        return [t for t in self.teardowns() if not t.ours]

    def close(self):
        """Ends gdb, which detaches: a program still running runs on."""
        if self.gdb.poll() is None:
            self.gdb.terminate()
            try:
                self.gdb.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.gdb.kill()
                self.gdb.wait()
