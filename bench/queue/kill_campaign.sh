#!/usr/bin/env bash
# Kills the queue at random moments and counts what the kills left behind.
#
#   bench/queue/kill_campaign.sh ROUNDS [FIRST_ROUND]
#
# Each round starts from a fresh copy of the same media (campaign_common.sh: a photo library with a
# JPEG, an iPhone clip and a Live Photo pair, and two video files added from disk), every file hashed.
# The model is started as the application starts it, on the round's own HOME and XDG folders, the
# media are queued and run, and the process gets SIGKILL at one of these moments:
#   placing    after the Nth "placing" line of the journal (N at random), then 0-40 ms
#   archiving  after the Nth "archiving" line, then 0-40 ms
#   any        after the Nth journal line of any kind, then 0-400 ms
#   time       at a random time from 0.3 s to half the length of an unkilled run
# The next start recovers and is itself killed, KILLS times a round (default 4); then a start runs
# what is left, one more retries what failed, and the round is counted: files in Compressed and
# Originals that no job and no journal line owns, numbered names ("… 2"), partial copies, temporaries
# and Temp entries left (right after the retry, and after a start a minute after the last kill, once
# the sweep's leftover age has passed), originals missing or changed, and copies imported into the
# library twice. A line per kill goes to $CAMPAIGN/kills.tsv, a line per round to
# $CAMPAIGN/rounds.tsv, and the totals are printed at the end. Figures: KillCampaignFigures.md.
#
# Environment: BUILD (the build folder, default build), FIXTURES (default /work/shared/fixtures),
# CAMPAIGN (work folder, default /tmp/journal/campaign), SEED (for RANDOM), KILLS, SETTINGS ("fast",
# the default: the fastest x265 preset; "default": the settings a new user starts with, whose videos
# take the measured route; give each its own CAMPAIGN, which keeps the unkilled run's length).
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
. "$here/bench/queue/campaign_common.sh"
campaign="${CAMPAIGN:-/tmp/journal/campaign}"
rounds="${1:-10}"
first="${2:-1}"
kills_per_round="${KILLS:-4}"
RANDOM="${SEED:-$$}"

mkdir -p "$campaign"
make_template "$campaign/template"
[ -f "$campaign/rounds.tsv" ] ||
    printf 'round\tkills\torphans\tunfinished\tnumbered\tleftovers_at_once\tleftovers_later\tmissing\tchanged\tnot_completed\timported_again\tload\n' \
        >"$campaign/rounds.tsv"

# The length of an unkilled run, for the timed kills.
if [ ! -f "$campaign/full_run_seconds" ]; then
    enter_round "$campaign/template" "$campaign/round-calibrate"
    start=$(date +%s.%N)
    launch >"$round_dir/runs.log" 2>&1
    echo "$(date +%s.%N) - $start" | bc >"$campaign/full_run_seconds"
    "$runner" check "$round_dir/out" "$round_dir/originals.sha256" >"$round_dir/check.txt"
    echo "unkilled run: $(cat "$campaign/full_run_seconds") s, $(tail -1 "$round_dir/check.txt")"
fi
full_ms=$(printf '%.0f' "$(echo "$(cat "$campaign/full_run_seconds") * 1000" | bc)")

# 1 when the kill fell between a "placing" or "archiving" line and the line that finishes it.
in_window() {
    python3 - "$1" <<'EOF'
import json, sys
open_lines = {}
try:
    for raw in open(sys.argv[1]):
        try: r = json.loads(raw)
        except ValueError: continue
        key = r.get("assetIdentifier")
        if r.get("status") in ("placing", "archiving"): open_lines.setdefault(key, set()).add(r["status"])
        elif r.get("status") == "archived": open_lines.get(key, set()).discard("archiving")
        elif r.get("status") in ("validated", "error", "validation_failed"): open_lines.pop(key, None)
except OSError: pass
print(1 if any(open_lines.values()) else 0)
EOF
}

