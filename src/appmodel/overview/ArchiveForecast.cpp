/*
 * Counts the waiting and running jobs that archive their original, adds up the bytes these will
 * take, and puts both in a sentence.
 */
#include "appmodel/overview/ArchiveForecast.h"

#include "model/jobs/OriginalArchiving.h"
#include "model/media/Format.h"

namespace shrinkwell {

ArchiveForecast ArchiveForecast::of(JobsView jobs) {
    ArchiveForecast forecast;
    for (const auto& job : jobs) {
        const bool waits = job.run.status == JobStatus::pending || job.run.status == JobStatus::running;
        if (!waits || !archivesOriginal(job)) continue;
        forecast.count += 1;
        // A negative size counts as 0 but its job still counts: 500, -1 and 300 give 800 bytes for
        // 3 originals.
        forecast.bytes += std::max<std::int64_t>(job.archivedBytes(), 0);
    }
    return forecast;
}

std::string ArchiveForecast::text() const {
    if (count < 1) return "";
    const std::string originals = count == 1 ? "The queued original" : "The " + std::to_string(count) + " queued originals";
    return originals + " will take about " + Format::byteCount(bytes) + " in Originals.";
}

} // namespace shrinkwell
