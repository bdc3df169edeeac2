#pragma once
// The verdict on a copy: errors reject it, warnings travel with the job.
#include "model/settings/SettingsEnums.h"
#include "video/quality/QualityOutcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// The verdict on a copy: any error rejects it; warnings travel with the job.
struct ValidationReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::int64_t sourceSize = 0;
    std::int64_t destinationSize = 0;
    std::optional<double> durationDifference; // seconds; absent when a duration is unknown
    std::optional<Encoder> actualEncoder;
    std::optional<QualityOutcome> quality; // what a measured encode achieved
};

// Whether a copy keeps the original's Dolby Vision, which holds it to stricter checks (its lens data
// must stay exact) and makes the muxer write its configuration.
enum class KeepsDolbyVision { no, yes };

// What a Dolby Vision copy must keep: the timed-metadata keys of its tracks.
struct DolbyVisionExpectation {
    std::vector<std::string> metadataKeys;
};

} // namespace shrinkwell
