#!/usr/bin/env bash
# What the running program's start costs with a long journal: Pressbloom is started under Xvfb and
# openbox with an output root whose journal.jsonl holds N finished photo jobs, the lines
# JournalStartBench.cpp writes (six a job), plus one run a kill cut after placing its copy.
#   bench/appmodel/journal_start_in_app.sh [--stress N] [--cores LIST] [--library 1] [--build DIR]
#       [JOBS (100000; 0: an empty journal)] [DISPLAY (16)]
# Prints the process's own CPU (utime + stime from /proc/PID/stat, children not counted) once it has
# settled (no growth for 5 s after the cut run's copy is gone, or after 75 s), its resident memory then and VmHWM.
# --stress N runs `stress-ng --cpu N` beside it; --cores pins both to those cores (taskset -c LIST).
# --library 1 opens a photo library of 10,800 photos (made once as bench/jobscreens/add_all_in_app.sh
# makes it, bench/support/make_photo_library.sh) and scans it once the window shows; the journal's first 10,800 jobs are of its photos, so
# its lists mark them processed. Needs xdotool, sqlite3 and the fixture JPEG in shared/.
# Everything lives under /tmp/journal-start-DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
stress=0
library=0
pin=()
source "$root/bench/support/app_session.sh"
while [[ ${1:-} == --* ]]; do
    case $1 in
    --library) library=$2 ;;
    *) bench_option "$1" "$2" ;;
    esac
    shift 2
done
jobs=${1:-100000}
display=${2:-16}
work=/tmp/journal-start-$display
run=$work/run
out=$run/out
ticks=$(getconf CLK_TCK)

rm -rf "$run"
app_session "$run" "$display" "$work"
export SHRINKWELL_STORAGE=$run/storage
mkdir -p "$run/config/Shrinkwell" "$run/storage" "$out/Compressed"
printf '{"outputRoot": "%s"}\n' "$out" >"$run/config/Shrinkwell/defaults.json"

# The library's photos, as the Add All bench makes them, and the identifiers of its items.
names=/dev/null
if ((library)); then
    if [[ ! -f $work/library-items.txt ]]; then
        "$root/bench/support/make_photo_library.sh" "$work/library" "$build"
        sqlite3 "$work/library/library.db" "SELECT uuid || '/L0/001' FROM asset ORDER BY pk" >"$work/library-items.txt"
    fi
    names=$work/library-items.txt
    cp -r "$work/library" "$run/data/Shrinkwell/Library"
fi

# The finished jobs' lines, byte for byte as the bench writes them (with --library the first jobs
# are of the library's photos); made once per size.
suffix=
if ((library)); then suffix=-library; fi
template=$work/journal-$jobs$suffix.jsonl
if [[ ! -f $template ]]; then
    python3 "$root/bench/support/make_journal.py" "$out" "$jobs" "$template" "$names"
fi
cut=$out/Compressed/IMG_CUT__Pressbloom.heic
: >"$out/journal.jsonl"
if ((jobs > 0)); then
    cp "$template" "$out/journal.jsonl"
    echo 'a copy placed by a run that a kill cut' >"$cut"
    printf '{"timestamp":1770000000.0,"status":"placing","assetIdentifier":"CUT-RUN/L0/001","filename":"IMG_CUT.HEIC","compressedPath":"%s","kind":"photo","placedFrom":"%s","placedFile":"%s"}\n' \
        "$cut" "$out/Temp/job-cut/IMG_CUT__Pressbloom.1a2b3c4d.heic" "$(stat -c '%d:%i:%s:%.9Y' "$cut")" >>"$out/journal.jsonl"
fi

stressor=
if ((stress > 0)); then
    "${pin[@]}" stress-ng --cpu "$stress" --quiet &
    stressor=$!
fi
arguments=()
((library)) && arguments=(-libraryKind photo)
"${pin[@]}" "$build/bin/pressbloom" "${arguments[@]}" >"$run/app.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true; [[ -z $stressor ]] || kill $stressor 2>/dev/null || true' EXIT
if ((library)); then
    # Scan Library, where the window's default size on a 1920x1080 screen puts it.
    window=$(xdotool search --sync --onlyvisible --name '^Pressbloom$' | head -1)
    sleep 3
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 750)) $((Y + 481)) click 1
fi

cpu() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$app/stat"; }
started=$SECONDS
last=$(cpu)
still=0
while ((still < 10 && SECONDS - started < 300)); do
    sleep 0.5
    now=$(cpu)
    # A copy still there is waited for past the sweep's second pass, a minute after the first.
    if [[ $now == "$last" ]] && { [[ ! -e $cut ]] || ((SECONDS - started > 75)); }; then still=$((still + 1)); else still=0; fi
    last=$now
done
status=$(grep -E '^(VmRSS|VmHWM):' "/proc/$app/status" | awk '{ printf "%s %.1f MiB  ", $1, $2 / 1024 }')
echo "jobs=$jobs library=$library stress=$stress cpu=${last} s  $status cut copy $([[ -e $cut ]] && echo kept || echo removed)  load $(cut -d' ' -f1-3 /proc/loadavg)"
