#pragma once
// The arithmetic of photo saving estimates: measured size ratios per group, and how a list of
// photos adds up to a savings summary. Pure values; the photo estimate store keeps the ratios.
#include "model/photos/PhotoEstimateGroup.h"
#include "runtime/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace shrinkwell::PhotoEstimator {

// A group's measured copy-to-original size ratios.
struct GroupRatio {
    std::vector<double> samples; // positive, finite
    double mean = 0;
    double low = 0;
    double high = 0;

    // The ratio as it turns out once photos saving less than 5% are kept as they are (ratio 1).
    // Unchanged when nothing usable is left.
    GroupRatio effective() const;

    bool operator==(const GroupRatio&) const = default;
};
// {"samples": [...], "mean": m, "low": l, "high": h}; all four are required.
void to_json(Json& j, const GroupRatio& ratio);
void from_json(const Json& j, GroupRatio& ratio);

// Mean and one population standard deviation either side, kept within the samples' own range.
// Nothing when no sample is positive and finite.
std::optional<GroupRatio> ratio(const std::vector<double>& samples);

// A group needs this many samples before its measured ratio replaces the base ratio.
inline constexpr std::size_t leastMeasuredSamples = 3;

struct Sample {
    PhotoEstimateGroup group = PhotoEstimateGroup::jpegSmall;
    std::int64_t sizeBytes = 0;
    double pixelFraction = 1; // share of the pixels the copy keeps, at most 1
};

struct Summary {
    std::int64_t count = 0;
    std::int64_t sourceBytes = 0;
    std::int64_t estimatedBytes = 0;
    std::int64_t lowBytes = 0;
    std::int64_t highBytes = 0;
    std::int64_t measuredCount = 0;

    bool operator==(const Summary&) const = default;
};

// Adds the photos up with the measured ratios of one quality; a group with too few samples uses
// its base ratio for all three sums.
Summary summary(const std::vector<Sample>& samples, const std::map<PhotoEstimateGroup, GroupRatio>& ratios);

} // namespace shrinkwell::PhotoEstimator
