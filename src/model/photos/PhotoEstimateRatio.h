#pragma once
// The arithmetic of photo saving estimates: measured size ratios per group, and how a list of
// photos adds up to a savings summary. Pure values; the photo estimate store keeps the ratios.
#include "model/photos/PhotoEstimateGroup.h"
#include "runtime/JsonFwd.h"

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

// True when a group's measured ratio says its copies would not be smaller: enough samples, and
// every one of them saving less than the 5% below which a photo is kept as it is.
bool savesNothing(const GroupRatio& measured);

struct Sample {
    PhotoEstimateGroup group = PhotoEstimateGroup::jpegSmall;
    std::int64_t sizeBytes = 0;
    double pixelFraction = 1; // share of the pixels the copy keeps, at most 1
    // Bytes of sizeBytes that the copy leaves as they are: a Live Photo's still, whose group ratio
    // was measured on the video alone.
    std::int64_t keptBytes = 0;
    // The photo's other original files, which no copy is made of (a RAW pair's second file, an
    // edit's unedited files): they count in what the photo takes now and leave with it.
    std::int64_t otherBytes = 0;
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
// its base ratio for all three sums. The ratio shrinks only the part of each photo that is not kept.
Summary summary(const std::vector<Sample>& samples, const std::map<PhotoEstimateGroup, GroupRatio>& ratios);

// The closest sequence that never increases (pool adjacent violators): neighbours out of order are
// replaced by their mean. Same length as the input; a NaN never merges.
std::vector<double> nonIncreasing(const std::vector<double>& values);

// Per quality and group, the mean expected ratio, forced into order so that a lower quality never
// promises a larger copy than a higher one. Only qualities with enough samples for a group take
// part and get an entry; every quality has a (possibly empty) map.
std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>> orderedMeans(
    const std::map<PhotoQuality, std::map<PhotoEstimateGroup, GroupRatio>>& ratios);

} // namespace shrinkwell::PhotoEstimator
