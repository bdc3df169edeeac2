#pragma once
// The setting a hardware profile with a measured quality level would get, found by the quality
// search: on the hardware encoder where it can take the source, else (or when the hardware search
// fails) on x265, with the note that says why.
#include "video/estimate/CompressionEstimator.h"

namespace shrinkwell {

struct MeasuredChoice {
    QualityChoice choice;
    std::optional<std::string> note; // "Using x265: " + why, when the search ran on x265

    // Runs the search over `previewRange` (an excerpt) or over samples of the whole video. Throws
    // EstimateError::sampleFailed for a profile without a measured level or not on the hardware
    // encoder; a cancellation or AdaptiveQualityError as it came; otherwise the x265 search's error.
    static MeasuredChoice find(const CompressionEstimator& estimator, const std::filesystem::path& source,
                               const ProbeResult& info, const EncodingProfile& profile,
                               std::optional<media::TimeRange> previewRange,
                               const TranscodeProgressHandler& onProgress, std::stop_token token);
};

} // namespace shrinkwell
