#pragma once
// How long compressing takes on this computer, learnt from the jobs it has already finished: seconds
// of work per second of video, and per photo. Without a suitable finished job there is no pace and
// the overview shows no time.
#include "appmodel/overview/OverviewData.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <optional>
#include <vector>

namespace shrinkwell {

struct OverviewPaces {
    std::optional<double> video; // seconds of work per second of source video
    std::optional<double> photo; // seconds of work per photo

    static OverviewPaces of(JobsView jobs);

    // The time a line would take; none without the pace its kind needs.
    std::optional<double> seconds(const OverviewData::Line& line) const;
    // The time of every line that has items; none when any of them has no time, or none has items.
    std::optional<double> seconds(const std::vector<OverviewData::Line>& lines) const;

    bool operator==(const OverviewPaces&) const = default;
};

} // namespace shrinkwell
