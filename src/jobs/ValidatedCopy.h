#pragma once
// The end every road of a good copy shares: its "validated" journal line and its completed outcome.
#include "jobs/MediaJobProcessor.h"
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::ValidatedCopy {

struct Copy {
    std::filesystem::path output;
    std::int64_t sourceBytes = 0;
    std::int64_t outputBytes = 0;
    Seconds elapsed{};
    bool outputKept = true;              // the copy stays in the Compressed folder
    std::vector<std::string> warnings;   // every warning of the job
};

// Whether the copy at `output` stays in the Compressed folder: it leaves only when the job does not
// keep copies and the imported copy was verified; otherwise a warning in `extras` says why it stays.
bool copyStays(const JobOptions& options, MediaJobProcessor::SuccessExtras& extras, const std::filesystem::path& output);

// Appends the "validated" line and returns the result; the caller adds what only its road knows.
// Throws FileError when the line cannot be written.
JobOutcome::Result finish(const EncodeJob& job, const Copy& copy, const MediaJobProcessor::SuccessExtras& extras);

} // namespace shrinkwell::ValidatedCopy
