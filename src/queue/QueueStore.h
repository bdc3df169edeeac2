#pragma once
#include "model/jobs/EncodeJob.h"

#include <filesystem>
#include <vector>

namespace shrinkwell {

// queue.json: the whole job list, written atomically after every change.
struct QueueStore {
    std::filesystem::path url;

    // The stored list; a missing file gives an empty one. A file that cannot be read (malformed,
    // cut short, another version) also gives an empty list; with `keepUnreadableAside` it is
    // first renamed aside with the date in its name, so the next save cannot overwrite it, and
    // a message says where it went. Never throws.
    std::vector<EncodeJob> load(bool keepUnreadableAside = false) const;
    // Never throws: a failure is printed ("Could not save the queue: …") and changes nothing.
    void save(const std::vector<EncodeJob>& jobs) const;
    // Jobs left running by a crash or a quit become pending again, from the beginning.
    static std::vector<EncodeJob> recover(std::vector<EncodeJob> jobs);
};

} // namespace shrinkwell
