// Waiting for work on a helper thread: value, failure, cancellation at any moment, and late
// results that tidy up after themselves.
#include "jobs/CancellableAwait.h"

#include "runtime/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>

using namespace shrinkwell;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A latch the work waits on, so a test decides when the work may finish.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> wait = opened.get_future().share();
};

} // namespace

TEST(CancellableAwait, ReturnsTheValueOrRethrowsTheFailureUnchanged) {
    EXPECT_EQ(CancellableAwait::value<int>([](std::stop_token) { return 42; }, {}), 42);
    try {
        CancellableAwait::value<int>([](std::stop_token) -> int { throw std::invalid_argument("bad"); }, {});
        FAIL() << "no failure";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "bad");
    }
    // A value that arrived in time is returned; stopping the caller afterwards changes nothing.
    std::stop_source caller;
    EXPECT_EQ(CancellableAwait::value<std::string>([](std::stop_token) { return std::string("done"); }, caller.get_token()),
              "done");
    caller.request_stop();
}

TEST(CancellableAwait, StoppingTheCallerEndsTheWaitAtOnceAndStopsTheWork) {
    std::stop_source caller;
    std::promise<void> workStarted;
    std::promise<bool> workSawStop;
    auto started = workStarted.get_future();
    auto sawStop = workSawStop.get_future();
    auto waiting = std::async(std::launch::async, [&] {
        return CancellableAwait::value<int>(
            [&](std::stop_token token) {
                workStarted.set_value();
                workSawStop.set_value(!sleepFor(30s, token));
                return 1;
            },
            caller.get_token());
    });
    // Stopped only once the work runs: work that has not started when the caller stops never starts.
    ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    caller.request_stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(waiting.get(), CancelledError);
    ASSERT_EQ(sawStop.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(sawStop.get());
    EXPECT_TRUE(CancellableAwait::waitForHelpers(10s));
}

TEST(CancellableAwait, AnAlreadyStoppedCallerFailsWithoutRunningTheWork) {
    std::stop_source caller;
    caller.request_stop();
    std::atomic<bool> ran{false};
    EXPECT_THROW(CancellableAwait::value<int>([&](std::stop_token) { return ran = true, 1; }, caller.get_token()),
                 CancelledError);
    EXPECT_TRUE(CancellableAwait::waitForHelpers(10s));
    EXPECT_FALSE(ran);
}

TEST(CancellableAwait, ValueAndStopAtTheSameMomentGiveExactlyOneOutcome) {
    for (int round = 0; round < 300; ++round) {
        std::stop_source caller;
        Gate go;
        std::atomic<int> discarded{0};
        std::thread stopper([&] {
            go.wait.wait_for(60s); // work that never starts must not hold the test
            caller.request_stop();
        });
        bool returned = false, cancelled = false;
        try {
            returned = CancellableAwait::value<int>(
                           [&](std::stop_token) {
                               go.opened.set_value();
                               return 7;
                           },
                           caller.get_token(), [&](int& late) { discarded += late; }) == 7;
        } catch (const CancelledError&) {
            cancelled = true;
        }
        stopper.join();
        ASSERT_TRUE(CancellableAwait::waitForHelpers(10s));
        SCOPED_TRACE(round);
        ASSERT_NE(returned, cancelled);
        // The value that lost the race is discarded exactly once; one that won never is.
        ASSERT_EQ(discarded.load(), cancelled ? 7 : 0);
    }
}

// A work may end with its value the moment it is told to stop, before the stop returns: the caller
// that stopped still gets the cancellation, and the value is discarded. Here the work's own stop
// callback lets it return and waits until its value is handed over.
TEST(CancellableAwait, AWorkEndingWithItsValueAsItIsToldToStopStillGivesTheCancellation) {
    std::stop_source caller;
    Gate started, told;
    std::atomic<bool> discarded = false;
    // Kept by the test, so the work may return while its callback still runs.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    auto waiting = std::async(std::launch::async, [&] {
        return CancellableAwait::value<int>(
            [&](std::stop_token token) {
                onStop.emplace(token, [&] {
                    told.opened.set_value();
                    CancellableAwait::waitForHelpers(10s);
                });
                started.opened.set_value();
                told.wait.wait_for(10s);
                return 7;
            },
            caller.get_token(), [&](int&) { discarded = true; });
    });
    ASSERT_EQ(started.wait.wait_for(10s), std::future_status::ready);
    caller.request_stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(waiting.get(), CancelledError);
    ASSERT_TRUE(CancellableAwait::waitForHelpers(10s));
    EXPECT_TRUE(discarded);
}

TEST(CancellableAwait, AValueDeliveredAfterTheCallerLeftIsDiscardedAndLeavesNoFile) {
    const fs::path folder = fs::path(::testing::TempDir()) / "cancellable-await-late";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path partial = folder / "IMG_0001.partial.heic";
    std::stop_source caller;
    Gate started, finish;
    auto discardFile = [](fs::path& late) { fs::remove(late); };
    auto waiting = std::async(std::launch::async, [&] {
        return CancellableAwait::value<fs::path>(
            [&](std::stop_token) {
                started.opened.set_value();
                finish.wait.wait_for(60s); // ignores the stop, as a slow rendering may
                std::ofstream(partial) << "late";
                return partial;
            },
            caller.get_token(), discardFile);
    });
    ASSERT_EQ(started.wait.wait_for(60s), std::future_status::ready);
    caller.request_stop();
    // Ends at once, while the work still runs: a wait that lasted until the work gave up would fail.
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(waiting.get(), CancelledError);
    finish.opened.set_value();
    ASSERT_TRUE(CancellableAwait::waitForHelpers(10s));
    EXPECT_FALSE(fs::exists(partial));
    fs::remove_all(folder);
}