[ -f "$campaign/kills.tsv" ] || printf 'round\tkill\tmoment\tkilled\tin_window\n' >"$campaign/kills.tsv"
for ((round = first; round < first + rounds; ++round)); do
    enter_round "$campaign/template" "$campaign/round-$round"
    journal="$round_dir/out/journal.jsonl"
    kills=0
    last_kill=$(date +%s)
    # Each start is killed in turn, so the start after a kill is itself killed while it recovers or works.
    for ((k = 1; k <= kills_per_round; ++k)); do
        case $((RANDOM % 10)) in
            0 | 1 | 2 | 3) moment=placing; n=$((1 + RANDOM % 3)); delay=$((RANDOM % 40)) ;;
            4 | 5 | 6) moment=archiving; n=$((1 + RANDOM % 3)); delay=$((RANDOM % 40)) ;;
            7) moment=any; n=$((1 + RANDOM % 8)); delay=$((RANDOM % 400)) ;;
            *) moment=time; n=0; delay=$((300 + (RANDOM * 32768 + RANDOM) % (full_ms / 2))) ;;
        esac
        echo "--- start $k, to be killed at $moment#$n+${delay}ms" >>"$round_dir/runs.log"
        launch_in_background >>"$round_dir/runs.log" 2>&1
        pid=$!
        if [ "$moment" = time ]; then
            sleep "$(echo "scale=3; $delay / 1000" | bc)"
            kill -KILL "$pid" 2>/dev/null && killed=1 || killed=0
        else
            "$runner" watch "$pid" "$journal" "$moment" "$n" "$delay" && killed=1 || killed=0
        fi
        wait "$pid" 2>/dev/null
        window=0
        [ "$killed" = 1 ] && window=$(in_window "$journal")
        kills=$((kills + killed))
        [ "$killed" = 1 ] && last_kill=$(date +%s)
        printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$k" "$moment#$n+${delay}ms" "$killed" "$window" >>"$campaign/kills.tsv"
    done
    echo "--- next start" >>"$round_dir/runs.log"
    launch >>"$round_dir/runs.log" 2>&1
    if tail -n 20 "$round_dir/runs.log" | grep -q "^failed"; then
        echo "--- retry" >>"$round_dir/runs.log"
        launch --retry >>"$round_dir/runs.log" 2>&1
    fi
    "$runner" check "$round_dir/out" "$round_dir/originals.sha256" >"$round_dir/check-at-once.txt"
    counts=$(tail -1 "$round_dir/check-at-once.txt")
    leftovers_at_once=$(get leftovers)
    last_run=$(awk '/^--- /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$round_dir/runs.log")
    # What a kill left is judged once it is older than the sweep's leftover age (a minute): a later
    # start, that long after the last kill, must leave nothing.
    wait_s=$((last_kill + 65 - $(date +%s)))
    [ "$wait_s" -gt 0 ] && sleep "$wait_s"
    echo "--- a later start" >>"$round_dir/runs.log"
    launch >>"$round_dir/runs.log" 2>&1
    "$runner" check "$round_dir/out" "$round_dir/originals.sha256" >"$round_dir/check.txt"
    counts=$(tail -1 "$round_dir/check.txt")
    # Copies in the library: each item has its original and at most one copy, so an item (by its
    # first file's stem) listed more than twice was imported again.
    imported_again=$("$library_tool" list "$round_dir/Library" | cut -f4 | sed 's/[.,].*//' | sort | uniq -c |
        awk '$1 > 2 { n += $1 - 2 } END { print n + 0 }')
    # The Dolby Vision clip's copy comes out larger than the clip: that job fails at every run, as it should.
    not_completed=$(printf '%s' "$last_run" | grep -E "^(failed|pending|running|cancelled)" | grep -vc "exceeds the original")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$kills" \
        "$(get orphans)" "$(get unfinished)" "$(get numbered)" "$leftovers_at_once" "$(get leftovers)" "$(get missing)" "$(get changed)" \
        "$not_completed" "$imported_again" "$(cut -d' ' -f1 /proc/loadavg)" | tee -a "$campaign/rounds.tsv"
    # A clean round leaves nothing worth keeping.
    if [ "$(get orphans)$(get numbered)$(get leftovers)$(get missing)$(get changed)$not_completed$imported_again" = "0000000" ]; then
        rm -rf "$round_dir/Library" "$round_dir/videos" "$round_dir/out/Compressed" "$round_dir/out/Originals"
    fi
done

awk -F'\t' 'NR > 1 { kills += $2; o += $3; u += $4; n += $5; a += $6; l += $7; m += $8; c += $9; f += ($10 > 0); i += $11 }
            END { printf "rounds %d, kills %d; orphans %d (named by an unfinished line %d), numbered %d, leftovers right after the retry %d, after a start a minute later %d, originals missing %d, changed %d, rounds with a job not completed %d, copies imported again %d\n",
                         NR - 1, kills, o, u, n, a, l, m, c, f, i }' "$campaign/rounds.tsv"
awk -F'\t' 'NR > 1 && $4 == 1 { split($3, m, "#"); by[m[1]]++; w += $5 }
            END { for (k in by) printf "  killed at %s: %d\n", k, by[k]; printf "  killed inside a placing/archiving window: %d\n", w }' \
    "$campaign/kills.tsv"
