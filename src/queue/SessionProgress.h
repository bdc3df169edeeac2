#pragma once
// The done fraction of a run, weighted by source size, kept as running totals so that a change of
// one job costs one lookup however long the list is.
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace shrinkwell {

// A member counts with its source size unless it was cancelled or kept as it is; a completed or
// failed member counts as done, a running one by its progress. Members that leave the list count
// no more.
class SessionProgress {
public:
    void clear();
    // `job` joins the run; a member already is one.
    void join(const EncodeJob& job);
    // A job changed in place; only members count.
    void changed(const EncodeJob& job);
    // A job left the list.
    void removed(const std::string& id);
    double fraction() const;

private:
    struct Share {
        std::int64_t total = 0;
        std::int64_t done = 0;      // completed or failed
        double runningDone = 0;     // running: progress × size
        bool operator==(const Share&) const = default;
    };
    static Share shareOf(const EncodeJob& job);
    void add(const std::string& id, const Share& share, int sign);

    std::unordered_map<std::string, Share> members_;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    // Only the running members carry a fraction; sums of fractions would drift, so they are added
    // up when asked (a run has a handful).
    std::unordered_map<std::string, double> running_;
};

} // namespace shrinkwell
