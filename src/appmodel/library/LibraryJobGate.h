#pragma once
// Stands between the queue and the job processor so that a job queued from one library never runs
// against another: after a change of library, the old library's jobs end with a sentence naming
// their library and saying what to do, and stay in the queue for a retry.
#include "queue/EncodeQueue.h"

#include <mutex>
#include <optional>
#include <string>

namespace shrinkwell {

class LibraryJobGate : public JobProcessing {
public:
    explicit LibraryJobGate(JobProcessing& processor) : processor_(processor) {}

    // The folder of the library open now; any thread.
    void setOpenLibrary(std::string folder);
    // None when the job may run with the library open now, else why it may not.
    std::optional<std::string> refusal(const EncodeJob& job) const;
    // The sentence for a job of the library in `folder`.
    static std::string otherLibrary(const std::string& folder);

    JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) override;
    // Passes on every job that left the list, also one it would refuse now: a run of it before the
    // change of library may have left work behind.
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override { processor_.left(std::move(jobs)); }

private:
    JobProcessing& processor_;
    mutable std::mutex mutex_;
    std::string openLibrary_;
};

} // namespace shrinkwell
