#!/usr/bin/env bash
# Builds the back end's test programs with AddressSanitizer and UBSan in build-sanitize/ and runs
# them once through CTest.
#   scripts/sanitize.sh [layer…]   default: every back-end test program
#   layers: the short names of the test programs (test_<layer>): runtime, defaults, desktop, image,
#           media, mp4, photos, sensors, vmaf, model, tools, video, live, estimate, photo,
#           photo_estimate, library, archive, queue, jobs, lists, appmodel
# Build and test parallelism follow the processors (nproc); SHRINKWELL_JOBS sets it where others
# share the machine. Findings are in the output of the failing tests (and build-sanitize/Testing/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_SANITIZE_DIR:-$root/build-sanitize}"
jobs="${SHRINKWELL_JOBS:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHRINKWELL_BUILD_APP=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -Wl,--strip-debug" >/dev/null
fi

targets=(shrinkwell-vmaf shrinkwell-mp4box shrinkwell-library)
pattern=""
for layer in "$@"; do
  targets+=("test_$layer")
  pattern="${pattern:+$pattern|}$layer"
done
if [ $# -eq 0 ]; then targets=(all); fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Leaks of the libraries we call (x265, libheif's plugins) at exit are not ours to find here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
if [ -n "$pattern" ]; then
  ctest --output-on-failure -j "$jobs" --timeout 1800 -R "^($pattern)\\."
else
  ctest --output-on-failure -j "$jobs" --timeout 1800
fi
