#pragma once
// Where finished jobs' copies are now, read from the disk and the open library: what the screens
// check before they open a result or move originals.
#include "appmodel/jobs/JobDetails.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <optional>

#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

namespace JobResults {

// Whether the open library still has the asset.
bool assetExists(const std::string& identifier);
// The job's copy: a regular file on disk, else an asset still in the library. `among`: the queue's
// jobs, so a copy that a later run wrote over counts as replaced; empty asks nothing of that.
JobResultCopy copyOf(const EncodeJob& job, JobsView among = {});
// Where a library job's original is in the open library now: in it, in its Recently Deleted, or gone
// from both. None for a file, without an open library, or when another library than the job's is open.
std::optional<JobDetails::OriginalPlace> originalPlace(const EncodeJob& job);
// The jobs, of those given, whose imported copy has left the library. Asks only with full access
// to the library; otherwise none, and the move itself still checks.
std::vector<EncodeJob> withoutCopy(const AppModel& model, JobsView jobs);

} // namespace JobResults

} // namespace shrinkwell
