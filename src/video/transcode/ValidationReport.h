#pragma once
#include "model/settings/SettingsEnums.h"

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
};

// What a Dolby Vision copy must keep: the timed-metadata keys of its tracks.
struct DolbyVisionExpectation {
    std::vector<std::string> metadataKeys;
};

} // namespace shrinkwell
