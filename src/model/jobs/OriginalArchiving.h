#pragma once
// Whether a job's successful run puts a copy of its original into Originals: the one rule the local
// video job follows and the Originals forecast counts by.
#include "model/jobs/EncodeJob.h"

namespace shrinkwell {

// A library item whenever originals are kept; a file on disk only when local originals are copied too,
// since it otherwise stays where it is.
inline bool archivesOriginal(const EncodeJob& job) {
    return job.options.keepsOriginals() && (job.source.isPhotos() || job.options.copyLocalOriginals == true);
}

} // namespace shrinkwell
