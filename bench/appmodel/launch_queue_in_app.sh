#!/usr/bin/env bash
# What the running program's launch costs with a long queue beside a library and a long journal:
# Pressbloom is started under Xvfb and openbox with
#   - the 10,800-photo library of bench/support/make_photo_library.sh,
#   - an output root whose journal.jsonl holds 100,000 finished photo jobs (the lines of
#     bench/support/make_journal.py, six a job),
#   - a queue.json of JOBS photo jobs (100,000 by default) of other items, all but 20 waiting, each as
#     the program writes a job queued with the default settings.
#   bench/appmodel/launch_queue_in_app.sh [--stress N] [--cores LIST] [--build DIR] [--lost-quote]
#                                         [JOBS (100000)] [DISPLAY (17)]
# Prints the process's own CPU (utime + stime from /proc/PID/stat, children not counted) when the
# load has settled (no growth for 5 s, or 300 s), which bounds the CPU until the list is shown; the
# peak (VmHWM); the resident memory then and 60 s later (what the program keeps after the load).
# --stress N runs `stress-ng --cpu N` beside it; --cores pins the program and the stress program to
# those cores (taskset -c LIST). --lost-quote takes one quote out of the middle job's text (past it,
# what was text reads as structure): the cost of one damaged job. Everything lives under
# /tmp/launch-queue-DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
stress=0
pin=()
lostQuote=0
source "$root/bench/support/app_session.sh"
while [[ ${1:-} == --* ]]; do
    if [[ $1 == --lost-quote ]]; then lostQuote=1; shift; continue; fi
    bench_option "$1" "$2"
    shift 2
done
jobs=${1:-100000}
display=${2:-17}
work=/tmp/launch-queue-$display
run=$work/run
out=$run/out
ticks=$(getconf CLK_TCK)
mkdir -p "$work"

# The library: bench/support/make_photo_library.sh's 10,800 photos, made once.
[[ -f $work/pristine/library.db ]] || "$root/bench/support/make_photo_library.sh" "$work/pristine" "$build"

rm -rf "$run"
app_session "$run" "$display" "$work"
export SHRINKWELL_STORAGE=$run/storage
mkdir -p "$run/config/Shrinkwell" "$run/storage" "$out/Compressed"
cp -r "$work/pristine" "$run/data/Shrinkwell/Library"
printf '{"outputRoot": "%s"}\n' "$out" >"$run/config/Shrinkwell/defaults.json"

# The journal: 100,000 finished photo jobs of items none of the library's, made once.
journal=$work/journal-100000.jsonl
[[ -f $journal ]] || python3 "$root/bench/support/make_journal.py" "$work/root" 100000 "$journal" /dev/null
sed "s#$work/root#$out#g" "$journal" >"$out/journal.jsonl"

# The queue: JOBS photo jobs as the program writes a job queued with the default settings; the last
# 20 finished.
python3 - "$out" "$jobs" "$run/storage/queue.json" <<'EOF'
import json, sys
out, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def ident(i): return "%08X-7A2C-4E1D-8B3F-%012X/L0/001" % (i * 2654435761 % 0xffffffff, i)
options = {
    "compressedDirectory": f"{out}/Compressed", "originalsDirectory": f"{out}/Originals",
    "temporaryDirectory": f"{out}/Temp", "copyLocalOriginals": True, "includeDolbyVision": True,
    "writeSearchMarker": True, "maxDurationDifference": 0.25, "collisionPolicy": "uniqueName",
    "addToAlbum": True, "albumName": "Pressbloom", "journalPath": f"{out}/journal.jsonl",
    "importIntoPhotos": True, "copyAlbums": True, "copyTitles": True, "copyKeywords": ["Pressbloom"],
    "deleteOriginalWhenDone": False, "keepOriginals": True, "keepCompressedCopies": True, "photoQuality": 0.75,
    "photoMaxPixels": 24000000, "includePNG": False, "includeRAW": False, "keepEditsEditable": True,
    "originalsLayout": {"usesFolders": False, "folders": ["{year}", "{year}-{month}"], "name": "{name}__{photosID}"},
}
profile = {"encoder": "libx265", "x265Preset": "medium", "sdrCRF": 24, "hdrCRF": 22,
           "output": {"resolution": "automatic", "frameRate": "original", "scaler": "lanczos"},
           "audioMode": "copy", "aacBitrate": 192, "videoToolboxQuality": "automatic",
           "usesMeasuredQuality": False, "followsQualityLevel": True}
