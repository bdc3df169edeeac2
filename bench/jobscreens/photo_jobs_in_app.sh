#!/usr/bin/env bash
# What a finished photo job costs the window's thread in the running program: real photo jobs of
# a small library, added with Add All to Queue on the Overview and run to their end with the Queue
# screen shown. Prints the main thread's CPU from just before the confirm of the add until the last
# job ended, divided by the jobs that ended (the add of the jobs, their starts, progress, ends, the
# lists and every repaint included), and the same thread's CPU per second while the program waits
# idle beforehand, read from /proc/PID/task/PID/schedstat (nanoseconds) and stat (utime+stime).
#   bench/jobscreens/photo_jobs_in_app.sh [--stress N] [--cores LIST] [--jobs N] [--build DIR] [DISPLAY_NUMBER (16)]
# --cores pins the program and the stress program to those cores (taskset -c LIST); the X server
# stays free. --build measures another build (its bin/pressbloom and its library tool). The library
# (N copies of the fixture JPEG, 24 by default, each with bytes of its own) is made afresh for
# every run under /tmp/photo-jobs-DISPLAY. Needs Xvfb, openbox, xdotool, and stress-ng for --stress.
# The clicks assume the window's default size on a 1920x1080 screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
jobs=24
stress=0
pin=()
source "$root/bench/support/app_session.sh"
while [[ ${1:-} == --* ]]; do
    case $1 in
    --jobs) jobs=$2 ;;
    *) bench_option "$1" "$2" ;;
    esac
    shift 2
done
display=${1:-16}
work=/tmp/photo-jobs-$display
jpeg=${SHRINKWELL_SHARED_DIR:-$root/../shared}/fixtures/jpeg/IMG_1064.jpeg
[[ -f $jpeg ]] || jpeg=/work/shared/fixtures/jpeg/IMG_1064.jpeg

rm -rf "$work" && mkdir -p "$work/sources"
for i in $(seq 1 "$jobs"); do
    cp "$jpeg" "$work/sources/IMG_$((3000 + i)).jpeg"
    printf 'copy-%05d' "$i" >>"$work/sources/IMG_$((3000 + i)).jpeg"
done
run=$work/run
app_session "$run" "$display" "$work"
"$build/libexec/shrinkwell/shrinkwell-library" create "$run/data/Shrinkwell/Library" >/dev/null
"$build/libexec/shrinkwell/shrinkwell-library" import "$run/data/Shrinkwell/Library" "$work/sources" >/dev/null

"${pin[@]}" "$build/bin/pressbloom" -libraryKind photo >"$run/app.log" 2>&1 &
app=$!
stressor=
trap 'kill $app 2>/dev/null || true; [[ -z $stressor ]] || kill $stressor 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Pressbloom$' | head -1)
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y as xdotool gives them (below the title bar)
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# The window's thread's CPU: nanoseconds from schedstat, and clock ticks from stat (fields 14 and 15
# after the command's parenthesis).
cpu_ns() { cut -d' ' -f1 "/proc/$app/task/$app/schedstat"; }
cpu_ticks() { sed 's/.*) //' "/proc/$app/task/$app/stat" | awk '{print $12 + $13}'; }
finished() { grep -o '"status": *"\(completed\|failed\|skipped\)"' "$run/data/Shrinkwell/queue.json" 2>/dev/null | wc -l; }

click 750 481 # Scan Library
sleep 12      # the scan, and the Overview's figures
if ((stress > 0)); then
    "${pin[@]}" stress-ng --cpu "$stress" --quiet &
    stressor=$!
fi
sleep 3
click 940 247 # Add All to Queue…
sleep 3
load=$(cut -d' ' -f1 /proc/loadavg)
idle_ns0=$(cpu_ns)
sleep 10
idle_ns1=$(cpu_ns)
ns0=$(cpu_ns) ticks0=$(cpu_ticks) t0=$(date +%s.%N)
click 637 407 # Add N photos to Queue: the run starts with it
deadline=$((SECONDS + 1800))
while (($(finished) < jobs)) && ((SECONDS < deadline)); do sleep 0.2; done
ns1=$(cpu_ns) ticks1=$(cpu_ticks) t1=$(date +%s.%N)
done_jobs=$(finished)
completed=$(grep -o '"status": *"completed"' "$run/data/Shrinkwell/queue.json" | wc -l)
ticks_per_s=$(getconf CLK_TCK)
awk -v b="$build" -v n="$done_jobs" -v c="$completed" -v ns="$((ns1 - ns0))" -v tk="$((ticks1 - ticks0))" -v hz="$ticks_per_s" \
    -v idle="$((idle_ns1 - idle_ns0))" -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b - a}')" -v load="$load" \
    -v s="$stress" -v end="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%s: %d jobs ended (%d completed) in %.1f s; main thread %.1f ms CPU (stat %.0f ms), %.2f ms per finished job, %.2f ms per s of the run; idle %.2f ms CPU per s; stress %d, load %s -> %s\n",
           b, n, c, wall, ns / 1e6, tk * 1000 / hz, ns / 1e6 / (n > 0 ? n : 1), ns / 1e6 / wall, idle / 1e6 / 10, s, load, end }'
