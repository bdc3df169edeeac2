#!/usr/bin/env python3
"""Quit times of the running program during a job, as a person quits it: Ctrl+Q, the question, Ctrl+Q
again. Measured from the deciding (second) key to the end of the program and to the end of the last
process of its session (its children and their helpers; zombies count as gone), polled from /proc every
5 ms by this script at nice -10 (as root; otherwise at its own priority).

    BUILD=FOLDER bench/runtime/quit_times.py [--during video|default|photo|live|archive] [--runs N] [--stress N]
                                             [--cores LIST] [--display N] [--into S] [--answer-after S]
                                             [--answer-from-key] [--kill]
                                             [--limit S]

BUILD is the build folder to measure (default: build/ of this tree). --stress N runs `stress-ng --cpu N`
beside the program; --cores pins the program and the stress program to those cores (taskset -c LIST).
Each run starts from a copy of a photo library made from the shared fixtures (bench/queue/campaign_common.sh's
template) and a generated 60 s 1080p clip, queued by kill_campaign_run without starting; the program starts
under Xvfb with openbox and Ctrl+R starts the queue. --during says what the quit comes during:

  video    (default) the whole queue, the clip last at x265's medium preset; the first Ctrl+Q two seconds
           after the clip's ffmpeg began, the deciding one half a second after the question showed.
  default  the clip alone at the settings a new user has (its quality measured on samples first); the
           first Ctrl+Q two seconds after the clip's first ffmpeg (a sample encode) began, the deciding one
           half a second after the question showed.
  photo    the library's JPEG (photo) or its Live Photo (live) alone in the queue; the first Ctrl+Q as soon
  live     as the stored queue shows the job running (saved at once when its encode begins), the deciding
           one half a second after the question showed.
  archive  the clip alone, at the runner's fastest preset, with the originals of local files saved to
           Originals ("copyLocalOriginals"); the first Ctrl+Q as the clip's ffmpeg begins and the deciding
           one, with the question still open (it holds only new starts), as the original's scratch copy
           appears in Originals.

--into S sets how long into the clip's ffmpeg the first key (or the kill) comes (2 s unless given).
--answer-after S sets how long after the question showed the deciding key comes; with --answer-from-key, how
long after the first key, whether the question showed by then or not (the deciding key then waits in the
window system's queue until the question takes it). --kill sends SIGKILL to the
program in place of the first Ctrl+Q and measures from the signal to the end of the last process of its
session: no child may outlive a program however it ends. --limit S makes a run whose last process ended
later than S seconds count as failed (the script then exits 1).

Each result also says whether the job was stopped or ended (its "validated" or "error" line in the journal)
and when, against the deciding key: a job that ended before it was not caught (a photo's lets the question
quit by itself). Needs a build with -DSHRINKWELL_BUILD_BENCH=ON, Xvfb, openbox, xdotool, stress-ng and the
fixtures.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
build = os.environ.get("BUILD", os.path.join(root, "build"))


class Case:
    """What a quit comes during: the job it must catch (its kind and file name in the queue) and whether the
    queue holds that job alone."""

    def __init__(self, kind, filename, alone, default_settings=False):
        self.kind, self.filename, self.alone, self.default_settings = kind, filename, alone, default_settings

    def is_target(self, job):
        return job.get("kind") == self.kind and job.get("snapshot", {}).get("filename") == self.filename


CASES = {
    "video": Case("video", "clip.mov", alone=False),
    "default": Case("video", "clip.mov", alone=True, default_settings=True),
    "photo": Case("photo", "IMG_1064.JPG", alone=True),
    "live": Case("livePhoto", "IMG_0004.JPG", alone=True),
    "archive": Case("video", "clip.mov", alone=True),
}


def sh(*args, **kwargs):
    return subprocess.run(list(args), check=True, **kwargs)


def stat_of(pid):
    """(state, session) of a process, None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            text = f.read().decode(errors="replace")
    except OSError:
        return None
    fields = text[text.rfind(")") + 2:].split()
    return fields[0], int(fields[3])


def live_in_session(session):
    """Processes of the session that have not ended, as (pid, name)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = stat_of(int(name))
        if stat and stat[1] == session and stat[0] not in ("Z", "X"):
            try:
                with open(f"/proc/{name}/comm") as f:
                    found.append((int(name), f.read().strip()))
            except OSError:
                pass
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def wait_for(condition, limit, step=0.05):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


def make_template(template):
    # The fixtures' library and videos, as the kill campaign makes them.
    sh("bash", "-c", f'here="{root}"; BUILD="{build}"; source "{root}/bench/queue/campaign_common.sh"; make_template "$1"',
       "quit_times", template)
    clip = os.path.join(template, "clip.mov")
    if not os.path.exists(clip):
        sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "60",
           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip)
    return clip


def queue_path(env):
    return os.path.join(env["XDG_DATA_HOME"], "Shrinkwell", "queue.json")


def stored_status(env, case):
    """The status of the case's job in the stored queue; None while the file does not read or holds no such
    job (the program replaces the file whole, so a read meets the old one or the new one)."""
    try:
        with open(queue_path(env)) as f:
            jobs = json.load(f)["jobs"]
    except (OSError, ValueError, KeyError):
        return None
    return next((job.get("status") for job in jobs if case.is_target(job)), None)


def finished_at(folder, filename):
    """When the journal says the file's job ended (its "validated" or "error" line), None before that."""
    try:
        with open(os.path.join(folder, "out", "journal.jsonl")) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    for line in lines:
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if record.get("filename") == filename and record.get("status") in ("validated", "error"):
            return record.get("timestamp")
    return None


