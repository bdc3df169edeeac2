#pragma once
// Steps the roads that carry an edit share: a skip with its journal line, a copy that failed its
// checks kept aside for inspection, and a finished file put in place under the job's policy.
#include "jobs/MediaJobProcessor.h"
#include "jobs/OutputPlanner.h"
#include "jobs/library/EditExport.h"
#include "model/jobs/EncodeJob.h"
#include "queue/Journal.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell::EditRoad {

// Files the "skipped" line, removes the job's work files and returns the skip.
JobOutcome skip(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& reason);

// The copy's name under the job's policy, planned with every edit file of `exported` and the road's
// own `more` names beside it: the output, or the skip (filed, the work files removed) when the
// policy skips because one of them is there.
std::variant<std::filesystem::path, JobOutcome> planCopy(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                                         const std::filesystem::path& wanted, const EditExport& exported,
                                                         const OutputPlanner::Beside& more);

// Moves the partial to the output's name with `rejectedExtension` (replacing an earlier rejected
// copy), removes the job's work files, files `line` (a "validation_failed" line the caller filled)
// and returns the failure that names the kept file; `what` is "copy" or "video".
JobOutcome reject(const EncodeJob& job, MediaJobProcessor::Context& context, const std::filesystem::path& output,
                  const std::string& rejectedExtension, Journal::Record line, const std::vector<std::string>& problems,
                  const std::string& what);

// Moves (or copies) `from` to the planned `output`. A file found there is replaced only under the
// overwrite policy; otherwise it is somebody else's and the move fails without touching it.
void putInPlace(const std::filesystem::path& from, const std::filesystem::path& output, CollisionPolicy policy, bool copy);

} // namespace shrinkwell::EditRoad
