#!/usr/bin/env bash
# Makes a photo library of 10,800 photos at FOLDER, for the benches that run the program with one:
# 200 copies of a 12-megapixel JPEG, each with bytes of its own, imported, then 10,600 more asset rows
# naming the same files.
#   bench/support/make_photo_library.sh FOLDER BUILD_DIR
# Needs sqlite3 and the fixture JPEG in shared/. Scratch files go beside FOLDER.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
library=$1
build=$2
jpeg=${SHRINKWELL_SHARED_DIR:-$root/../shared}/fixtures/jpeg/IMG_1064.jpeg
[[ -f $jpeg ]] || jpeg=/work/shared/fixtures/jpeg/IMG_1064.jpeg
sources=$library.sources
rm -rf "$library" "$sources" && mkdir -p "$sources"
for i in $(seq 1 200); do
    cp "$jpeg" "$sources/IMG_$((2000 + i)).jpeg"
    printf 'copy-%05d' "$i" >>"$sources/IMG_$((2000 + i)).jpeg"
done
"$build/libexec/shrinkwell/shrinkwell-library" create "$library" >/dev/null
"$build/libexec/shrinkwell/shrinkwell-library" import "$library" "$sources" >/dev/null
sqlite3 "$library/library.db" <<'EOF'
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10600)
INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, modified, type_identifier, playback_style, added)
SELECT printf('%08X-0000-4000-8000-%012X', n.i, n.i), a.media_type, a.subtypes, a.width, a.height, a.duration,
       a.created - n.i * 3000, a.modified, a.type_identifier, a.playback_style, a.added
FROM n JOIN asset a ON a.pk = 1 + (n.i % 200);
INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path)
SELECT a.pk, r.ordinal, r.type, 'IMG_' || (10000 + a.pk) || '.jpeg', r.type_identifier, r.size, r.local_path
FROM asset a JOIN resource r ON r.asset_pk = 1 + ((a.pk - 201) % 200) WHERE a.pk > 200;
COMMIT;
EOF
