// The words and the order of emptying Recently Deleted, over a fake library.
#include "appmodel/library/RecentlyDeletedSpace.h"

#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace shrinkwell;
using namespace shrinkwell::test;

TEST(RecentlyDeletedSpace, ReadsWhatItHoldsEmptiesOnRequestAndReadsAgain) {
    ManualMainQueue main;
    // These are atomic because the callbacks use them on a worker while the test reads and sets
    // them here. They are declared before the space, so they outlive the callbacks it holds.
    std::atomic<std::int64_t> count = 4;
    std::atomic<int> emptied = 0;
    std::atomic<bool> fail = false;
    // Four items of 3,100,000 bytes make 12,400,000, shown as 12.4 MB: a megabyte is a million
    // bytes here.
    RecentlyDeletedSpace space(main, {.read = [&] { return RecentlyDeletedSpace::Contents{count, count * 3'100'000}; },
                                      .empty = [&]() -> std::int64_t {
                                          if (fail) throw std::runtime_error("The photo library is in use by another program.");
                                          ++emptied;
                                          // Returns how many were removed and sets the count to
                                          // zero in one step, so the read that follows finds
                                          // nothing.
                                          return count.exchange(0);
                                      }});
    // The library has four items already, but nothing is known of them before the first refresh.
    EXPECT_FALSE(space.holdsSomething());
    space.refresh();
    ASSERT_TRUE(pumpUntil(main, [&] { return space.holdsSomething(); }));
    EXPECT_EQ(space.lineText(), "Recently Deleted holds 4 items (12.4 MB).");
    EXPECT_EQ(space.confirmationMessage(), "All 4 items in Recently Deleted (12.4 MB) will be removed from the library "
                                           "for good, and the space they take is freed. This cannot be undone.");

    // The outer optional tells whether the callback ran, the inner one holds the failure text.
    // With a single optional, success would look the same as no answer yet.
    std::optional<std::optional<std::string>> outcome;
    fail = true;
    space.empty([&](std::optional<std::string> failure) { outcome = failure; });
    ASSERT_TRUE(pumpUntil(main, [&] { return outcome.has_value(); }));
    // The exception's text reaches the callback unchanged, and the contents stay as last read.
    EXPECT_EQ(*outcome, "The photo library is in use by another program.");
    EXPECT_TRUE(space.holdsSomething());

    fail = false;
    outcome.reset();
    space.empty([&](std::optional<std::string> failure) { outcome = failure; });
    // Set before the worker has done anything, which is how the second request below is recognised
    // and dropped together with its callback.
    EXPECT_TRUE(space.isEmptying());
    space.empty([&](std::optional<std::string>) { ADD_FAILURE() << "a second request while emptying does nothing"; });
    // Waits for the answer and for the new read, since either may be seen first.
    ASSERT_TRUE(pumpUntil(main, [&] { return outcome.has_value() && !space.holdsSomething(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    // The failed attempt threw before counting, and the dropped request never reached the library.
    EXPECT_EQ(emptied, 1);
    EXPECT_FALSE(space.isEmptying());

    count = 1;
    space.refresh();
    ASSERT_TRUE(pumpUntil(main, [&] { return space.holdsSomething(); }));
    EXPECT_EQ(space.confirmationMessage(), "The 1 item in Recently Deleted (3.1 MB) will be removed from the library for "
                                           "good, and the space it takes is freed. This cannot be undone.");
}

// A read waits for the library while an import writes into it; a refresh meanwhile (one follows every
// change of the library) must not make the window's thread wait for that read.
TEST(RecentlyDeletedSpace, ARefreshNeverWaitsForAReadStillWaitingForTheLibrary) {
    ManualMainQueue main;
    std::mutex mutex;
    std::condition_variable changed;
    // These three are shared with the reading thread, so they are used only with the mutex held.
    bool released = false, readTimedOut = false;
    int started = 0;
    // Holds each read until the test releases it, playing a library that is busy with an import.
    RecentlyDeletedSpace space(main, {.read = [&] {
                                          std::unique_lock lock(mutex);
                                          ++started;
                                          changed.notify_all();
                                          // Bounded, so a refresh that waits fails here in seconds.
                                          if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; }))
                                              readTimedOut = true;
                                          return RecentlyDeletedSpace::Contents{2, 100};
                                      },
                                      .empty = [] { return std::int64_t(0); }});
    int answered = 0;
    space.refresh([&] { ++answered; });
    {
        std::unique_lock lock(mutex);
        // The first read must really be under way before the second refresh; otherwise the two
        // could be joined without any waiting being tried.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 1; }));
    }
    // Has to return while the first read is still held. If it waited, that read would run into its
    // ten-second limit and set readTimedOut.
    space.refresh([&] { ++answered; });
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(readTimedOut) << "the second refresh waited for the first read";
        released = true;
    }
    changed.notify_all();
    // Both callbacks must be answered, whether or not the second refresh needed a read of its own.
    ASSERT_TRUE(pumpUntil(main, [&] { return answered == 2; }));
    EXPECT_EQ(space.contents().count, 2);
}

// Emptying is asked on the window's thread: it runs on a thread that thread did not start nor join.
TEST(RecentlyDeletedSpace, EmptyingRunsOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(startedElsewhere("Shrinkwell.empt", [] {
        struct Own {
            ManualMainQueue main;
            std::atomic<int> emptied = 0;
            // Declared last so that it is destroyed first, while the queue and the counter it uses
            // still exist.
            std::unique_ptr<RecentlyDeletedSpace> space;
        };
        auto h = std::make_shared<Own>();
        // The callback captures a plain pointer. A shared one would make the holder own itself
        // through the space, and it would never be freed.
        h->space = std::make_unique<RecentlyDeletedSpace>(
            h->main, RecentlyDeletedSpace::Access{.read = [] { return RecentlyDeletedSpace::Contents{}; },
                                                  .empty = [own = h.get()]() -> std::int64_t {
                                                      ++own->emptied;
                                                      return 0;
                                                  }});
        for (int round = 1; round <= 2; ++round) { // a later request finds the thread there
            // The callback refers to this local, so each round waits for its answer before the
            // variable goes away.
            bool done = false;
            h->space->empty([&](std::optional<std::string>) { done = true; });
            EXPECT_TRUE(pumpUntil(h->main, [&] { return done; }));
        }
        EXPECT_EQ(h->emptied, 2);
        return h;
    }));
}
