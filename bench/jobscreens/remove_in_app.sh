#!/usr/bin/env bash
# Remove from List of one completed job and Clear of the Failed list in the running program, with a
# queue of 100,000 jobs as the program writes them (write_removal_queue: half completed as a photo
# run leaves them, 1,000 failed among the waiting ones), the window's thread traced by
# main_thread_stretches.py: the longest stretches of each, split into running, runnable and blocked.
#   bench/jobscreens/remove_in_app.sh [--stress N] [--cores LIST] [--build DIR] [DISPLAY_NUMBER (17)]
# --cores pins the program and the stress program to those cores (taskset -c LIST); the X server
# and the tracer stay free; the stress runs only while a piece is traced. --build measures another
# build's program; the queue file is written once by this tree's build and kept under
# /tmp/remove-in-app-DISPLAY, so every build reads the same file. The Completed and Failed screens
# are shown as tables; the job removed is the one under the pointer once the list is scrolled
# halfway. Prints the tracer's longest stretches and, of them, the longest between the press and the
# answer and the longest after it (by CLOCK_MONOTONIC, perf's clock), and leaves
# screenshots of both screens after their removal (after-remove.png, after-clear.png).
# Needs Xvfb, openbox, xdotool, perf (root), ImageMagick's import, and stress-ng for --stress.
# The clicks assume the window's default size on a 1920x1080 screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
stress=0
pin=()
source "$root/bench/support/app_session.sh"
while [[ ${1:-} == --* ]]; do
    bench_option "$1" "$2"
    shift 2
done
display=${1:-17}
work=/tmp/remove-in-app-$display
mkdir -p "$work"
[[ -f $work/queue.json ]] || "$root/build/bench/jobscreens/write_removal_queue" "$work/queue.json" 100000 1000

run=$work/run
rm -rf "$run"
app_session "$run" "$display" "$work"
cp "$work/queue.json" "$run/data/Shrinkwell/queue.json"

"${pin[@]}" "$build/bin/pressbloom" -libraryKind photo >"$run/app.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Pressbloom$' | head -1)
sleep 15 # the queue file read, the lists and the sidebar's counts
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y as xdotool gives them (below the title bar)
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
now() { python3 -c 'import time; print("%.3f" % time.monotonic())'; }
# Clicks the confirming button of the question titled $1, $2 and $3 pixels from its right and bottom.
answer() {
    local question
    question=$(xdotool search --sync --onlyvisible --name "^$1" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$question" | sed 's/^/Q/')"
    answered=$(now)
    xdotool mousemove $((QX + QWIDTH - $2)) $((QY + QHEIGHT - $3)) click 1
}
trace() {
    python3 "$root/bench/jobscreens/main_thread_stretches.py" --stress "$stress" ${pin[@]:+--cores "${pin[2]}"} \
        --top 12 attach "$app" 14 >"$work/$1.txt" &
    tracer=$!
    sleep 6 # perf is up (and the stress program with it)
}
# The tracer's output, then the longest stretch from the press until the answer (the question
# worked out and shown) and the longest after the answer (the removal, the lists, the repaints),
# and the sum of the listed stretches in the second after the answer.
summary() {
    wait $tracer
    cat "$work/$1.txt"
    awk -v name="$1" -v pressed="$pressed" -v answered="$answered" -v stress="$stress" '
        /^load average before/ { load = $4 }
        /^stretch at/ {
            t = $3 + 0; ms = $4; running = $8
            i = t < pressed ? 0 : t < answered ? 1 : 2
            if (i > 0 && ms > longest[i]) { longest[i] = ms; ran[i] = running }
            if (i == 2 && t < answered + 1) { busy += ms; busyRan += running }
        }
        END { printf "%s, stress %d, load %s: before the question %.1f ms (running %.1f), after the answer %.1f ms (running %.1f); the listed stretches of the second after the answer %.1f ms (running %.1f)\n",
                     name, stress, load, longest[1], ran[1], longest[2], ran[2], busy, busyRan }' "$work/$1.txt"
}

click 95 164   # Completed
sleep 3
click 948 61   # the table
sleep 3
xdotool mousemove $((X + 968)) $((Y + 208)) mousedown 1 sleep 0.3 mousemove $((X + 968)) $((Y + 340)) sleep 0.3 \
    mousemove $((X + 968)) $((Y + 473)) sleep 0.3 mouseup 1 # the scroll bar's handle, halfway down
sleep 2
click 305 520  # a job in the middle
sleep 2
import -window root "$work/before-remove.png"
echo "== Remove from List of one completed job: $build"
trace remove
pressed=$(now)
xdotool key Delete
sleep 2
answer "Remove these jobs" 156 44
summary remove
sleep 1
import -window root "$work/after-remove.png"

click 80 200   # Failed
sleep 4
echo "== Clear of 1,000 failed jobs: $build"
trace clear
pressed=$(now)
click 860 59   # Clear List…
sleep 2
answer "Clear the Failed" 138 43
summary clear
sleep 1
import -window root "$work/after-clear.png"
