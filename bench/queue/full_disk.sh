#!/usr/bin/env bash
# Runs the queue with each folder it writes on a full disk in turn, frees the disk and retries:
#   bench/queue/full_disk.sh
# For Compressed, Originals, Temp and the journal's folder (the output root itself), a tmpfs is
# mounted there, everything is queued (with room, so the photo run check and its 2 GB reserve let
# the photos in), the tmpfs is shrunk to FREE_KB free (default 40) and the queue run, the tmpfs is
# grown again, failed jobs are retried, and the round is counted as in kill_campaign.sh: files in
# Compressed and Originals that no job and no journal line owns, numbered names ("… 2"), partial
# copies and temporaries, originals missing or changed. The counts go to $CAMPAIGN/full_disk.tsv.
# STEPS names fewer of them; SETTINGS=default runs at the settings a new user starts with instead of
# the fastest x265 preset (campaign_common.sh). Needs the right to mount (root); the tmpfs is
# unmounted at the end of each step.
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
. "$here/bench/queue/campaign_common.sh"
campaign="${CAMPAIGN:-/tmp/journal/full-disk}"
free_kb="${FREE_KB:-40}"
mkdir -p "$campaign"
make_template "$campaign/template"
printf 'full\tfailed_first\tfirst_errors\torphans\tnumbered\tleftovers\tmissing\tchanged\tnot_completed_after_retry\n' \
    >"$campaign/full_disk.tsv"
for full in ${STEPS:-Compressed Originals Temp journal}; do
    enter_round "$campaign/template" "$campaign/$full"
    mount_point="$round_dir/out"
    [ "$full" != journal ] && mount_point="$round_dir/out/$full"
    mkdir -p "$mount_point"
    mount -t tmpfs -o size=3g tmpfs "$mount_point" || { echo "Cannot mount a tmpfs at $mount_point." >&2; exit 2; }
    launch --no-start >"$round_dir/runs.log" 2>&1
    used=$(df --output=used -k "$mount_point" | tail -1)
    mount -o remount,size=$((used + free_kb))k "$mount_point"
    launch >>"$round_dir/runs.log" 2>&1
    first=$(grep "^failed" "$round_dir/runs.log" | grep -vc "exceeds the original")
    errors=$(grep "^failed" "$round_dir/runs.log" | grep -v "exceeds the original" | cut -f3,4 | sort -u | tr '\n' '|')
    mount -o remount,size=3g "$mount_point"
    echo "--- retry" >>"$round_dir/runs.log"
    launch --retry >>"$round_dir/runs.log" 2>&1
    "$runner" check "$round_dir/out" "$round_dir/originals.sha256" >"$round_dir/check.txt"
    counts=$(tail -1 "$round_dir/check.txt")
    after=$(sed -n '/^--- retry/,$p' "$round_dir/runs.log" | grep -E "^(failed|pending|cancelled)" | grep -vc "exceeds the original")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$full" "$first" "$errors" "$(get orphans)" "$(get numbered)" \
        "$(get leftovers)" "$(get missing)" "$(get changed)" "$after" | tee -a "$campaign/full_disk.tsv"
    cp -a "$mount_point" "$round_dir/on-the-full-disk" 2>/dev/null
    umount "$mount_point"
done
