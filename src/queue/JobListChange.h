#pragma once
// What one change of the queue's job list did, by job id, so a view of 100,000 jobs updates the
// rows that changed instead of comparing the whole list.
#include <string>
#include <vector>

namespace shrinkwell {

struct JobListChange {
    std::vector<std::string> removed;    // in the list before, not now
    std::vector<std::string> inserted;   // in the list now, not before (appended, in list order)
    std::vector<std::string> moved;      // kept, in another place among the kept jobs
    std::vector<std::string> updated;    // kept, with another status or other recorded facts
    std::vector<std::string> progressed; // kept, with only the running job's stage, fraction or paths changed
    bool empty() const {
        return removed.empty() && inserted.empty() && moved.empty() && updated.empty() && progressed.empty();
    }
    bool operator==(const JobListChange&) const = default;
};

} // namespace shrinkwell
