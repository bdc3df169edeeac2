#pragma once
// report.csv beside the journal: every finished job whose journal lies in that folder.
#include "model/jobs/EncodeJob.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

namespace QueueReport {

// The report text: a header line and one line per finished job, no line feed after the last.
std::string csv(const std::vector<EncodeJob>& jobs);
// The folder whose report lists `job`, with its line there; none while the job is unfinished or
// names no journal folder (never the working folder).
struct Entry {
    std::filesystem::path folder;
    std::string line;
};
std::optional<Entry> entry(const EncodeJob& job);
// Rewrites report.csv in `folder` from the lines of its jobs in list order. A failure is ignored:
// the report is a convenience for the user.
void write(const std::filesystem::path& folder, const std::vector<const std::string*>& lines);

} // namespace QueueReport
} // namespace shrinkwell
