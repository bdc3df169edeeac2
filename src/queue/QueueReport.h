#pragma once
#include "model/jobs/EncodeJob.h"

#include <string>
#include <vector>

namespace shrinkwell {

// report.csv beside the journal: every finished job whose journal lies in that folder.
namespace QueueReport {

// The report text: a header line and one line per finished job, no line feed after the last.
std::string csv(const std::vector<EncodeJob>& jobs);
// Rewrites report.csv in the folder of `finished`'s journal, for the jobs of `jobs` that share
// that folder. A failure is ignored: the report is a convenience for the user.
void write(const std::vector<EncodeJob>& jobs, const EncodeJob& finished);

} // namespace QueueReport
} // namespace shrinkwell
