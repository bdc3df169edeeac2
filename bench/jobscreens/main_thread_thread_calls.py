#!/usr/bin/env python3
"""How many threads the window's thread starts and joins, and from where.

Counts, for the main thread of a running program, its calls of pthread_create and pthread_join
(uprobes on the C library) and its clone3 system calls (a thread start that bypasses
pthread_create, and the kernel's own count of the starts), each with the stack that made it.
A start on the window's thread maps a stack under the address space's lock and a join waits for
another thread's end: the window's thread should make neither.

  bench/jobscreens/main_thread_thread_calls.py PID SEC   traces the program PID for SEC seconds

During Add All: run bench/jobscreens/add_all_in_app.sh [--stress N] [--cores LIST] and, 30 s after the
program's window is up (the scan and the overview's figures done), trace it for 38 s, which spans the
Add All click and the first jobs. The figures count calls over the whole traced time (per run, not
per job).

Needs perf with uprobes (root). Prints the load average before and after.
"""
import collections
import os
import subprocess
import sys
import tempfile

LIBC_CANDIDATES = ["/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib64/libc.so.6"]
PROBES = {"swcreate": "pthread_create", "swjoin": "pthread_join"}


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def libc():
    for path in LIBC_CANDIDATES:
        if os.path.exists(path):
            return path
    sys.exit("no C library found at " + ", ".join(LIBC_CANDIDATES))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pid, seconds = int(sys.argv[1]), sys.argv[2]
    library = libc()
    for name, function in PROBES.items():
        subprocess.run(["perf", "probe", "-q", "-d", f"probe_libc:{name}"], capture_output=True)
        subprocess.run(["perf", "probe", "-q", "-x", library, "--add", f"{name}={function}"], check=True)
    print(f"load before: {loadavg()}")
    events = []
    for event in [f"probe_libc:{name}" for name in PROBES] + ["syscalls:sys_enter_clone3"]:
        events += ["-e", event, "--filter", f"common_pid == {pid}"]
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "calls.data")
        try:
            subprocess.run(["perf", "record", "-q", "-a", "--call-graph", "dwarf,16384", "-o", data] + events + ["--", "sleep", seconds],
                           check=True, stdout=subprocess.DEVNULL)
        finally:
            for name in PROBES:
                subprocess.run(["perf", "probe", "-q", "-d", f"probe_libc:{name}"], capture_output=True)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,event,ip,sym"], capture_output=True,
                                text=True, errors="replace").stdout
    print(f"load after: {loadavg()}")
    counts = collections.Counter()
    callers = collections.Counter()
    event, stack = None, []

    def flush():
        if event:
            counts[event] += 1
            # The first frames of ours above the C library and the standard library name the caller.
            ours = [frame for frame in stack if "shrinkwell" in frame or "Shrinkwell" in frame or "QueueManager" in frame]
            callers[(event, (ours or stack or ["?"])[0])] += 1

    for line in script.splitlines():
        fields = line.split()
        if not fields:
            flush()
            event, stack = None, []
        elif len(fields) >= 2 and fields[1].endswith(":") and (":sw" in fields[1] or "clone" in fields[1]):
            flush()
            event, stack = fields[1].rstrip(":").split(":")[-1], []
        elif event:
            stack.append(" ".join(fields[1:]))
    flush()
    names = {"swcreate": "pthread_create", "swjoin": "pthread_join", "sys_enter_clone3": "clone3"}
    print(f"main thread {pid}, {seconds} s:")
    for key, label in names.items():
        print(f"  {label}: {counts.get(key, 0)}")
    for (key, caller), count in callers.most_common(20):
        print(f"    {names.get(key, key)} x{count} from {caller}")


if __name__ == "__main__":
    main()
