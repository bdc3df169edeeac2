#pragma once
// The remaining time of a queue run. Once jobs of the run finished, each kind of work (videos,
// photos, Live Photos) has its bytes left timed at the pace its own finished jobs kept in this run:
// a byte of a photo takes many times what a byte of a video does, so one pace for all bytes told
// hours for a run of photos followed by videos. Before that, from how the run's overall progress
// grew since it started. The queue starts a fresh one with every run and feeds it every telemetry
// sample.
#include "runtime/Dates.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace shrinkwell {

struct RunEstimate {
    struct Sample {
        double progress = 0; // completed fraction of the run
        Seconds time{0};     // since the run started
        bool operator==(const Sample&) const = default;
    };

    // One kind of work in this run: the bytes of its finished jobs, the time any of them ran, and the
    // bytes it has still to do.
    struct KindWork {
        std::int64_t doneBytes = 0;
        Seconds busy{0};
        double remainingBytes = 0;
        // Seconds per byte of the kind's earlier finished jobs, for a run that finished none yet.
        std::optional<double> earlierPace;
    };

    std::vector<Sample> samples;     // the run's first sample and its newest
    // The time of the last sample before the progress first moved: a run that starts on a phase that
    // moves nothing (testing samples) has not begun to show its pace, however long that phase took.
    std::optional<Seconds> movedFrom;
    std::optional<Seconds> estimate; // smoothed remaining time

    // Records the sample and returns the remaining time: from the kinds' paces once a job of the run
    // finished, else, in a run of one kind of work, once the progress has moved for at least 10
    // seconds. The value moves 30 percent of the way to each new measurement; while nothing tells
    // it, the last value stays (none at first).
    std::optional<Seconds> update(double progress, Seconds elapsed, const std::vector<KindWork>& kinds = {});
    // The time the kinds' bytes left take at their paces; a kind with no finished job in the run yet
    // goes at its earlier pace. None before any job of the run finished, and none while a kind with
    // bytes left has no pace at all: another kind's would tell hours for minutes.
    static std::optional<Seconds> byKind(const std::vector<KindWork>& kinds);
};

} // namespace shrinkwell
