#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (sanitizers on) in build-fuzz/ and runs one of them.
#   scripts/fuzz.sh [seconds] [target]      default: 300 seconds of movie_structure
#   targets: movie_structure, movie_assembler, queue_loader, ffprobe_report, heif_file, edit_plist,
#            rpu_decoder, last_rpu
# Needs clang (sudo apt install clang). Findings land in build-fuzz/findings/. The build's parallelism
# follows the processors (nproc); SHRINKWELL_JOBS sets it where others share the machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHRINKWELL_FUZZ_DIR:-$root/build-fuzz}"
seconds="${1:-300}"
target="${2:-movie_structure}"
command -v clang++ >/dev/null || { echo "clang is missing: install it with “sudo apt install clang”."; exit 1; }

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSHRINKWELL_BUILD_FUZZ=ON -DSHRINKWELL_BUILD_TESTS=OFF -DSHRINKWELL_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" -j "${SHRINKWELL_JOBS:-$(nproc)}" --target "fuzz_$target"

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/findings"
options=()
if [ -z "$(ls -A "$corpus")" ]; then
  # The seeds the normal build replays as a test (fuzz/CMakeLists.txt), then those made here.
  if [ -d "$root/fuzz/seeds/$target" ]; then cp "$root/fuzz/seeds/$target"/* "$corpus/"; fi
  case "$target" in
    movie_structure|movie_assembler)
      # Small real movies made with ffmpeg (an H.264 MP4, an HEVC QuickTime with B-frames and audio).
      ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -c:v libx264 "$corpus/seed-avc.mp4"
      ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -f lavfi -i sine=duration=1 \
        -c:v libx265 -x265-params log-level=error:bframes=2 -tag:v hvc1 -c:a aac -shortest "$corpus/seed-hevc.mov" ;;
    ffprobe_report) cp "$root"/tests/fixtures/ffprobe/*.json "$corpus/" ;;
    rpu_decoder|last_rpu)
      # The real RPUs (start code, then the payload); for last_rpu each follows a slice in a sample
      # with 4-byte lengths, behind the byte that chooses the length size.
      for rpu in "$root"/../shared/fixtures/dolby_vision/rpu/*.bin; do
        [ -f "$rpu" ] || continue
        if [ "$target" = rpu_decoder ]; then cp "$rpu" "$corpus/seed-$(basename "$rpu")"; continue; fi
        length=$(( $(stat -c %s "$rpu") - 4 + 2 ))
        { printf '\x03\x00\x00\x00\x04\x02\x01\xaa\xbb'
          printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((length >> 24)) $((length >> 16 & 255)) $((length >> 8 & 255)) $((length & 255)))"
          printf '\x7c\x01'; tail -c +5 "$rpu"; } > "$corpus/seed-$(basename "$rpu")"
      done ;;
    heif_file)
      # The item structure at the head of real iPhone photos (their meta boxes come first).
      for photo in "$root"/../shared/fixtures/heic_aux/*.heic "$root"/../shared/fixtures/heic/*.heic; do
        if [ -f "$photo" ]; then head -c 16384 "$photo" > "$corpus/seed-$(basename "$photo")"; fi
      done
      photo="$root/../shared/fixtures/jpeg_aux/image-with-matte.jpg"
      if [ -f "$photo" ]; then head -c 65536 "$photo" > "$corpus/seed-mpf.jpg"; fi ;;
  esac
fi
case "$target" in
  movie_structure|movie_assembler) options+=(-dict="$root/fuzz/movie.dict") ;;
  heif_file) options+=(-dict="$root/fuzz/heif.dict") ;;
  edit_plist) options+=(-dict="$root/fuzz/plist.dict") ;;
esac
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10 \
  "${options[@]}" -artifact_prefix="$build/findings/" "$corpus"
