#pragma once
// How work reaches the main thread: the interface, and a manual queue with a virtual clock for tests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace shrinkwell {

// Work handed to the thread that owns the observable models. Safe to call from any thread.
class MainQueue {
public:
    using Work = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~MainQueue() = default;
    virtual void post(Work work) = 0;
    virtual void postAfter(Duration delay, Work work) = 0;
};

// A main queue for tests: nothing runs until the test pumps it, and delayed work
// runs only once the test advances the virtual clock past its time.
class ManualMainQueue final : public MainQueue {
public:
    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;

    // Runs everything that is due, including work posted while pumping. Returns how many ran.
    size_t pump();
    // Moves the virtual clock forward, running due work in time order as the clock passes it.
    size_t advance(Duration by);

    Duration now() const;
    size_t pendingCount() const;

private:
    bool runOneDue();

    mutable std::mutex mutex_;
    Duration now_{0};
    uint64_t sequence_ = 0;
    // (due time, sequence) keeps equal-time work in the order it was posted.
    std::map<std::pair<Duration, uint64_t>, Work> work_;
};

} // namespace shrinkwell
