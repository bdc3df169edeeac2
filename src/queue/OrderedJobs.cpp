/*
 * Moves pointers between vectors while the jobs stay where they are, so a job's address survives
 * both removal and reordering.
 */
#include "queue/OrderedJobs.h"

namespace shrinkwell {

OrderedJobs::OrderedJobs(std::vector<EncodeJob> jobs) {
    jobs_.reserve(jobs.size());
    for (auto& job : jobs) push_back(std::move(job));
}

std::vector<std::unique_ptr<EncodeJob>> OrderedJobs::take(const std::vector<std::size_t>& places) {
    std::vector<std::unique_ptr<EncodeJob>> taken;
    if (places.empty()) return taken;
    taken.reserve(places.size());
    // Jobs before the first place taken need no move; `kept` is where the next staying job goes.
    // Taking {1, 3} from five jobs moves 2 to 1 and 4 to 2, and the list ends at size 3.
    std::size_t kept = places.front();
    for (std::size_t i = kept, next = 0; i < jobs_.size(); ++i) {
        if (next < places.size() && places[next] == i) {
            taken.push_back(std::move(jobs_[i]));
            ++next;
        } else {
            jobs_[kept++] = std::move(jobs_[i]);
        }
    }
    jobs_.resize(kept);
    return taken;
}

void OrderedJobs::arrange(const std::vector<std::size_t>& order) {
    std::vector<std::unique_ptr<EncodeJob>> arranged;
    arranged.reserve(jobs_.capacity()); // the list keeps its room
    // A place missing from `order` would destroy its job, and one named twice would leave a null
    // pointer in the list.
    for (const std::size_t place : order) arranged.push_back(std::move(jobs_[place]));
    jobs_ = std::move(arranged);
}

} // namespace shrinkwell
