#pragma once
// What the lists keep of an item's latest job: its status, and the whole job only once it ended.
#include "model/jobs/EncodeJob.h"

#include <memory>
#include <optional>
#include <string>

namespace shrinkwell {

// The lists show of a job that waits or runs only that it does and how far it got; a long queue of
// waiting jobs is then not held a second time. An ended job is kept whole: its copy, its sizes and
// why it was kept as it is are shown.
struct ListedJob {
    std::string id;
    JobStatus status = JobStatus::pending;
    double progress = 0; // of a running job
    // The job as it ended; none while it waits or runs.
    std::shared_ptr<const EncodeJob> ended;

    static ListedJob of(const EncodeJob& job);
    bool waitsOrRuns() const { return status == JobStatus::pending || status == JobStatus::running; }

    // Ended jobs compare by value.
    bool operator==(const ListedJob& other) const;
};

} // namespace shrinkwell
