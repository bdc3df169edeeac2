#!/usr/bin/env bash
# Installs what the build and tests need (Debian packages), then configures and builds.
# Idempotent and quiet when nothing is missing.
set -euo pipefail
# One line per phase with its time, so a CI log shows where the minutes went.
phase_start=$(date +%s)
phase_done() {
  local now
  now=$(date +%s)
  echo "setup: $1 took $((now - phase_start)) s${2:+ ($2)}"
  phase_start=$now
}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_BUILD_DIR:-$root/build}"

packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev libgl-dev adwaita-icon-theme fonts-dejavu-core
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
  libimage-exiftool-perl
  libheif-dev libvips-dev libjpeg-dev libmimalloc-dev libexiv2-dev liblcms2-dev libraw-dev
  libsqlite3-dev libssl-dev nlohmann-json3-dev libicu-dev libplist-dev
  xvfb xauth
)

# One dpkg-query for the whole list: a start with nothing missing then costs a fraction of a second instead of
# one process pair per package. dpkg-query exits non-zero and prints nothing for a package it has never seen,
# so the list of installed names is read from its output and its status is ignored.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  phase_done packages "${#missing[@]} installed"
else
  phase_done packages "nothing missing"
fi

if [ ! -f "$build/build.ninja" ]; then
  # Line tables only (-g1): backtraces and breakpoints keep their lines, and a clean build costs about a
  # quarter less than with full debugging information (configure by hand for that).
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${SHRINKWELL_CMAKE_ARGS:-} >/dev/null
  phase_done configure
else
  phase_done configure "already configured"
fi

jobs="${SHRINKWELL_JOBS:-$(nproc)}"
# SHRINKWELL_BUILD_TARGET narrows the build (scripts/run.sh builds only the application); default: everything.
target="${SHRINKWELL_BUILD_TARGET:-all}"
cmake --build "$build" -j "$jobs" --target "$target"
phase_done build "$target, $jobs jobs"
