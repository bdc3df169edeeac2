#!/usr/bin/env bash
# Add All to Queue of 10,800 photos in the running program, its window's thread traced by
# main_thread_stretches.py: the longest stretches, each split into running, runnable and blocked.
#   bench/jobscreens/add_all_in_app.sh [--stress N] [--cores LIST] [DISPLAY_NUMBER (15)]
# --cores pins the program and the stress program to those cores (taskset -c LIST); the X server
# and the tracer stay free.
# The library is made once (bench/support/make_photo_library.sh: 10,800 photos) and copied afresh for every run, under
# /tmp/add-all-DISPLAY. Needs Xvfb, openbox, xdotool, perf, and the fixture JPEG in shared/.
# The clicks assume the window's default size on a 1920x1080 screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
stress=()
pin=()
while [[ ${1:-} == --stress || ${1:-} == --cores ]]; do
    stress+=("$1" "$2")
    [[ $1 == --cores ]] && pin=(taskset -c "$2")
    shift 2
done
display=${1:-15}
work=/tmp/add-all-$display
[[ -f $work/pristine/library.db ]] || "$root/bench/support/make_photo_library.sh" "$work/pristine" "$root/build"

run=$work/run
rm -rf "$run"
source "$root/bench/support/app_session.sh"
app_session "$run" "$display" "$work"
cp -r "$work/pristine" "$run/data/Shrinkwell/Library"

"${pin[@]}" "$root/build/bin/pressbloom" -libraryKind photo >"$run/app.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Pressbloom$' | head -1)
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y as xdotool gives them (below the title bar)
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
click 750 481 # Scan Library
sleep 25      # the scan, and the Overview's figures
python3 "$root/bench/jobscreens/main_thread_stretches.py" "${stress[@]}" --top 3 --keep "$work/stretches.data" attach "$app" 40 &
tracer=$!
sleep 6       # perf is up (and the stress program with it)
click 959 247 # Add All to Queue…
sleep 3
click 624 407 # Add 10800 photos to Queue
wait $tracer