library = f"{out}/../data/Shrinkwell/Library"
with open(path, "w") as f:
    f.write('{"version":1,"jobs":[')
    for i in range(count):
        uuid = "%08X-%04X-4%03X-9%03X-%012X" % (i * 2246822519 % 0xffffffff, i % 0xffff, i % 0xfff, (i * 7) % 0xfff, i)
        name = "IMG_%d" % (20000 + i)
        job = {"id": uuid, "source": {"photos": {"identifier": ident(i)}},
               "snapshot": {"filename": name + ".jpeg", "sizeBytes": 3_000_000 + i % 1000 * 1000, "duration": 0.0,
                            "width": 4032, "height": 3024, "creationDate": "2024-06-%02dT10:%02d:%02dZ" % (1 + i % 28, i % 60, i % 60)},
               "profile": profile, "options": options, "kind": "photo", "libraryFolder": library,
               "status": "pending", "progress": 0.0, "stage": "", "addedAt": "2026-12-15T09:30:00Z"}
        if i >= count - 20:
            job.update({"status": "completed", "progress": 1.0, "startedAt": "2026-12-15T09:31:00Z",
                        "finishedAt": "2026-12-15T09:31:04Z", "elapsed": 4.0,
                        "outputPath": f"{out}/Compressed/{name}__Pressbloom.heic",
                        "originalPath": f"{out}/Originals/{name}__{ident(i)[:8]}.jpeg",
                        "originalPaths": [f"{out}/Originals/{name}__{ident(i)[:8]}.jpeg"],
                        "sourceSize": 3_000_000, "outputSize": 1_000_000})
        job.update({"warnings": [], "attempts": 1 if i >= count - 20 else 0, "wasInterrupted": False, "ignoreJournal": False})
        if i >= count - 20:
            job.update({"importedAssetIdentifier": ident(i + 50_000_000), "importVerified": True, "fieldsCopied": True})
        f.write(("," if i else "") + json.dumps(job, separators=(",", ":")))
    f.write("]}")
EOF
if ((lostQuote)); then
    python3 - "$run/storage/queue.json" <<'EOF'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
middle = text.find('{"id":"', len(text) // 2)
quote = text.find('",', middle)
open(path, "w", encoding="utf-8").write(text[:quote] + text[quote + 1:])
EOF
fi

stressor=
if ((stress > 0)); then
    "${pin[@]}" stress-ng --cpu "$stress" --quiet &
    stressor=$!
fi
"${pin[@]}" "$build/bin/pressbloom" -libraryKind photo >"$run/app.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true; [[ -z $stressor ]] || kill $stressor 2>/dev/null || true' EXIT

cpu() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$app/stat"; }
mib() { grep -E "^$1:" "/proc/$app/status" | awk '{ printf "%.1f", $2 / 1024 }'; }
started=$SECONDS
last=$(cpu)
still=0
while ((still < 10 && SECONDS - started < 300)); do
    sleep 0.5
    now=$(cpu)
    if [[ $now == "$last" ]]; then still=$((still + 1)); else still=0; fi
    last=$now
done
settled=$((SECONDS - started))
rss=$(mib VmRSS)
sleep 60
echo "jobs=$jobs lost-quote=$lostQuote stress=$stress cpu=${last} s (settled at ${settled} s)  peak $(mib VmHWM) MiB  rss $rss MiB, 60 s later $(mib VmRSS) MiB  queue.json $(($(stat -c %s "$run/storage/queue.json") / 1000000)) MB  load $(cut -d' ' -f1-3 /proc/loadavg)"
