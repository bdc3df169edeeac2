#!/usr/bin/env bash
# Fails when the source drifts from the words the code agreed on: a header without its purpose line,
# a "// MARK:" comment, a resource type written as a bare number, a path named "url", a percentage
# formatted by hand instead of through percentText, a call passing two bare true/false in a row,
# a duration field held as a plain double instead of Seconds.
# Text checks only, so it runs in a second.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 2
failed=0

# Prints the offending lines under a heading and marks the run failed.
report() {
  local heading=$1 found=$2
  [ -z "$found" ] && return
  echo "$heading"
  echo "$found" | sed 's/^/  /'
  failed=1
}

headers=$(find src -name '*.h' -print0 | sort -z | xargs -0 awk '
  /^[[:space:]]*(#pragma once)?[[:space:]]*$/ { next }
  { if ($0 !~ /^\/\//) print FILENAME; nextfile }')
report "Headers whose first line after #pragma once is not a comment saying what the file holds:" "$headers"

report "MARK comments (name the part in a plain comment, or split the file):" \
  "$(grep -rn --include='*.h' --include='*.cpp' -E '//[[:space:]]*MARK:' src tests bench)"

report "Resource types as bare numbers (use ResourceType::…):" \
  "$(grep -rn --include='*.h' --include='*.cpp' -E '\.type[[:space:]]*(==|!=)[[:space:]]*[0-9]|OfType\(([^()]*,)?[[:space:]]*[0-9]' src)"

# Qt's own QUrl values may keep the name; paths may not.
report "Paths named url (name them path or file):" \
  "$(grep -rn --include='*.h' --include='*.cpp' -E '\b(urls?|[a-z][A-Za-z]*URLs?)_?\b' src | grep -v -E 'QUrl|url\.(isLocalFile|toLocalFile)|QList<QUrl>')"

report "Percentages formatted by hand (use percentText from runtime/Numbers.h):" \
  "$(grep -rn --include='*.h' --include='*.cpp' -E '%\.0f%%|\+ "%"|"%"\)' src | grep -v '^src/runtime/Numbers.cpp:')"

# One bare flag may read well enough; two in a row never say which is which. Braced value lists are
# left alone: their fields are named where the type is declared.
report "Calls passing two bare true/false in a row (give the parameters enums):" \
  "$(grep -rnP --include='*.h' --include='*.cpp' '\((?:[^(){}"]|\([^(){}]*\))*\b(?:true|false),\s*(?:true|false)\b' src)"

# Durations are Seconds (runtime/Dates.h). These headers hold a tool's report as it was read
# (a movie header's, ffprobe's stream timings); the rest convert where they read it.
rawDurations='^src/(platform/mp4/MovieStructure|video/dolbyvision/StreamTiming)\.h:'
report "Duration fields held as plain double (use Seconds from runtime/Dates.h):" \
  "$(grep -rnE --include='*.h' '^[[:space:]]*(std::optional<double>|double)[[:space:]]+[a-zA-Z]*[dD]uration[[:space:]]*[=;{]' src |
     grep -vE "$rawDurations")"

exit $failed
