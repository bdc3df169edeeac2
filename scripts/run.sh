#!/usr/bin/env bash
# Installs what is missing, builds the application and its helper programs (no test program), and
# starts Pressbloom.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_BUILD_DIR:-$root/build}"
SHRINKWELL_BUILD_TARGET=application "$root/scripts/setup.sh"
echo "run: starting Pressbloom"
exec "$build/bin/pressbloom" "$@"
