# Shared by kill_campaign.sh and full_disk.sh: the media every round starts from and a round's own
# folders and environment. Sourced; expects $here (the source tree) and sets $runner, $round_dir.
build="$(cd "${BUILD:-$here/build}" && pwd)"
fixtures="${FIXTURES:-/work/shared/fixtures}"
runner="$build/bench/kill_campaign_run"
library_tool="$build/libexec/shrinkwell/shrinkwell-library"

for need in "$runner" "$library_tool"; do
    [ -x "$need" ] || { echo "$need is not built (configure with -DSHRINKWELL_BUILD_BENCH=ON)." >&2; exit 2; }
done
[ -d "$fixtures/live_photo" ] || { echo "The fixtures are not at $fixtures: nothing to run." >&2; exit 2; }

# A photo library made with shrinkwell-library from the fixtures (two HEIC photos, which are not
# queued, a JPEG, an iPhone clip and a Live Photo pair) and a folder of two video files from disk,
# one of them the Dolby Vision clip whose copy comes out larger, so that job fails at every run.
make_template() {
    local template="$1"
    [ -f "$template/ready" ] && return
    rm -rf "$template"
    mkdir -p "$template/camera" "$template/videos"
    cp "$fixtures/heic/arrow.heic" "$template/camera/IMG_0001.HEIC"
    cp "$fixtures/heic_aux/classic-car.heic" "$template/camera/IMG_0002.HEIC"
    cp "$fixtures/jpeg/IMG_1064.jpeg" "$template/camera/IMG_1064.JPG"
    cp "$fixtures/mov/meta.mov" "$template/camera/IMG_0003.MOV"
    cp "$fixtures/live_photo/train.jpg" "$template/camera/IMG_0004.JPG"
    cp "$fixtures/live_photo/train.mov" "$template/camera/IMG_0004.MOV"
    cp "$fixtures/dolby_vision/dolbyVision-hdr.MOV" "$template/videos/IMG_0100.MOV"
    cp "$fixtures/mov/meta.mov" "$template/videos/IMG_0101.MOV"
    "$library_tool" create "$template/Library" >/dev/null &&
        "$library_tool" import "$template/Library" "$template/camera"/* >/dev/null || exit 2
    rm -rf "$template/camera"
    touch "$template/ready"
}

# enter_round TEMPLATE FOLDER: a fresh copy of the media in FOLDER, its own HOME and XDG folders,
# the settings naming the library and the output root FOLDER/out, and every original hashed.
enter_round() {
    round_dir="$2"
    rm -rf "$round_dir"
    mkdir -p "$round_dir/home" "$round_dir/runtime"
    chmod 700 "$round_dir/runtime"
    cp -a "$1/Library" "$1/videos" "$round_dir/"
    export HOME="$round_dir/home" XDG_CONFIG_HOME="$round_dir/home/.config" XDG_DATA_HOME="$round_dir/home/.local/share"
    export XDG_CACHE_HOME="$round_dir/home/.cache" XDG_RUNTIME_DIR="$round_dir/runtime"
    unset SHRINKWELL_STORAGE
    mkdir -p "$XDG_CONFIG_HOME/Shrinkwell"
    # The runner picks the fastest x265 preset at the first start, unless SETTINGS=default.
    cat >"$XDG_CONFIG_HOME/Shrinkwell/defaults.json" <<EOF
{"photoLibrary": "$round_dir/Library", "outputRoot": "$round_dir/out"}
EOF
    (cd "$round_dir" && find Library videos -type f ! -name 'library.db*' -print0 | xargs -0 sha256sum |
        sed "s|  |  $round_dir/|") >"$round_dir/originals.sha256"
}

# Whether the stored queue holds jobs; a kill before the first save leaves none, and the user adds
# the media again.
queued() { grep -q '"id"' "$XDG_DATA_HOME/Shrinkwell/queue.json" 2>/dev/null; }
# SETTINGS=default runs at the settings a new user starts with (the measured route for videos, at
# the default x265 preset) instead of the fastest x265 preset.
settings_flag=()
case "${SETTINGS:-fast}" in
    fast) ;;
    default) settings_flag=(--default-settings) ;;
    *) echo "SETTINGS is \"fast\" or \"default\", not \"$SETTINGS\"." >&2; exit 2 ;;
esac
launch() {
    if queued; then "$runner" run "$@" "${settings_flag[@]}"
    else "$runner" run --enqueue "$round_dir/videos"/* "$@" "${settings_flag[@]}"; fi
}
# The same in the background, with the runner itself as $!, so a kill reaches it and not a shell.
launch_in_background() {
    if queued; then exec "$runner" run "$@" "${settings_flag[@]}"
    else exec "$runner" run --enqueue "$round_dir/videos"/* "$@" "${settings_flag[@]}"; fi &
}

# The counts of the runner's check, one word each: get orphans.
get() { printf '%s' "$counts" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
