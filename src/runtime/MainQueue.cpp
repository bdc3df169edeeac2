/*
 * One map, ordered by due time and then sequence, holds immediate and delayed work alike, so its
 * first entry is the next to run. The mutex guards clock, counter and map.
 */
#include "runtime/MainQueue.h"

namespace shrinkwell {

void ManualMainQueue::post(Work work) {
    std::lock_guard lock(mutex_);
    work_.emplace(std::pair{now_, sequence_++}, std::move(work));
}

void ManualMainQueue::postAfter(Duration delay, Work work) {
    std::lock_guard lock(mutex_);
    if (delay < Duration::zero()) delay = Duration::zero();
    work_.emplace(std::pair{now_ + delay, sequence_++}, std::move(work));
}

bool ManualMainQueue::runOneDue() {
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (work_.empty() || work_.begin()->first.first > now_) return false;
        work = std::move(work_.begin()->second);
        work_.erase(work_.begin());
    }
    // Runs with the mutex released, so the work can post more work without deadlocking.
    work();
    return true;
}

size_t ManualMainQueue::pump() {
    size_t count = 0;
    while (runOneDue()) ++count;
    return count;
}

size_t ManualMainQueue::advance(Duration by) {
    Duration target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    size_t count = pump();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (work_.empty() || work_.begin()->first.first > target) {
                now_ = target;
                break;
            }
            // Stepping to each due time keeps follow-up work on time: in advance(10) from 0, work
            // due at 5 that calls postAfter(3) lands at 8 and still runs in this call.
            now_ = std::max(now_, work_.begin()->first.first);
        }
        count += pump();
    }
    return count + pump();
}

MainQueue::Duration ManualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

} // namespace shrinkwell
