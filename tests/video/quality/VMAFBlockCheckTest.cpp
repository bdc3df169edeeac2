// The whole-copy check's block layout, statistics and decisions, with scores made up per frame.
#include "video/quality/VMAFBlockCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shrinkwell {
namespace {

using Ranges = std::vector<VMAFBlockCheck::FrameRange>;
const QualityTarget target93{QualityLevel::standard, 93, QualityTarget::Screen::hd};

TEST(VMAFBlockCheck, SeedAndStrataOfTheReferenceVector) {
    const auto seed = VMAFBlockCheck::seed("abc", 1000);
    EXPECT_EQ(seed, 0xae6bdb7111c23cdeull);
    // A block is 12 frames, so 4000 frames give 333 whole blocks, 0 to 332. Cutting them at i ×
    // 333 / 32 puts 10 blocks in the first stratum and 11 in the last.
    const VMAFBlockCheck check(4000, seed);
    ASSERT_EQ(check.strata.size(), 32u);
    // The order inside a stratum matters, because each round takes the next block from every
    // stratum: round 0 takes block 4 here and round 1 takes block 2.
    EXPECT_EQ(check.strata[0], (std::vector<int>{4, 2, 1, 5, 0, 3, 6, 7, 9, 8}));
    EXPECT_EQ(check.strata[1], (std::vector<int>{14, 11, 13, 12, 10, 17, 18, 19, 15, 16}));
    auto last = check.strata[31];
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last.front(), 322);
    EXPECT_EQ(last.back(), 332);
    EXPECT_EQ(last.size(), 11u);

    const Ranges first = check.feed(0, 2);
    // Two rounds over 32 strata draw 64 blocks. Neighbouring blocks share a range, which leaves
    // 59.
    EXPECT_EQ(first.size(), 59u);
    // Block 2 covers frames 24 to 35, and its range adds one frame on either side. Ranges come out
    // in frame order, so it precedes block 4 although it was drawn later.
    EXPECT_EQ(first[0], (VMAFBlockCheck::FrameRange{23, 36}));
    EXPECT_EQ(first[1], (VMAFBlockCheck::FrameRange{47, 60}));
    EXPECT_EQ(check.blocks(0).size() + check.blocks(1).size(), 64u);
}

TEST(VMAFBlockCheck, StrataCountsAndEdges) {
    // A stratum needs two blocks until the cap of 32 is reached: 767 frames hold 63 blocks and 31
    // strata, 768 hold 64 and 32.
    EXPECT_EQ(VMAFBlockCheck(767, 1).strata.size(), 31u);
    EXPECT_EQ(VMAFBlockCheck(768, 1).strata.size(), 32u);
    const VMAFBlockCheck tiny(23, 1);
    ASSERT_EQ(tiny.strata.size(), 1u);
    EXPECT_EQ(tiny.strata[0], std::vector<int>{0});

    // One block at frame 0 and the last whole block: no frame before 0, none past the end.
    VMAFBlockCheck check(30, 1);
    // Replacing the shuffled strata makes the expected ranges independent of the seed.
    check.strata = {{0, 1}};
    EXPECT_EQ(check.feed(0, 1), (Ranges{{0, 12}}));
    EXPECT_EQ(check.feed(1, 2), (Ranges{{11, 24}}));
    // Frame 23 is now the last one, so the extra frame after block 1 is dropped.
    check.frames = 24;
    EXPECT_EQ(check.feed(1, 2), (Ranges{{11, 23}}));
    // Adjacent blocks 12 and 13 merge into one range.
    check.frames = 400;
    check.strata = {{12}, {13}};
    EXPECT_EQ(check.feed(0, 1), (Ranges{{143, 168}}));
}

TEST(VMAFBlockCheck, BlockMeansLeaveIncompleteBlocksOut) {
    VMAFBlockCheck check(400, 1);
    check.strata = {{0}, {2}};
    std::map<int, double> scores;
    for (int f = 0; f < 12; ++f) scores[f] = 90 + f % 2;
    for (int f = 24; f < 35; ++f) scores[f] = 80; // frame 35 missing
    // Block 2 has 11 of its 12 scores and is left out entirely instead of adding a mean of 80.
    EXPECT_EQ(check.blockMeans(0, scores), std::vector<double>{90.5});
}

TEST(VMAFBlockCheck, NormalQuantileAcrossItsBranches) {
    EXPECT_NEAR(VMAFBlockCheck::normalQuantile(0.5), 0, 1e-12);
    // Student's t at this probability with 31 degrees of freedom is the 2.3556 used for a round of
    // 32 blocks.
    EXPECT_NEAR(VMAFBlockCheck::normalQuantile(0.9875), 2.2414, 1e-3);
    EXPECT_NEAR(VMAFBlockCheck::normalQuantile(0.01), -2.3263, 1e-3);
    EXPECT_NEAR(VMAFBlockCheck::normalQuantile(0.99), 2.3263, 1e-3);
}

