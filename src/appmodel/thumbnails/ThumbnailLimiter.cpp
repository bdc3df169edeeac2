/*
 * Hands out a fixed number of slots and queues callbacks while none is free. enqueue() either
 * takes a slot and runs the callback or stores it; release() passes the slot to the front of the
 * queue or, with nobody waiting, lowers the count. The mutex guards the count, the tickets and the
 * queue.
 */
#include "appmodel/thumbnails/ThumbnailLimiter.h"

#include <algorithm>

namespace shrinkwell {

// A limit of 0 or less would admit nothing, so it becomes 1.
ThumbnailLimiter::ThumbnailLimiter(int limit) : limit_(std::max(limit, 1)) {}

ThumbnailLimiter::Ticket ThumbnailLimiter::enqueue(std::function<void()> admitted) {
    Ticket ticket;
    {
        std::lock_guard lock(mutex_);
        ticket = next_++;
        if (running_ >= limit_ || !waiting_.empty()) {
            waiting_.push_back({ticket, std::move(admitted)});
            return ticket;
        }
        ++running_;
    }
    // Runs with the mutex unlocked, since the callback may call release() or enqueue(), which lock
    // it. It runs before the caller has the ticket.
    admitted();
    return ticket;
}

bool ThumbnailLimiter::withdraw(Ticket ticket) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiter& w) { return w.ticket == ticket; });
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    return true;
}

void ThumbnailLimiter::release() {
    // Moved out of the queue under the lock, then called after it is dropped.
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            running_ = std::max(running_ - 1, 0);
            return;
        }
        // The slot passes straight to the oldest waiter, so `running_` stays as it is.
        next = std::move(waiting_.front().admitted);
        waiting_.pop_front();
    }
    next();
}

int ThumbnailLimiter::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t ThumbnailLimiter::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

} // namespace shrinkwell
