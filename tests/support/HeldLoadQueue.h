#pragma once
// A main queue that keeps a queue file "still loading" for as long as a test needs: the loader's word
// that the stored jobs are read is held back until release(); everything else reaches the manual queue.
#include "runtime/MainQueue.h"
#include "TestSupport.h"
#include "WorkLimit.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell::test {

class HeldLoadQueue final : public MainQueue {
public:
    explicit HeldLoadQueue(ManualMainQueue& main) : main_(main) {}

    void post(Work work) override {
        const std::string thread = threadName();
        {
            std::lock_guard lock(mutex_);
            posters_.insert(thread);
            if (thread == loaderThread && !released_) return held_.push_back(std::move(work));
        }
        main_.post(std::move(work));
    }
    void postAfter(Duration delay, Work work) override { main_.postAfter(delay, std::move(work)); }

    // Waits, within the work limit, until a thread of that name has posted: its step is then on the
    // manual queue for the next pump.
    bool heardFrom(const std::string& thread) const {
        const auto deadline = std::chrono::steady_clock::now() + workLimit;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (posters_.contains(thread)) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The stored jobs arrive with the next pump.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (auto& work : held_) main_.post(std::move(work));
        held_.clear();
    }

    static constexpr const char* loaderThread = "Shrinkwell.load";

private:
    ManualMainQueue& main_;
    mutable std::mutex mutex_;
    std::set<std::string> posters_;
    std::vector<Work> held_;
    bool released_ = false;
};

} // namespace shrinkwell::test
