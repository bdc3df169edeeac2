# What the benches that run the program in a window share; sourced by them.
#   app_session RUN DISPLAY_NUMBER LOG_FOLDER
# Makes the program's home, configuration, cache, data and runtime folders under RUN, points the
# XDG variables there (the program's data folder is RUN/data/Shrinkwell), and starts Xvfb with
# openbox on the display unless a server already answers there.
app_session() {
    local run=$1 display=$2 logs=$3
    mkdir -p "$run/home" "$run/config" "$run/cache" "$run/data/Shrinkwell" "$run/runtime"
    chmod 700 "$run/runtime"
    export DISPLAY=:$display HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache
    export XDG_DATA_HOME=$run/data XDG_RUNTIME_DIR=$run/runtime QT_QPA_PLATFORM=xcb
    if ! xdpyinfo >/dev/null 2>&1; then
        Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
        sleep 2
        openbox >"$logs/openbox.log" 2>&1 &
        sleep 1
    fi
}

# The options every bench that starts the program takes: --stress N (`stress-ng --cpu N` beside it),
# --cores LIST (the program and the stress program pinned there), --build DIR (another build).
# Sets stress, pin and build; any other option ends the bench.
bench_option() {
    case $1 in
    --stress) stress=$2 ;;
    --cores) pin=(taskset -c "$2") ;;
    --build) build=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
}