def archive_copy_begun(folder):
    """Whether the original's copy into Originals is under way: the program copies it to a hidden scratch
    file there and only then writes the "archiving" line and gives the copy its name, a few milliseconds
    before the job ends, too late for a quit to come during the archive."""
    try:
        names = os.listdir(os.path.join(folder, "out", "Originals"))
    except OSError:
        return False
    return any(name.startswith(".Shrinkwell-") and name.endswith(".copy") for name in names)


def enter_round(template, folder, during):
    case = CASES[during]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "home"))
    os.makedirs(os.path.join(folder, "runtime"), mode=0o700)
    shutil.copytree(os.path.join(template, "Library"), os.path.join(folder, "Library"))
    shutil.copy(os.path.join(template, "clip.mov"), os.path.join(folder, "clip.mov"))
    home = os.path.join(folder, "home")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
    env.pop("SHRINKWELL_STORAGE", None)
    config = os.path.join(env["XDG_CONFIG_HOME"], "Shrinkwell")
    os.makedirs(config)
    defaults = os.path.join(config, "defaults.json")
    settings = {"photoLibrary": os.path.join(folder, "Library"), "outputRoot": os.path.join(folder, "out")}
    if during == "archive":
        # Local files keep their originals only when asked: "copyLocalOriginals" beside "keepOriginals".
        settings.update(keepOriginals=True, copyLocalOriginals=True)
    with open(defaults, "w") as f:
        json.dump(settings, f)
    runner = os.path.join(build, "bench", "kill_campaign_run")
    sh(runner, "run", "--enqueue", os.path.join(folder, "clip.mov"), "--no-start",
       *(["--default-settings"] if case.default_settings else []), env=env, stdout=subprocess.DEVNULL)
    # The runner chose the fastest encoder settings for its own rounds, and the jobs keep the settings
    # they were queued with: x265's medium preset here, so the encoder holds what a person's would. The
    # archive case keeps the fastest one: its quit comes after the encode, which need not be long.
    with open(defaults) as f:
        stored = json.load(f)
    for key in ("speedMode", "encoder", "preset"):
        stored.pop(key, None)
    with open(defaults, "w") as f:
        json.dump(stored, f)
    with open(queue_path(env)) as f:
        queue = json.load(f)
    if case.alone:
        queue["jobs"] = [job for job in queue["jobs"] if case.is_target(job)]
    for job in queue["jobs"]:
        if during not in ("archive", "default") and job.get("profile", {}).get("x265Preset") == "ultrafast":
            job["profile"]["x265Preset"] = "medium"
    with open(queue_path(env), "w") as f:
        json.dump(queue, f)
    return env


def end_of_session(app, session, since, limit=20):
    """(program ended, last process ended, names of the last processes) in seconds from `since`, polled every
    5 ms; None for what had not ended within `limit` seconds."""
    program_end = last_end = None
    last_name = ""
    while time.monotonic() - since < limit:
        now = time.monotonic()
        stat = stat_of(app.pid)
        if program_end is None and (stat is None or stat[0] in ("Z", "X")):
            program_end = now - since
        live = live_in_session(session)
        if live:
            last_name = ",".join(sorted({name for _, name in live}))
        elif program_end is not None:
            last_end = now - since
            break
        time.sleep(0.005)
    return program_end, last_end, last_name


