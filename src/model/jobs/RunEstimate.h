#pragma once
// The remaining time of a queue run, from how its overall progress grew since the run started.
// The queue starts a fresh one with every run and feeds it every telemetry sample.
#include "runtime/Dates.h"

#include <optional>
#include <vector>

namespace shrinkwell {

struct RunEstimate {
    struct Sample {
        double progress = 0; // completed fraction of the run
        Seconds time{0};     // since the run started
        bool operator==(const Sample&) const = default;
    };

    std::vector<Sample> samples;     // the run's first sample and its newest
    std::optional<Seconds> estimate; // smoothed remaining time

    // Records the sample and returns the remaining time, once at least 10 seconds of moving
    // progress have been seen; the value moves 30 percent of the way to each new measurement.
    std::optional<Seconds> update(double progress, Seconds elapsed);
};

} // namespace shrinkwell
