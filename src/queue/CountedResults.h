#pragma once
// The completed jobs that the saved-space totals count: each source once, by its latest result.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <vector>

namespace shrinkwell {

// The completed jobs with an output size, in list order, keeping of each source only the job that
// finished last (a later job in the list wins a tie). A source compressed again saved its space
// once: counting every copy would add the same original's saving twice.
std::vector<const EncodeJob*> countedResults(JobsView jobs);

} // namespace shrinkwell
