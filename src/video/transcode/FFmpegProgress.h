#pragma once
// ffmpeg's "-progress pipe:1" output, one key=value line at a time.
#include "runtime/Dates.h"

#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

namespace FFmpegProgress {
// The share of `duration` seconds that an "out_time_us" line has reached, clamped to 0...1;
// none for other keys, unreadable values (N/A) and a missing or non-positive duration.
std::optional<double> fraction(std::string_view line, std::optional<Seconds> duration);
// "Encoding 42%": the label and the share as a whole percentage.
std::string message(const std::string& label, double fraction);
} // namespace FFmpegProgress

} // namespace shrinkwell