def one_run(env, pin, display, folder, during, answer_after, kill, into, answer_from_key):
    env = dict(env, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
    log = open(os.path.join(folder, "app.log"), "w")
    app = subprocess.Popen(pin + [os.path.join(build, "bin", "pressbloom")], env=env, stdout=log, stderr=log,
                           start_new_session=True)
    session = app.pid
    try:
        windows = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pressbloom$"], env=env,
                                 capture_output=True, text=True, timeout=120).stdout.split()
        if not windows:
            return None, "the window did not show"
        time.sleep(3)
        clip = os.path.join(folder, "clip.mov")
        case = CASES[during]
        started = None
        for _ in range(3):  # a key the loaded window system lost is sent again
            subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=env, timeout=30)
            sh("xdotool", "key", "ctrl+r", env=env)
            # A photo job runs inside the program: the stored queue tells that one.
            started = wait_for(lambda: len(live_in_session(session)) > 1 or stored_status(env, case) == "running",
                               60, 0.1)
            if started:
                break
        if not started:
            return None, "the queue did not start"
        if case.kind == "video":
            encoder = wait_for(lambda: next((pid for pid, name in live_in_session(session)
                                             if name == "ffmpeg" and clip in cmdline(pid)), None), 900, 0.2)
            if not encoder:
                return None, "the clip's encode never began"
            if during in ("video", "default"):
                time.sleep(into)
        elif not wait_for(lambda: stored_status(env, case) == "running", 300, 0.02):
            return None, "the job was never seen running"
        if kill:
            killed = time.monotonic()
            killed_at = time.time()
            os.kill(app.pid, signal.SIGKILL)
            program_end, last_end, last_name = end_of_session(app, session, killed)
            return (program_end, last_end, last_name, killed_at), None
        sh("xdotool", "key", "ctrl+q", env=env)
        first_key = time.monotonic()
        if answer_from_key:
            # As a person answers who does not wait for the question to be drawn.
            time.sleep(max(0.0, first_key + answer_after - time.monotonic()))
        else:
            asked = subprocess.run(["xdotool", "search", "--sync", "--name", "^Encoding is in progress$"], env=env,
                                   capture_output=True, timeout=30).returncode == 0
            if not asked:
                return None, "the quit question did not show"
        if answer_from_key:
            pass  # the wait came before
        elif during == "archive":
            # The question holds only new starts: the clip's job goes on to its checks and its archive.
            if not wait_for(lambda: archive_copy_begun(folder), 900, 0.005):
                return None, "the clip's original was never copied to Originals"
        else:
            time.sleep(answer_after)
        decided = time.monotonic()
        decided_at = time.time()  # the journal's clock
        sh("xdotool", "key", "ctrl+q", env=env)
        program_end, last_end, last_name = end_of_session(app, session, decided)
        return (program_end, last_end, last_name, decided_at), None
    finally:
        for pid, _ in live_in_session(session):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        app.wait()
        log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--during", choices=sorted(CASES), default="video")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--stress", type=int, default=0)
    parser.add_argument("--cores", default="")
    parser.add_argument("--display", type=int, default=17)
    parser.add_argument("--answer-after", type=float, default=0.5)
    parser.add_argument("--kill", action="store_true")
    parser.add_argument("--into", type=float, default=2)
    parser.add_argument("--answer-from-key", action="store_true")
    parser.add_argument("--limit", type=float, default=0)
    args = parser.parse_args()
    try:
        os.nice(-10)
    except OSError:
        pass
    work = f"/tmp/quit-times-{args.display}"
    os.makedirs(work, exist_ok=True)
    template = os.path.join(work, "template")
    make_template(template)
    display_env = dict(os.environ, DISPLAY=f":{args.display}")
    helpers = []
    if subprocess.run(["xdpyinfo"], env=display_env, capture_output=True).returncode != 0:
        helpers.append(subprocess.Popen(["Xvfb", f":{args.display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(2)
        helpers.append(subprocess.Popen(["openbox"], env=display_env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        time.sleep(1)
    pin = ["taskset", "-c", args.cores] if args.cores else []
    if args.stress:
        helpers.append(subprocess.Popen(pin + ["stress-ng", "--cpu", str(args.stress), "--quiet"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    failed = False
    try:
        for run in range(args.runs):
            folder = os.path.join(work, "round")
            env = enter_round(template, folder, args.during)
            with open("/proc/loadavg") as f:
                load = f.read().split()[0]
            figures, failure = one_run(env, pin, args.display, folder, args.during, args.answer_after, args.kill, args.into,
                                       args.answer_from_key)
            if failure:
                print(f"run {run + 1}: {failure} (load {load})", flush=True)
                continue
            program_end, last_end, last_name, decided_at = figures
            # A job that ended before the deciding key left nothing to stop: that run did not measure a
            # quit during the job.
            finished = finished_at(folder, CASES[args.during].filename)
            if finished is None:
                job = "job stopped"
            elif finished < decided_at:
                job = f"job ended {decided_at - finished:.2f} s before the key, not caught"
            else:
                job = f"job ended {finished - decided_at:.2f} s after the key"
            shown = lambda value: "not within 20 s" if value is None else f"{value:.2f} s"
            over = args.limit and (last_end is None or last_end > args.limit)
            failed = failed or bool(over)
            with open(os.path.join(folder, "app.log"), errors="replace") as f:
                said = [line.strip() for line in f if line.startswith("Pressbloom ended before")]
            print(f"run {run + 1}: program ended {shown(program_end)}, last process ended {shown(last_end)} "
                  f"(last: {last_name}), {job}, load {load}" + (f", over the {args.limit} s limit" if over else "")
                  + "".join(f"\n  said: {line}" for line in said), flush=True)
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
