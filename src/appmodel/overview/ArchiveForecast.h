#pragma once
// What keeping originals will add to the Originals folder for the jobs that still wait or run: the
// originals choice says it before the space goes.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shrinkwell {

struct ArchiveForecast {
    int count = 0;
    std::int64_t bytes = 0;

    // Over the pending and running jobs that will put their original there (archivesOriginal).
    static ArchiveForecast of(JobsView jobs);

    // "The 3 queued originals will take about 1.2 GB in Originals."; "" when nothing queued keeps one.
    std::string text() const;

    bool operator==(const ArchiveForecast&) const = default;
};

} // namespace shrinkwell
