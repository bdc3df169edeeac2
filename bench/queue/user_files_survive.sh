#!/usr/bin/env bash
# With the output root at a fake home folder, files of the user's that look like ours survive two
# launches of the application two minutes apart, unchanged:
#   bench/queue/user_files_survive.sh
# In ~/Temp an invoice-<uuid>.pdf, a photos-<uuid>/ folder with a file, an export-<UUID>/ folder with
# a file and a Preview-<UUID>.mov; ~/Holiday__Pressbloom.partial.mov, ~/Compressed/Trip__Pressbloom.partial.mp4
# and ~/Originals/IMG__Shrinkwell.partial.HEIC. Each launch runs 30 s under DISPLAY (default :12, an
# Xvfb started beforehand) and ends with SIGTERM; every file is hashed before and after each launch.
# Environment: BUILD (the build folder, default build), WORK (default /tmp/journal/user-files).
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
app="$(cd "${BUILD:-$here/build}" && pwd)/bin/pressbloom"
base="${WORK:-/tmp/journal/user-files}"
rm -rf "$base"
mkdir -p "$base/home" "$base/runtime"
chmod 700 "$base/runtime"
export HOME="$base/home" XDG_CONFIG_HOME="$base/home/.config" XDG_DATA_HOME="$base/home/.local/share"
export XDG_CACHE_HOME="$base/home/.cache" XDG_RUNTIME_DIR="$base/runtime" DISPLAY="${DISPLAY:-:12}"
unset SHRINKWELL_STORAGE
mkdir -p "$XDG_CONFIG_HOME/Shrinkwell"
echo "{\"outputRoot\": \"$HOME\"}" >"$XDG_CONFIG_HOME/Shrinkwell/defaults.json"
lower() { cat /proc/sys/kernel/random/uuid; }
upper() { lower | tr a-f A-F; }
photos="$HOME/Temp/photos-$(lower)"
export_folder="$HOME/Temp/export-$(upper)"
mkdir -p "$photos" "$export_folder" "$HOME/Compressed" "$HOME/Originals"
echo invoice >"$HOME/Temp/invoice-$(lower).pdf"
echo photo >"$photos/IMG_1.JPG"
echo notes >"$export_folder/notes.txt"
echo preview >"$HOME/Temp/Preview-$(upper).mov"
echo holiday >"$HOME/Holiday__Pressbloom.partial.mov"
echo trip >"$HOME/Compressed/Trip__Pressbloom.partial.mp4"
echo img >"$HOME/Originals/IMG__Shrinkwell.partial.HEIC"
list() { (cd "$HOME" && find Temp Compressed Originals -type f && ls -1 ./*.partial.*) | sort | (cd "$HOME" && xargs sha256sum); }
list >"$base/before.txt"
for launch in 1 2; do
    "$app" >"$base/launch$launch.log" 2>&1 &
    pid=$!
    sleep 30
    list >"$base/after$launch.txt"
    kill -TERM "$pid"
    wait "$pid"
    if diff "$base/before.txt" "$base/after$launch.txt"; then
        echo "launch $launch: all $(wc -l <"$base/before.txt") files unchanged"
    else
        echo "launch $launch: files changed or gone"
    fi
    [ "$launch" = 1 ] && sleep 90
done
