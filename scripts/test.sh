#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
cd "$build"
# One test more than the cores: the tests wait on their encoders, on the disk and on each other's
# clips for about an eighth of the run, and the extra one keeps the cores busy meanwhile.
ctest --output-on-failure -j "$(( $(nproc) + 1 ))" --timeout 600 "$@"
