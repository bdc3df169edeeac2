/*
 * Reduces a job to what the lists read, and compares two such records.
 */
#include "model/jobs/ListedJob.h"

namespace shrinkwell {

ListedJob ListedJob::of(const EncodeJob& job) {
    ListedJob listed{.id = job.id, .status = job.run.status, .progress = job.run.progress};
    if (!listed.waitsOrRuns()) listed.ended = std::make_shared<const EncodeJob>(job);
    return listed;
}

bool ListedJob::operator==(const ListedJob& other) const {
    if (id != other.id || status != other.status || progress != other.progress) return false;
    // Covers two jobs that have not ended as well as one shared snapshot, without reading the job.
    if (ended == other.ended) return true;
    return ended && other.ended && *ended == *other.ended;
}

} // namespace shrinkwell
