/*
 * Places sample windows, aligns them to real frames and counts video bytes, falling back to the
 * file size where no sample table is available.
 */
#include "video/quality/QualitySamples.h"

#include "platform/media/FrameTimes.h"
#include "runtime/ReadOrAbsent.h"
#include "video/movie/MovieSampleTable.h"
#include "video/quality/AdaptiveQualityError.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace shrinkwell::QualitySamples {

std::optional<std::vector<double>> starts(Seconds duration, int count, Seconds length) {
    if (!std::isfinite(duration.count()) || !(length * count < 0.85 * duration)) return std::nullopt;
    std::vector<double> list;
    // A 40-second clip with four 2-second windows has parts of 10 seconds, centred at 5, 15, 25
    // and 35, so the starts are 4, 14, 24 and 34.
    for (int i = 0; i < count; ++i) list.push_back(std::max(0.0, (duration * (i + 0.5) / count - length / 2).count()));
    return list;
}

std::int64_t videoBytes(const fs::path& movie) {
    if (auto table = readOrAbsent([&] { return MovieSampleTable::video(movie); }); table && !table->samples.empty()) {
        std::int64_t sum = 0;
        for (auto& s : table->samples) sum += s.size;
        return sum;
    }
    std::error_code ec;
    const auto size = fs::file_size(movie, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

double frameStart(const fs::path& source, double seconds) {
    if (!(seconds > 0)) return 0;
    // A failed read and a source with no frame that late both end up empty and throw below.
    const auto time = readOrAbsent([&] { return media::firstFrameAtOrAfter(source, seconds); }).value_or(std::nullopt);
    if (!time) throw AdaptiveQualityError::measurement("Could not locate a source frame for sampling.");
    return std::max(0.0, *time);
}

} // namespace shrinkwell::QualitySamples
