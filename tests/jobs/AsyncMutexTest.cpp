// The first-in-first-out lock: hand-over order, no barging, no lost wake-ups.
#include "jobs/AsyncMutex.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {

struct OrderLog {
    std::mutex lock;
    std::vector<std::string> entries;
    void add(std::string entry) {
        std::lock_guard guard(lock);
        entries.push_back(std::move(entry));
    }
};

} // namespace

TEST(AsyncMutex, FreeLockIsTakenAtOnceAndFreedByTheLastHolder) {
    AsyncMutex mutex;
    EXPECT_FALSE(mutex.isLocked());
    mutex.lock();
    EXPECT_TRUE(mutex.isLocked());
    mutex.unlock();
    EXPECT_FALSE(mutex.isLocked());
    mutex.unlock(); // while free: stays free
    EXPECT_FALSE(mutex.isLocked());
    {
        AsyncMutex::Held held(mutex);
        EXPECT_TRUE(mutex.isLocked());
    }
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, WaitersGetTheLockInTheOrderTheyAsked) {
    AsyncMutex mutex;
    OrderLog log;
    mutex.lock();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            mutex.lock();
            log.add("w" + std::to_string(i));
            mutex.unlock();
        });
        // The next one asks only once this one is queued, so the order of the calls is known.
        ASSERT_TRUE(test::waitUntil([&] { return mutex.waitingCount() == size_t(i + 1); }));
    }
    mutex.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ALockRightAfterAnUnlockWaitsBehindTheWaiterItWasHandedTo) {
    AsyncMutex mutex;
    OrderLog log;
    mutex.lock();
    std::thread waiter([&] {
        mutex.lock();
        std::this_thread::sleep_for(20ms); // a barging lock() would get in meanwhile
        log.add("waiter");
        mutex.unlock();
    });
    ASSERT_TRUE(test::waitUntil([&] { return mutex.waitingCount() == 1; }));
    mutex.unlock();
    EXPECT_TRUE(mutex.isLocked()); // passed on, never freed in between
    mutex.lock();
    log.add("late");
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"waiter", "late"}));
}

TEST(AsyncMutex, ManyThreadsNeverOverlapAndNoneWaitsForever) {
    AsyncMutex mutex;
    constexpr int threads = 8, rounds = 2000;
    long counter = 0; // guarded only by the mutex under test
    std::atomic<int> inside{0}, overlaps{0};
    auto run = std::async(std::launch::async, [&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int r = 0; r < rounds; ++r) {
                    AsyncMutex::Held held(mutex);
                    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                    ++counter;
                    inside.fetch_sub(1);
                }
            });
        for (auto& w : workers) w.join();
    });
    // A lost wake-up leaves a waiter asleep with the lock handed to it: the run never ends.
    ASSERT_EQ(run.wait_for(60s), std::future_status::ready) << "a waiter was never woken";
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, long(threads) * rounds);
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_EQ(mutex.waitingCount(), 0u);
}
