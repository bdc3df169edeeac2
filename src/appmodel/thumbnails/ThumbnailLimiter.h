#pragma once
// Bounds how many thumbnails are being made at once. Work beyond the limit waits and is admitted
// oldest first; work withdrawn while waiting leaves the queue and is never admitted. Safe from any
// thread; admission callbacks run on the thread that freed the slot (or that enqueued).
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace shrinkwell {

class ThumbnailLimiter {
public:
    using Ticket = std::uint64_t;

    explicit ThumbnailLimiter(int limit);

    // `admitted` runs once a slot is free (at once when one is); its holder must call release()
    // exactly once when its work is done.
    Ticket enqueue(std::function<void()> admitted);
    // Takes a waiting ticket out of the queue. False when it was admitted already (its holder keeps
    // the slot and must release it) or is unknown.
    bool withdraw(Ticket ticket);
    // Gives a slot back; the oldest waiter gets it.
    void release();

    int limit() const { return limit_; }
    int running() const;
    std::size_t waiting() const;

private:
    struct Waiter {
        Ticket ticket;
        std::function<void()> admitted;
    };
    const int limit_;
    mutable std::mutex mutex_;
    int running_ = 0;
    Ticket next_ = 1;
    std::deque<Waiter> waiting_;
};

} // namespace shrinkwell
