#pragma once
// Driving a manual main queue while worker threads post to it.
#include "runtime/MainQueue.h"
#include "WorkLimit.h"

#include <chrono>
#include <thread>

namespace shrinkwell::test {

// Pumps the main queue until `done` holds, while worker threads finish their part; false once
// `limit` has passed.
template <typename Condition>
bool pumpUntil(ManualMainQueue& main, Condition done, std::chrono::seconds limit = workLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        main.pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits, without running anything, until `count` pieces of work wait in the main queue.
inline bool waitPosted(ManualMainQueue& main, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (main.pendingCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace shrinkwell::test
