#pragma once
// A stored size estimate of one item's copy and how it was made.
#include "runtime/Dates.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <vector>

namespace shrinkwell {

enum class EstimateMode { quick, accurate };
SHRINKWELL_RAW_ENUM(EstimateMode, {EstimateMode::quick, "quick"}, {EstimateMode::accurate, "accurate"})

// A stored size estimate of one item's copy, with its range and the samples it came from.
// Both estimate files keep `createdAt` as seconds since 2001-01-01 00:00:00 UTC.
struct CompressionEstimate {
    EstimateMode mode = EstimateMode::quick;
    std::int64_t originalBytes = 0;
    std::int64_t estimatedBytes = 0;
    std::int64_t lowBytes = 0;
    std::int64_t highBytes = 0;
    int sampleCount = 0;
    std::vector<double> sampleKbps; // video bitrate of each excerpt, in excerpt order
    double audioKbps = 0;
    bool isFullEncode = false;
    std::vector<std::string> notes;
    TimePoint createdAt;

    bool operator==(const CompressionEstimate&) const = default;
};

// Every key is required.
void to_json(Json& j, const CompressionEstimate& estimate);
void from_json(const Json& j, CompressionEstimate& estimate);

// Where excerpts start and how their sizes become a byte estimate with a range.
namespace EstimateMath {

struct Sample {
    std::int64_t videoBytes = 0;
    double seconds = 0;
};

struct Bytes {
    std::int64_t mid = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool operator==(const Bytes&) const = default;
};

// Start times (seconds, to the millisecond) of `count` excerpts of `length`, each in the
// middle of an equal slice of the span where an excerpt can start; {0} when none fits.
std::vector<double> positions(Seconds duration, int count, Seconds length);

// What the samples are: excerpts of the clip, or the one encode of the whole clip.
enum class Sampled { excerpts, wholeClip };

// The copy's expected bytes at the samples' mean video bitrate plus the audio bitrate, with a range
// of twice the standard error (at least `minimumSpread`, at most 0.6; 0.03 for a whole-clip encode).
// The original's size takes no part; capping is the caller's.
Bytes estimate(const std::vector<Sample>& samples, Seconds duration, double audioKbps,
               std::int64_t originalBytes, double minimumSpread, Sampled sampled);

} // namespace EstimateMath
} // namespace shrinkwell
