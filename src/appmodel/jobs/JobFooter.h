#pragma once
// Which actions the job inspector's footer offers for the selected jobs, which one is the large
// button, and the buttons' captions.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct JobFooter {
    enum class Action { retry, compressAgain, cancel, preview, copyTitles };

    std::optional<Action> primary;
    std::vector<Action> secondary;
    int count = 0;
    int retryCount = 0;  // failed, cancelled or skipped
    int cancelCount = 0; // pending or running

    explicit JobFooter(JobsView jobs);

    std::string title(Action action) const;
    // "1 Job", "1,200 Jobs".
    static std::string jobs(int count);
    // The button's hover help.
    static std::string help(Action action);
    // Retry puts these back into the queue: failed, cancelled and kept jobs, but not a job kept for
    // a reason another run of the same file cannot change.
    static bool isRetryable(const EncodeJob& job);
    // A completed job whose titles failed to reach its imported copy (another asset than the source).
    static bool needsTitlesAgain(const EncodeJob& job);

    bool operator==(const JobFooter&) const = default;
};

} // namespace shrinkwell
