#pragma once
// Where the quality search takes its samples, and how it counts their bytes.
#include "runtime/Dates.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace shrinkwell {

namespace QualitySamples {

// `count` windows of `length` centred in equal parts of the clip; none when the samples
// would cover 85 percent of it or more (the clip is then searched whole).
std::optional<std::vector<double>> starts(Seconds duration, int count, Seconds length);
// The bytes of the movie's video samples, without container and audio; the file size when the
// sample table cannot be read; 0 for an unreadable file.
std::int64_t videoBytes(const std::filesystem::path& movie);
// The presentation time of the source's first frame at or after `seconds`, so that a sample and
// its comparison start on the same frame; 0 for 0 or less. Throws AdaptiveQualityError.
double frameStart(const std::filesystem::path& source, double seconds);

} // namespace QualitySamples
} // namespace shrinkwell
