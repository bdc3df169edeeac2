#pragma once
// The row value of the job tables: one job's texts and sort keys, derived on read.
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

struct JobRow {
    const EncodeJob* job; // never null; the row copies nothing out of the job

    const std::string& id() const { return job->id; }
    const std::string& name() const { return job->snapshot.filename; }
    std::string statusTitle() const { return statusTitle(job->run.status); }
    std::string reason() const { return job->run.error.value_or(""); }
    std::string shortReason() const { return shortReason(reason()); }
    std::string qualityTitle() const { return job->quality().title; }
    std::int64_t original() const { return job->originalBytes(); }
    std::int64_t compressed() const { return job->result.outputSize.value_or(0); }
    std::int64_t saved() const;
    // "60%": the share saved, whole percent, 0% when nothing was saved or the copy grew.
    std::string savedPercent() const;
    // Unfinished jobs sort as the oldest of all.
    TimePoint finished() const { return job->run.finishedAt.value_or(TimePoint::min()); }

    // Bytes whose plain order is the order people read the job tables' texts in, as the file manager
    // orders names: letter case aside, numbers by their value ("IMG_9" before "IMG_10").
    static std::string sortKeyOf(std::string_view text);
    // "Waiting", "Encoding", "Done", "Failed", "Cancelled", "Kept as is".
    static std::string statusTitle(JobStatus status);
    // The reason without a leading "Kept as is: " (or " — ", ". ") in any letter case, the rest
    // starting with a capital.
    static std::string shortReason(const std::string& reason);
};

// What the viewer shows for a finished job: its output file, else its imported copy, else a
// placeholder path that names no file, so the job still has a place in a list of results.
MediaSource resultSource(const EncodeJob& job);

// The files a job kept of its original: the main path, then the archive's others, each once.
namespace JobOriginalFiles {
std::vector<std::string> paths(const EncodeJob& job);
}

} // namespace shrinkwell
