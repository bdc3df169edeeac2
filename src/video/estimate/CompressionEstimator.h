#pragma once
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// Encodes samples of one video for estimates and excerpts. A sample is the full command of a
// real encode rewritten to a stretch of the source, so it has exactly the real settings.
struct CompressionEstimator {
    // The full ffmpeg command cut to `length` seconds from `start`: no progress stream, a seek
    // before the first input, a limit after its path, and without audio unless `keepAudio`.
    static std::vector<std::string> sampleArguments(const std::vector<std::string>& full, double start, double length,
                                                    bool keepAudio);
    // The position of the first adjacent pair (first, second) in the list, if any.
    static std::optional<size_t> indexOfPair(const std::string& first, const std::string& second,
                                             const std::vector<std::string>& list);
};

} // namespace shrinkwell
