#include "jobs/AsyncMutex.h"

namespace shrinkwell {

void AsyncMutex::lock() {
    std::unique_lock guard(state_);
    if (!isLocked_) {
        isLocked_ = true;
        return;
    }
    Waiter self;
    waiters_.push_back(&self);
    self.wake.wait(guard, [&] { return self.granted; });
    // isLocked_ was never cleared: the lock came straight from the holder.
}

void AsyncMutex::unlock() {
    std::lock_guard guard(state_);
    if (waiters_.empty()) {
        isLocked_ = false;
        return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    // Under the lock: the waiter cannot return (and drop its Waiter) before we are done with it.
    next->wake.notify_one();
}

bool AsyncMutex::isLocked() const {
    std::lock_guard guard(state_);
    return isLocked_;
}

std::size_t AsyncMutex::waitingCount() const {
    std::lock_guard guard(state_);
    return waiters_.size();
}

} // namespace shrinkwell
