#include "model/jobs/RunEstimate.h"

#include <gtest/gtest.h>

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
    run.update(0.2, t(10));
    auto shown = run.update(0.2, t(40)); // still moving since the window's start at 0 s
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(run.update(0.2, t(75)), shown) << "the window now starts at 10 s: no movement since";
    for (double p : {0.0, 1.0, 1.5, -0.1})
        EXPECT_EQ(run.update(p, t(80)), shown) << "progress " << p;
}

TEST(RunEstimate, ConvergesOnSteadyProgressAndSmoothsASpeedChange) {
    RunEstimate run;
    std::optional<Seconds> value;
    double p = 0;
    int second = 0;
    for (; second <= 300; ++second) { // 1 percent every 10 seconds
        p = second / 1000.0;
        value = run.update(p, t(second));
    }
    ASSERT_TRUE(value.has_value());
    // Smoothing trails a falling value by a couple of seconds.
    EXPECT_NEAR(value->count(), (1 - p) * 1000, 0.01 * (1 - p) * 1000);
    // Older samples are trimmed while the second-oldest is more than 60 s old.
    EXPECT_EQ(run.samples.front().time, t(239));
    EXPECT_EQ(run.samples.size(), 62u);

    // Twice as fast from here: the rate over the window changes a little, the shown value only 30 % of that.
    double before = value->count();
    double pNext = p + 0.002;
    value = run.update(pNext, t(second));
    const auto& start = run.samples.front();
    double raw = (1 - pNext) * (second - start.time.count()) / (pNext - start.progress);
    EXPECT_NEAR(value->count(), before + (raw - before) * 0.3, 1e-9);
}

TEST(RunEstimate, TwoSamplesAreNeverTrimmed) {
    RunEstimate run;
    run.update(0.1, t(0));
    run.update(0.2, t(100));
    EXPECT_EQ(run.samples.size(), 2u);
    run.update(0.3, t(500));
    ASSERT_EQ(run.samples.size(), 2u);
    EXPECT_EQ(run.samples.front().time, t(100));
}

} // namespace
} // namespace shrinkwell
