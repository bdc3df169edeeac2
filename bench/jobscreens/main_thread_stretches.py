#!/usr/bin/env python3
"""Where the window's thread spends its longest stretches: running, waiting for a CPU, or blocked (and on what).

A stretch is a time the main thread is away from its event loop's wait. Its time splits three ways,
from the scheduler's own trace of that thread (perf, `sched_switch` and `sched_wakeup`):
running (on a CPU), runnable (woken or preempted, waiting for a CPU) and blocked (asleep on
something other than its event loop: a lock, the address-space lock, a futex of Qt's fill threads);
each blocked piece is named by the kernel and user stack it went to sleep with.

  bench/jobscreens/main_thread_stretches.py bench [N]       job_screens_bench N (10000): the stretch
                                                            is one event, as the bench times it
  bench/jobscreens/main_thread_stretches.py attach PID SEC  a running program for SEC seconds: a
                                                            stretch ends when its main thread is back
                                                            in its event loop's poll
  bench/jobscreens/main_thread_stretches.py again DATA PID  the same from a recording kept by --keep
  --stress N   runs `stress-ng --cpu N` beside it (ended with the measurement)
  --cores LIST pins the bench and the stress program to these cores (`taskset -c LIST`), so the
               stress takes the very CPUs the measured program may use

Needs perf (root or perf_event_paranoid <= 1) and, for --stress, stress-ng. Prints the load
average before and after: on a shared machine "no stress" is not quiet.
"""
import argparse
import collections
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(ROOT, "build", "bench", "jobscreens", "job_screens_bench")

def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def record(comm, output, command=None, pid=None, seconds=None):
    """perf record of the main thread's switches (with stacks) and wakeups, timed by CLOCK_MONOTONIC;
    for a running program also its polls, which end a stretch whether or not they sleep (but for
    a wait for the X server's reply, told by the stack it sleeps with)."""
    events = [
        "-e", "sched:sched_switch", "--filter", f'prev_comm == "{comm}" || next_comm == "{comm}"',
        "-e", "sched:sched_wakeup", "--filter", f'comm == "{comm}"',
    ]
    if pid:
        events += ["-e", "syscalls:sys_enter_poll/call-graph=no/", "--filter", f"common_pid == {pid}",
                   "-e", "syscalls:sys_exit_poll/call-graph=no/", "--filter", f"common_pid == {pid}"]
    base = ["perf", "record", "-q", "-a", "-k", "mono", "-m", "8M", "--call-graph", "dwarf,16384", "-o", output] + events
    if command:
        return subprocess.Popen(base + ["--"] + command, stdout=subprocess.PIPE, text=True)
    return subprocess.Popen(base + ["--", "sleep", str(seconds)], stdout=subprocess.PIPE, text=True)


class Switch:
    __slots__ = ("time", "kind", "state", "stack")

    def __init__(self, time_, kind, state=None, stack=None):
        self.time, self.kind, self.state, self.stack = time_, kind, state, stack or []


HEADER = re.compile(r"^\s*(\S.*?)\s+(\d+)/(\d+)\s+\[\d+\]\s+([\d.]+):\s+(?:sched|syscalls):(\w+):\s*(.*)$")


def timeline(data, tid):
    """The main thread's switches out (state, stack), switches in and wakeups, in time order."""
    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,pid,tid,cpu,time,event,trace,ip,sym,dso"],
                            capture_output=True, text=True, errors="replace")
    events, current = [], None
    for line in script.stdout.splitlines():
        header = HEADER.match(line)
        if header:
            current = None
            when, name, trace = float(header.group(4)), header.group(5), header.group(6)
            if name in ("sys_enter_poll", "sys_exit_poll"):
                if int(header.group(3)) == tid:
                    events.append(Switch(when, "poll" if name == "sys_enter_poll" else "polled"))
                continue
            if name == "sched_wakeup":
                if re.search(rf"\bpid={tid}\b", trace):
                    events.append(Switch(when, "wake"))
            elif name == "sched_switch":
                prev = re.search(r"prev_pid=(\d+) prev_prio=\d+ prev_state=(\S+)", trace)
                nxt = re.search(r"next_comm=(.*?) next_pid=(\d+)", trace)
                if prev and int(prev.group(1)) == tid:
                    current = Switch(when, "out", prev.group(2))
                    if prev.group(2).startswith("R") and nxt:
                        current.stack = ["next:" + nxt.group(1)] # who took the CPU from it
                    events.append(current)
                if nxt and int(nxt.group(2)) == tid:
                    events.append(Switch(when, "in"))
            continue
        if current is not None and line.strip() and not (current.stack and current.stack[0].startswith("next:")):
            parts = line.split(None, 1)
            if len(parts) == 2:
                frame = re.sub(r"\+0x[0-9a-f]+", "", parts[1].split(" (")[0])
                current.stack.append(("k:" if "kernel.kallsyms" in parts[1] else "") + frame)
    events.sort(key=lambda e: e.time)
    return events


def intervals(events):
    """(start, end, what, stack): what is running, runnable or blocked."""
    out, state, since, stack = [], "running", None, []
    for e in events:
        if e.kind in ("poll", "polled"):
            continue
        if since is None:
            since = e.time
            state = "running" if e.kind == "in" else "runnable" if e.kind == "wake" or e.state.startswith("R") else "blocked"
            stack = e.stack if e.kind == "out" else []
            continue
        if e.kind == "out":
            out.append((since, e.time, "running", []))
            state, stack = ("runnable", e.stack) if e.state.startswith("R") else ("blocked", e.stack)
        elif e.kind == "wake" and state == "blocked":
            out.append((since, e.time, "blocked", stack))
            state, stack = "runnable", []
        elif e.kind == "in":
            out.append((since, e.time, state, stack))
            state, stack = "running", []
        else:
            continue
        since = e.time
    return out


