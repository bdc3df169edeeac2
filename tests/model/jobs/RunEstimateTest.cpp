#include "model/jobs/RunEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shrinkwell {
namespace {

// Seconds since the run started.
Seconds t(double seconds) { return Seconds(seconds); }

TEST(RunEstimate, NoEstimateBeforeTenSecondsOfMovingProgress) {
    RunEstimate run;
    EXPECT_FALSE(run.update(0.0, t(0)).has_value());
    EXPECT_FALSE(run.update(0.5, t(5)).has_value()) << "fast progress, but under ten seconds";
    EXPECT_FALSE(run.update(0.6, t(9.9)).has_value());
    auto first = run.update(0.6, t(10));
    ASSERT_TRUE(first.has_value());
    EXPECT_DOUBLE_EQ(first->count(), 0.4 * 10 / 0.6) << "the first value is taken unsmoothed";
}

TEST(RunEstimate, StalledOrOutOfRangeProgressKeepsThePreviousEstimate) {
    RunEstimate run;
    run.update(0.1, t(0));
    auto shown = run.update(0.2, t(10));
    ASSERT_TRUE(shown.has_value());
    for (double p : {0.0, 0.1, 1.0, 1.5, -0.1})
        EXPECT_EQ(run.update(p, t(80)), shown) << "progress " << p;
}

// Four clips of two minutes each, every clip spending its first 40 seconds on samples that move
// the progress by 1 percent: the estimate follows the work done and never jumps to hours.
TEST(RunEstimate, ASlowPhaseBendsTheEstimateInsteadOfMultiplyingIt) {
    RunEstimate run;
    std::optional<Seconds> value;
    double lowest = 1e9, highest = 0;
    for (int second = 0; second <= 480; ++second) {
        const int clip = second / 120, within = second % 120;
        const double clipProgress = within < 40 ? 0.01 * within / 40 : 0.01 + 0.99 * (within - 40) / 80.0;
        value = run.update((clip + clipProgress) / 4, t(second));
        if (!value || second < 120 || second > 420) continue;
        const double left = 480 - second;
        lowest = std::min(lowest, value->count() / left);
        highest = std::max(highest, value->count() / left);
    }
    EXPECT_GT(lowest, 0.5) << "never less than half the time really left";
    EXPECT_LT(highest, 2.0) << "never more than twice the time really left";
}

TEST(RunEstimate, KeepsOnlyTheFirstAndTheNewestSample) {
    RunEstimate run;
    run.update(0.1, t(0));
    run.update(0.2, t(100));
    run.update(0.3, t(500));
    ASSERT_EQ(run.samples.size(), 2u);
    EXPECT_EQ(run.samples.front(), (RunEstimate::Sample{0.1, t(0)}));
    EXPECT_EQ(run.samples.back(), (RunEstimate::Sample{0.3, t(500)}));
}

} // namespace
} // namespace shrinkwell
