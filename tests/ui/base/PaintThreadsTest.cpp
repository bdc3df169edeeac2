#include "ui/base/PaintThreads.h"

#include "TestSupport.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <optional>
#include <thread>

using namespace shrinkwell;
using namespace std::chrono_literals;

// Every thread of the pool paints with the short slice, and still has it after a time idle longer
// than the pool's own expiry: a thread made anew by the window's thread would have the usual one.
TEST(PaintThreads, EveryThreadOfThePoolKeepsTheShortSlice) {
    const std::optional<long> usual = test::ownTimeSlice();
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    pool.setExpiryTimeout(10);
    if (!makePaintThreadsInteractive(pool))
        GTEST_SKIP() << "this kernel sets no time slice for a thread (Linux 6.12 or later does)";
    if (!usual) GTEST_SKIP() << "this kernel does not report a thread's slice";
    std::this_thread::sleep_for(100ms);

    // Three items held together run on three threads at once.
    std::array<std::optional<long>, 3> slices;
    std::latch together(3);
    for (size_t i = 0; i < slices.size(); ++i)
        pool.start([&, i] {
            slices[i] = test::ownTimeSlice();
            together.count_down();
            test::waitUntil([&] { return together.try_wait(); }, 10s);
        });
    ASSERT_TRUE(pool.waitForDone(30'000));
    for (const auto& slice : slices) {
        ASSERT_TRUE(slice.has_value());
        EXPECT_LT(*slice, *usual);
    }
}