SCHEDULING = ("k:__schedule", "k:schedule", "k:schedule_preempt_disabled", "k:io_schedule")


def reason(stack, depth=6):
    """The kernel's innermost wait, then the first frames above the system call (ours or a library's)."""
    kernel = [f[2:] for f in stack if f.startswith("k:") and f not in SCHEDULING]
    user = [f for f in stack if not f.startswith("k:") and not f.startswith("[unknown]")]
    return " <- ".join(kernel[:2] + ["|"] + user[:depth])


def split(pieces, start, end):
    totals = collections.Counter()
    reasons = collections.Counter()
    takers = collections.Counter()
    for s, e, what, stack in pieces:
        s, e = max(s, start), min(e, end)
        if e <= s:
            continue
        totals[what] += e - s
        if what == "blocked":
            reasons[reason(stack)] += e - s
        elif what == "runnable":
            takers[stack[0][5:] if stack else "(woken, no CPU free)"] += e - s
    return totals, reasons, takers


def report(title, start, end, pieces):
    totals, reasons, takers = split(pieces, start, end)
    print(f"{title}: {1e3 * (end - start):8.1f} ms = running {1e3 * totals['running']:.1f} + runnable "
          f"{1e3 * totals['runnable']:.1f} + blocked {1e3 * totals['blocked']:.1f} ms")
    for why, seconds in reasons.most_common(4):
        print(f"    blocked {1e3 * seconds:7.1f} ms in {why}")
    if totals["runnable"] > 0.005:
        print("    runnable: " + ", ".join(f"{1e3 * t:.1f} ms after {who}" for who, t in takers.most_common(5)))


XCB_WAIT = ("xcb_wait_for_reply", "xcb_wait_for_event", "_xcb_conn_wait", "QXcbConnection")


def stretches_between_polls(events):
    """Stretches of a program with a real event loop: from the end of one of its event loop's polls
    to the start of the next. A poll that sleeps waiting for the X server is part of its stretch."""
    out, left, entered, xcb = [], None, None, False
    for e in events:
        if e.kind == "poll":
            entered, xcb = e.time, False
        elif e.kind == "out" and entered is not None:
            xcb = xcb or any(f in frame for frame in e.stack for f in XCB_WAIT)
        elif e.kind == "polled" and entered is not None:
            if not xcb:
                if left is not None and entered > left:
                    out.append((left, entered))
                left = e.time
            entered = None
    return out


def pinned(command, cores):
    return (["taskset", "-c", cores] if cores else []) + command


def start_stress(count, cores):
    if not count:
        return None
    return subprocess.Popen(pinned(["stress-ng", "--cpu", str(count), "--quiet"], cores), start_new_session=True)


def stop(process):
    if process and process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait()


def run_bench(args, data):
    comm = os.path.basename(BENCH)[:15]
    perf = record(comm, data, command=pinned([BENCH, str(args.count)], args.cores))
    output, _ = perf.communicate()
    print(output, end="")
    windows = re.findall(r"^(enqueue|arrival)\s+(\d+) jobs (\S+(?: screens)?).*?window ([\d.]+) ([\d.]+)$", output, re.M)
    pid = int(re.search(r"^pid (\d+)$", output, re.M).group(1))
    pieces = intervals(timeline(data, pid))
    for phase, count, view, start, end in windows:
        report(f"{phase} {count} {view:10} longest event", float(start), float(end), pieces)


def run_attach(args, data):
    comm = open(f"/proc/{args.pid}/comm").read().strip()
    perf = record(comm, data, pid=args.pid, seconds=args.seconds)
    perf.communicate()
    report_stretches(args, data)


def report_stretches(args, data):
    events = timeline(data, args.pid)
    pieces = intervals(events)
    stretches = sorted(stretches_between_polls(events), key=lambda w: w[1] - w[0], reverse=True)
    over = sum(1 for s, e in stretches if e - s > 0.05)
    print(f"{len(stretches)} stretches, {over} over 50 ms")
    for s, e in stretches[:args.top]:
        report(f"stretch at {s:.3f}", s, e, pieces)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stress", type=int, default=0, help="stress-ng --cpu N beside the measurement")
    parser.add_argument("--cores", help="taskset -c CORES for the bench and the stress program")
    parser.add_argument("--top", type=int, default=3, help="stretches shown (attach)")
    parser.add_argument("--keep", help="keep perf's recording at this path")
    sub = parser.add_subparsers(dest="mode", required=True)
    bench = sub.add_parser("bench")
    bench.add_argument("count", type=int, nargs="?", default=10000)
    attach = sub.add_parser("attach")
    attach.add_argument("pid", type=int)
    attach.add_argument("seconds", type=float)
    again = sub.add_parser("again", help="the stretches of a recording kept by an earlier attach --keep")
    again.add_argument("data")
    again.add_argument("pid", type=int)
    args = parser.parse_args()
    if args.mode == "again":
        return report_stretches(args, args.data)
    print(f"load average before: {loadavg()}" + (f" (stress-ng --cpu {args.stress} starting)" if args.stress else ""))
    stress = start_stress(args.stress, args.cores)
    if stress:
        time.sleep(2)
    with tempfile.TemporaryDirectory(prefix="stretches-") as folder:
        data = args.keep or os.path.join(folder, "perf.data")
        try:
            (run_bench if args.mode == "bench" else run_attach)(args, data)
        finally:
            print(f"load average after: {loadavg()}")
            stop(stress)


if __name__ == "__main__":
    sys.exit(main())
