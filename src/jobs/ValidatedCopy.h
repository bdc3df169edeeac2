#pragma once
// The end every road of a good copy shares: its "validated" journal line and its completed outcome.
#include "jobs/JobProblems.h"
#include "jobs/MediaJobProcessor.h"
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::ValidatedCopy {

struct Copy {
    std::filesystem::path output;
    std::int64_t sourceBytes = 0;        // every file of the original, those no copy is made of too
    std::int64_t outputBytes = 0;
    Seconds elapsed{};
    bool outputKept = true;              // the copy stays in the Compressed folder
    std::vector<std::string> warnings;   // every warning of the job
};

// Whether the copy at `output` stays in the Compressed folder: it leaves only when the job does not
// keep copies and the imported copy was verified; otherwise a warning in `extras` says why it stays.
bool copyStays(const JobOptions& options, MediaJobProcessor::SuccessExtras& extras, const std::filesystem::path& output);

// A good copy whose "validated" line could not be written: the sentence for the user and the
// result, which the job keeps so that a retry takes the copy over.
class NotRecorded : public JobProblems::Problem {
public:
    NotRecorded(std::string sentence, JobOutcome::Result result)
        : Problem(std::move(sentence)), result_(std::move(result)) {}
    const JobOutcome::Result& result() const { return result_; }

private:
    JobOutcome::Result result_;
};

// Throws Problem with the sentence unless every file the run moved into the Compressed folder since
// `placedSince` (the copy at `output` among them) is still the very file moved, as its "placing" line
// tells. Every road asks before the library takes the copy, so a copy found not in place is never imported.
void checkPlaced(const EncodeJob& job, const std::filesystem::path& output, TimePoint placedSince);

// Appends the "validated" line and returns the result; the caller adds what only its road knows.
// A copy that stays is recorded only while checkPlaced still holds; else throws Problem with the
// sentence, which names what the run left in the library. Throws NotRecorded when the line cannot be written.
JobOutcome::Result finish(const EncodeJob& job, const Copy& copy, const MediaJobProcessor::SuccessExtras& extras,
                          TimePoint placedSince);

// The job completed with the result an earlier run could not record, once its line is written now
// under that run; none when the job keeps no such result, or it names files outside the job's folders,
// or its copy is kept and a file that run moved into the Compressed folder (the copy among them) is
// gone or no longer the file moved there, as checkPlaced tells (the job then runs afresh). Throws
// NotRecorded when the line still fails.
std::optional<JobOutcome> adopt(const EncodeJob& job);

} // namespace shrinkwell::ValidatedCopy
