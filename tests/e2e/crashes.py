"""The core dumps left in a folder, described for a failure message: which process crashed, with
which signal, and the stack of the thread that took it.

The kernel writes a core named "core" into the crashing process's working folder when its
RLIMIT_CORE allows (`core_limit_unlimited` sets that for a child). The process and the signal are
read from the core's own notes, so they are named even where gdb cannot read the stack."""

import os
import resource
import signal
import struct
import subprocess

NT_PRSTATUS, NT_PRPSINFO = 1, 3
PT_NOTE = 4


def core_limit_unlimited():
    """For `preexec_fn`: the child and what it starts may write core dumps."""
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def _notes(path):
    """The (type, descriptor bytes) of each note of an x86-64 ELF core."""
    with open(path, "rb") as f:
        header = f.read(64)
        if header[:4] != b"\x7fELF" or header[4] != 2:
            return
        phoff, = struct.unpack_from("<Q", header, 32)
        phentsize, phnum = struct.unpack_from("<HH", header, 54)
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            p_type, _, p_offset, _, _, p_filesz = struct.unpack("<IIQQQQ", f.read(40))
            if p_type != PT_NOTE:
                continue
            f.seek(p_offset)
            data, at = f.read(p_filesz), 0
            while at + 12 <= len(data):
                namesz, descsz, kind = struct.unpack_from("<III", data, at)
                at += 12 + (namesz + 3) // 4 * 4
                yield kind, data[at:at + descsz]
                at += (descsz + 3) // 4 * 4


def describe_core(path):
    """One core: the process's command line, its signal, and the crashing thread's stack."""
    command, signo = "an unknown process", None
    for kind, desc in _notes(path):
        if kind == NT_PRSTATUS and signo is None:
            signo, = struct.unpack_from("<i", desc, 0)
        elif kind == NT_PRPSINFO:
            command = desc[56:136].split(b"\0", 1)[0].decode(errors="replace").strip() or command
    try:
        name = signal.Signals(signo).name
    except (TypeError, ValueError):
        name = f"signal {signo}"
    lines = [f"{command}: {name} ({os.path.basename(path)})"]
    program = command.split(" ", 1)[0]
    if os.path.isfile(program):
        try:
            stack = subprocess.run(["gdb", "-batch", "-nx", "-ex", "set debuginfod enabled off", "-ex", "bt 40",
                                    program, path], capture_output=True, text=True, timeout=180).stdout
            frames = [line for line in stack.splitlines() if line.startswith("#")]
            # gdb shows the crashing frame once on loading the core, then the whole stack.
            starts = [i for i, line in enumerate(frames) if line.startswith("#0 ")]
            lines += ["  " + line for line in frames[starts[-1] if starts else 0:]]
        except (OSError, subprocess.TimeoutExpired) as e:
            lines.append(f"  (no stack: {e})")
    return "\n".join(lines)


def crashes(folder):
    """A description of each core dump in `folder`."""
    cores = sorted(name for name in os.listdir(folder) if name == "core" or name.startswith("core."))
    return [describe_core(os.path.join(folder, name)) for name in cores]
