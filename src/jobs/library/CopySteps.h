#pragma once
// The steps every road that makes a library item's copy shares: progress, cancellation between
// steps, a job kept as is, a rejected copy kept for inspection, the originals it saved and the rule
// that lets a verified copy leave the Compressed folder.
#include "jobs/MediaJobProcessor.h"
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::CopySteps {

using Extras = MediaJobProcessor::SuccessExtras;

void send(const JobProcessing::UpdateFn& update, JobUpdate message);
void throwIfStopped(std::stop_token stop);

// `path` with its last extension replaced by `extension` (".partial.heic").
std::filesystem::path withExtension(const std::filesystem::path& path, const std::string& extension);
// A file that is gone already counts as removed.
void removeQuietly(const std::filesystem::path& path);

// The job stops as it is: a "skipped" line with the reason, its work files removed.
JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& reason);

// A copy the validation turned down.
struct Rejection {
    std::filesystem::path partial;
    std::filesystem::path rejected; // where it stays for inspection, replacing an older one
    std::string noun;               // "copy" or "video", as the message names it
    std::int64_t sourceBytes = 0;
    std::int64_t outputBytes = 0;
    Seconds elapsed{};
    std::vector<std::string> problems;
};
// Moves the partial copy to its rejected name, removes the job's other work files, writes the
// "validation_failed" line and fails the job with the problems.
JobOutcome rejected(const EncodeJob& job, MediaJobProcessor::Context& context, const Rejection& rejection);

// Fills `originalPath` and `originalPaths` from where the originals were saved.
void recordSavedOriginals(Extras& extras, const std::vector<std::filesystem::path>& saved);

// Whether the copy at `output` stays in the Compressed folder: it leaves only when the job does not
// keep copies and the imported copy was verified; otherwise a warning says why it stays.
bool copyStays(const JobOptions& options, Extras& extras, const std::filesystem::path& output);

} // namespace shrinkwell::CopySteps
