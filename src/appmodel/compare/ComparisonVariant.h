#pragma once
// One column of a comparison: the untouched original or a sample encoded with its own output and
// quality level; and the resolutions and frame rates a sample may be set to.
#include "model/settings/EncodingOptions.h"
#include "model/settings/OutputFormat.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct ComparisonVariant {
    std::string id; // new for every variant made
    bool isOriginal = false;
    OutputFormat output;
    QualityLevel quality = QualityLevel::standard;

    // "Original", "1080p · Medium", "720p · ≤30 fps · Low".
    std::string title() const;
    // The original, then low, standard and high derived from `profile`.
    static std::vector<ComparisonVariant> initialVariants(const EncodingProfile& profile);
    // What the sample is encoded with and cached under; for non-original variants only.
    EncodingProfile profile(const EncodingProfile& base) const;

    bool operator==(const ComparisonVariant&) const = default;
};

namespace ComparisonChoices {
// Original, then every fixed resolution strictly below the source's short side, then `current`
// when it is not among them.
std::vector<OutputResolution> resolutions(std::optional<int> shortSide, OutputResolution current);
// Original, then every limit below 0.999 of the source rate, then `current` when not among them.
std::vector<FrameRateLimit> frameRates(std::optional<double> source, FrameRateLimit current);
} // namespace ComparisonChoices

} // namespace shrinkwell
