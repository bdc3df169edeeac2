/*
 * Drives ManualMainQueue by hand: posted work waits for pump(), delayed work for advance(), which
 * moves a virtual clock, so no test sleeps.
 */
#include "runtime/MainQueue.h"

#include <gtest/gtest.h>

#include <string>

using namespace shrinkwell;
using namespace std::chrono_literals;

TEST(ManualMainQueue, RunsPostedWorkOnlyWhenPumpedAndInOrder) {
    ManualMainQueue queue;
    std::string log;
    queue.post([&] { log += "a"; });
    queue.post([&] {
        log += "b";
        queue.post([&] { log += "c"; }); // posted while pumping: runs in the same pump
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(queue.pump(), 3u);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueue, DelayedWorkWaitsForTheVirtualClock) {
    ManualMainQueue queue;
    std::string log;
    queue.postAfter(5s, [&] { log += "5"; });
    queue.postAfter(1500ms, [&] {
        log += "1.5";
        queue.postAfter(1s, [&] { log += "+1"; }); // due at 2.5 s, inside the advance below
    });
    queue.post([&] { log += "now;"; });

    queue.pump();
    EXPECT_EQ(log, "now;");
    queue.advance(1499ms);
    EXPECT_EQ(log, "now;");
    // The clock must read 1.5 s while the first delayed block runs, so that its 1 s follow-up
    // falls due at 1499 + 1001 = 2500 ms; counted from the end of this advance it would wait until
    // 3.5 s.
    queue.advance(1001ms); // clock at 2.5 s
    EXPECT_EQ(log, "now;1.5+1");
    EXPECT_EQ(queue.now(), 2500ms);
    queue.advance(10s);
    EXPECT_EQ(log, "now;1.5+15");
}

TEST(ManualMainQueue, AcceptsWorkFromOtherThreads) {
    ManualMainQueue queue;
    // A plain int is enough: the workers only post, and the increments run in pump() on this
    // thread.
    int count = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k) queue.post([&] { ++count; });
        });
    for (auto& t : threads) t.join();
    queue.pump();
    EXPECT_EQ(count, 400);
}
