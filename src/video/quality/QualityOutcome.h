#pragma once
// What a quality search found and how long each of its phases took.
#include "runtime/Dates.h"
#include "video/quality/QualityKnob.h"
#include "video/quality/QualityTarget.h"
#include "video/quality/VMAFBlockCheck.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell {

// Measures one phase for the timings: the time since it was made.
class PhaseTimer {
public:
    Seconds elapsed() const { return std::chrono::steady_clock::now() - start_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The time spent per phase of a measured encode.
struct QualityTimings {
    Seconds sampleEncoding{0};
    Seconds sampleMeasuring{0};
    Seconds encoding{0};
    Seconds finishing{0};
    Seconds measuring{0};
    bool operator==(const QualityTimings&) const = default;
};

// What a measured encode achieved, with its texts for lists, inspectors and reports.
struct QualityOutcome {
    QualityTarget target;
    QualityKnob setting;
    double vmaf = 0;
    std::optional<double> worstSecond;
    double sampleVMAF = 0;
    std::int64_t predictedVideoBytes = 0;
    int probes = 0;
    int fullEncodes = 0;
    bool reachesTarget = false; // false: the size cap held the search below the target
    QualityTimings timings;
    std::optional<VMAFBlockCheck::Result> check;

    // "94.2", or "94.2 (93.8–94.6)" with the check's interval.
    std::string vmafText() const;
    // A sentence when the copy measured below its target, else none.
    std::optional<std::string> note() const;

    bool operator==(const QualityOutcome&) const = default;
};

} // namespace shrinkwell
