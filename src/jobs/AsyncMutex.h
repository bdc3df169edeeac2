#pragma once
// A first-in-first-out lock for jobs that run side by side: the photo jobs take it around every
// write into the photo library, so they import one at a time and in the order they asked.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace shrinkwell {

// Unlike std::mutex, the lock passes straight to the oldest waiter on unlock(), so a job that asks
// later can never overtake one already waiting. Waiting ignores cancellation: a stopped job keeps
// its place, gets the lock in turn and leaves through a path that unlocks. Any thread may call it.
class AsyncMutex {
public:
    // Blocks until the calling thread holds the lock. Never fails and never returns early.
    void lock();
    // Hands the lock to the oldest waiter, or frees it. Called once for each completed lock(), by
    // the holder, on every path out of the section. An unlock() while free does nothing.
    void unlock();

    bool isLocked() const;
    // How many are waiting behind the holder.
    std::size_t waitingCount() const;

    // Holds the lock for the lifetime of the object, so every way out of a section unlocks.
    class Held {
    public:
        explicit Held(AsyncMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
        ~Held() { mutex_.unlock(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        AsyncMutex& mutex_;
    };

private:
    // One per waiting thread, on its own stack; it leaves the queue only when granted.
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };

    mutable std::mutex state_;
    bool isLocked_ = false;
    std::deque<Waiter*> waiters_; // oldest first; not empty only while locked
};

} // namespace shrinkwell