// Scores that give every block the wanted mean: frames alternate around it by `spread`.
struct MadeUpCopy {
    std::function<double(int block)> blockMean;
    // These count calls, not frames or rounds, so a test can tell which way the decision was
    // reached.
    int measured = 0, fullRuns = 0;
    // The callbacks hold a pointer to this object, so it must outlive the run that uses them.
    VMAFBlockCheck::Measure measure() {
        return [this](const Ranges& ranges) {
            ++measured;
            std::map<int, double> scores;
            // Both ends are inclusive. The extra frame beside a block gets the neighbouring
            // block's score, so a mean that wrongly included it would shift.
            for (auto [a, b] : ranges)
                for (int f = a; f <= b; ++f) scores[f] = blockMean(f / 12);
            return scores;
        };
    }
    VMAFBlockCheck::Full full(double mean, int frames) {
        return [this, mean, frames] {
            ++fullRuns;
            return VMAFScore{frames, mean, mean - 3};
        };
    }
};

TEST(VMAFBlockCheck, DecidesFromBlocksWhenTheIntervalIsClear) {
    // 32 block means of mean 94 and standard deviation 2 (±2 alternating, corrected for n − 1).
    const double sd = 2.0 * std::sqrt(31.0 / 32.0);
    // Built only to learn which blocks round 0 will draw. The frames and seed must equal those
    // given to run, or the prepared scores land on other blocks.
    const VMAFBlockCheck check(3996, 7);
    std::map<int, double> byBlock;
    const auto round0 = check.blocks(0);
    for (size_t i = 0; i < round0.size(); ++i) byBlock[round0[i]] = 94 + (i % 2 ? sd : -sd);
    MadeUpCopy copy{[&](int b) { return byBlock.count(b) ? byBlock[b] : 94.0; }};
    auto result = VMAFBlockCheck::run(3996, 7, target93, 0, copy.measure(), copy.full(0, 0));
    EXPECT_EQ(result.rounds, 1);
    EXPECT_NEAR(result.mean, 94.0, 1e-9);
    // The half width is 2.3556 × 2 / √32 × √(1 − 32/333) ≈ 0.792, so the low end of about 93.2
    // clears both limits.
    EXPECT_NEAR(*result.low, 94.0 - 0.792, 0.002); // t ≈ 2.3556, with the finite-population factor
    EXPECT_FALSE(result.belowRetry);
    EXPECT_FALSE(result.belowNote);
    EXPECT_FALSE(result.exact);
    EXPECT_EQ(copy.fullRuns, 0);
    EXPECT_EQ(copy.measured, 1);

    MadeUpCopy poor{[](int b) { return 85.0 + b % 3; }};
    auto low = VMAFBlockCheck::run(3996, 7, target93, 0, poor.measure(), poor.full(0, 0));
    EXPECT_TRUE(low.belowRetry);
    EXPECT_TRUE(low.belowNote);
    EXPECT_LT(*low.high, 91.5);

    // 2.5 below the target is clearly below its threshold of target − 1.5: retried, decided by blocks.
    MadeUpCopy justBelow{[](int b) { return 90.5 + (b % 2 ? 0.2 : -0.2); }};
    auto retried = VMAFBlockCheck::run(3996, 7, target93, 0, justBelow.measure(), justBelow.full(0, 0));
    EXPECT_TRUE(retried.belowRetry);
    EXPECT_FALSE(retried.exact);
}

TEST(VMAFBlockCheck, UndecidedBlocksFallBackToTheWholeCopy) {
    // Block means straddling the threshold of 91.5 widely: no round decides.
    MadeUpCopy copy{[](int b) { return b % 2 ? 101.5 : 81.5; }};
    auto result = VMAFBlockCheck::run(4000, 3, target93, 0, copy.measure(), copy.full(91.4, 2000));
    EXPECT_EQ(result.rounds, 4);
    EXPECT_TRUE(result.exact);
    // Four rounds took two calls, as each call measures the blocks of two rounds.
    EXPECT_EQ(copy.measured, 2);
    EXPECT_EQ(copy.fullRuns, 1);
    // The frames scored for the blocks are added to the 2000 of the whole-copy run.
    EXPECT_GT(result.framesScored, 2000);
    // An exact result carries no interval.
    EXPECT_FALSE(result.low);
    EXPECT_EQ(result.worstSecond, 88.4);
}

TEST(VMAFBlockCheck, ShortCopiesAreScoredWhole) {
    struct Case {
        // 287 frames are too few for blocks even with a minimum of 0, while 3000 would be enough
        // but for the minimum of 3600.
        int frames, minimum;
        double mean;
        bool retry, note;
    } cases[] = {
        {287, 0, 91.4, true, true},
        {3000, 3600, 91.8, false, true},
        {3000, 3600, 92.0, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mean);
        // Any block score used by mistake would pull the result down to 0.
        MadeUpCopy copy{[](int) { return 0.0; }};
        auto r = VMAFBlockCheck::run(c.frames, 1, target93, c.minimum, copy.measure(), copy.full(c.mean, c.frames / 2));
        EXPECT_EQ(r.rounds, 0);
        EXPECT_TRUE(r.exact);
        EXPECT_EQ(r.belowRetry, c.retry);
        EXPECT_EQ(r.belowNote, c.note);
        EXPECT_EQ(r.framesScored, c.frames / 2);
        EXPECT_EQ(copy.measured, 0);
    }
}

} // namespace
} // namespace shrinkwell
