#pragma once
#include <optional>
#include <vector>

namespace shrinkwell {

// The remaining time of a queue run, from how its overall progress grew over the last minute.
// The queue starts a fresh one with every run and feeds it every telemetry sample.
struct RunEstimate {
    struct Sample {
        double progress = 0; // completed fraction of the run
        double time = 0;     // seconds since the run started
        bool operator==(const Sample&) const = default;
    };

    std::vector<Sample> samples;    // oldest first
    std::optional<double> estimate; // smoothed remaining seconds

    // Records the sample and returns the remaining seconds, once at least 10 seconds of moving
    // progress have been seen; the value moves 30 percent of the way to each new measurement.
    std::optional<double> update(double progress, double elapsed);
};

} // namespace shrinkwell
