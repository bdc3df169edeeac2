#pragma once
// Stands between the queue and the job processor so that a job writes only where the settings say
// now: a job queued for other folders (the output root changed since, or the queue file names
// others) ends with a sentence and stays for a retry, which takes the current folders; every job
// records in the program's own journal, whatever journal its stored record names.
#include "model/settings/JobOptions.h"
#include "queue/EncodeQueue.h"

#include <mutex>
#include <optional>
#include <string>

namespace shrinkwell {

class FolderJobGate : public JobProcessing {
public:
    FolderJobGate(JobProcessing& processor, JobFolders folders) : processor_(processor), folders_(std::move(folders)) {}

    // The folders the settings name now; any thread.
    void setFolders(JobFolders folders);
    // The sentence for a job queued with `queued`'s folders while the settings name `current`: it names
    // the first folder that differs, as the job names it and as the settings name it now.
    static std::string otherFolders(const JobOptions& queued, const JobFolders& current);

    JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) override;
    // Passes on every job that left the list, also one it would refuse now: a run of it before the
    // change of folders may have left work behind.
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override { processor_.left(std::move(jobs)); }

private:
    JobProcessing& processor_;
    mutable std::mutex mutex_;
    JobFolders folders_;
};

} // namespace shrinkwell
