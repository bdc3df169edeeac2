#include "runtime/QualityOfService.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace shrinkwell;

// The window's thread asks for a short slice; the threads it starts afterwards run with the usual one,
// or every worker would jump the queue with it.
TEST(QualityOfService, TheInteractiveThreadGetsAShortSliceAndWhatItStartsDoesNot) {
    std::optional<long> mine, started, before;
    bool made = false;
    std::thread([&] {
        before = test::ownTimeSlice();
        made = makeThisThreadInteractive();
        mine = test::ownTimeSlice();
        std::thread([&] { started = test::ownTimeSlice(); }).join();
    }).join();
    if (!made) GTEST_SKIP() << "this kernel sets no time slice for a thread (Linux 6.12 or later does)";
    if (!mine || !started || !before) GTEST_SKIP() << "this kernel does not report a thread's slice";
    EXPECT_LT(*mine, *before);
    EXPECT_EQ(*started, *before);
}
