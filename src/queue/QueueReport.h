#pragma once
// report.csv beside the journal: every finished job whose journal lies in that folder.
#include "model/jobs/EncodeJob.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

namespace QueueReport {

// The report text: a header line and one line per finished job, each ended by a line feed.
std::string csv(const std::vector<EncodeJob>& jobs);
// The folder whose report lists `job`, with its line there; none while the job is unfinished or
// names no journal folder (never the working folder).
struct Entry {
    std::filesystem::path folder;
    std::string line;
};
std::optional<Entry> entry(const EncodeJob& job);
// Rewrites report.csv in `folder` from the lines of its jobs in list order. A folder that is not
// there only means no report; any other failure gives the sentence for the user (the queue itself
// is saved apart from it).
std::optional<std::string> write(const std::filesystem::path& folder, const std::vector<const std::string*>& lines);

} // namespace QueueReport
} // namespace shrinkwell
