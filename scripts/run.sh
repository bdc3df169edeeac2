#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pressbloom.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
exec "$build/bin/pressbloom" "$@"
