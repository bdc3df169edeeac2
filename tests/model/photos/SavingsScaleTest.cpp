/*
 * Checks the running totals behind a savings scale, the placement of its labels and the equality
 * of status labels. Entries go into a scale through include with +1 and come out with -1, so the
 * totals are kept up to date without a recount. An entry without an estimate counts towards items
 * and bytes but not towards savings or the current level. Label placement is a separate
 * calculation from centres and widths to left edges.
 */
#include "model/photos/SavingsScale.h"
#include "model/media/StatusLabelKind.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;
using Entry = SavingsScale::Entry;
using Levels = SavingsScale::Levels;

namespace {
// Leaves the level sizes, current bytes and level at their defaults, which makes the entry one
// without an estimate whether or not it is a candidate.
Entry unestimated(std::int64_t size, bool candidate) {
    Entry e;
    e.sizeBytes = size;
    e.isCandidate = candidate;
    return e;
}

// The levels are output sizes in bytes, with medium in the second place. An empty current means
// the savings are taken from the size at the entry's own level.
Entry estimated(std::int64_t size, Levels levels, SavingsLevel level, std::optional<std::int64_t> current = {},
                bool measured = false) {
    return Entry{size, true, levels, current, measured, level};
}
} // namespace

TEST(SavingsScale, EntriesAddUpAsFarAsTheirEstimatesGo) {
    SavingsScale scale;
    scale.include(unestimated(500, false), +1);
    EXPECT_EQ(scale.itemCount, 1);
    EXPECT_EQ(scale.totalBytes, 500);
    EXPECT_EQ(scale.candidateCount, 0);

    scale.include(unestimated(300, true), +1);
    EXPECT_EQ(scale.candidateCount, 1);
    EXPECT_EQ(scale.estimatedCount, 0);

    // A level whose output is larger than the original saves nothing.
    scale.include(estimated(100, {40, 70, 120}, SavingsLevel::medium, {}, true), +1);
    // 100 less 40, 70 and 120 gives 60, 30 and -20, and the last is held at 0.
    EXPECT_EQ(scale.saved, (Levels{60, 30, 0}));
    EXPECT_EQ(scale.currentSaved, 30) << "without current bytes, the bytes at its own level";
    EXPECT_EQ(scale.chosen, (Levels{0, 1, 0}));
    EXPECT_EQ(scale.measuredCount, 1);

    scale.include(estimated(100, {40, 70, 120}, SavingsLevel::high, 90), +1);
    EXPECT_EQ(scale.currentSaved, 40) << "current bytes 90 of 100 save 10 whatever the level";
    EXPECT_EQ(scale.itemCount, 4);
    // 500 + 300 + 100 + 100: entries that cannot be compressed or have no estimate still count
    // here.
    EXPECT_EQ(scale.totalBytes, 1000);
    EXPECT_EQ(scale.estimatedCount, 2);
    EXPECT_EQ(scale.measuredCount, 1);
}

TEST(SavingsScale, TakingAnEntryOutRestoresTheScaleExactly) {
    const Entry entries[] = {unestimated(500, false), unestimated(300, true),
                             estimated(100, {40, 70, 120}, SavingsLevel::medium, {}, true),
                             estimated(1000, {10, 20, 2000}, SavingsLevel::low, 5000)};
    SavingsScale scale;
    // Starting from a scale that already holds an entry shows that removal returns to the earlier
    // totals and not merely to zero. The sign has to be applied after a negative saving is held at
    // 0; otherwise sizes 100 and 120 would add 20 on the way out.
    scale.include(estimated(7, {1, 2, 3}, SavingsLevel::high), +1);
    const SavingsScale before = scale;
    for (const Entry& e : entries) {
        scale.include(e, +1);
        EXPECT_NE(scale, before);
        scale.include(e, -1);
        EXPECT_EQ(scale, before);
    }
}

TEST(SavingsScale, CurrentLevelRangeAndSavings) {
    SavingsScale empty;
    EXPECT_FALSE(empty.hasSavings());
    EXPECT_EQ(empty.range(), (SavingsScale::Range{0, 0}));
    EXPECT_FALSE(empty.currentLevel());

    SavingsScale scale;
    for (int i = 0; i < 3; ++i) scale.include(estimated(100, {40, 70, 120}, SavingsLevel::medium), +1);
    scale.include(unestimated(300, true), +1); // not estimated: takes no part in the level
    EXPECT_EQ(scale.currentLevel(), SavingsLevel::medium);
    EXPECT_TRUE(scale.hasSavings());
    // Three entries saving 60, 30 and 0 add up to 180, 90 and 0, and the range spans the smallest
    // and largest of these sums.
    EXPECT_EQ(scale.range(), (SavingsScale::Range{0, 180}));

    // One estimated entry at another level is enough to leave the scale without a common level.
    scale.include(estimated(100, {40, 70, 120}, SavingsLevel::high), +1);
    EXPECT_FALSE(scale.currentLevel());
}

TEST(ScaleLabelPlacement, LabelsKeepTheirGapInsideTheSpan) {
    struct Case {
        std::vector<double> centers, widths;
        double span, gap;
        std::vector<double> expected;
    } cases[] = {
        {{}, {}, 200, 10, {}},
        {{100}, {20}, 200, 10, {90}},
        {{50, 52}, {20, 20}, 200, 10, {40, 70}},
        {{190, 195}, {20, 20}, 200, 10, {150, 180}},
        {{-30, NAN, 40}, {20, 20, 20}, 200, 10, {30, 0, 60}}, // not a number: at 0, first
        {{150, 50}, {20, 20}, 200, 10, {140, 40}},     // answers in input order
        {{10, 20, 30}, {30, 30, 30}, 80, 10, {0, 40, 80}}, // cannot fit: packed from 0, past the span
        {{100, 100}, {20, 30}, 60, 10, {0, 30}},          // span equal to the room needed: packed too
        {{100, 100}, {20, 30}, 200, 10, {90, 120}},       // equal centres keep input order
    };
    for (const auto& c : cases) {
        // Each label wants its left edge at centre minus half its width. Centres 50 and 52 with
        // width 20 want 40 and 42, and the second moves to 40 + 20 + 10 = 70. Near the end the
        // push goes the other way: 190 and 195 in a span of 200 give 180 for the last label and
        // 150 for the one before.
        auto left = ScaleLabelPlacement::resolve(c.centers, c.widths, c.span, c.gap);
        ASSERT_EQ(left.size(), c.expected.size());
        for (std::size_t i = 0; i < left.size(); ++i)
            EXPECT_DOUBLE_EQ(left[i], c.expected[i]) << "case with span " << c.span << ", label " << i;
    }
}

TEST(StatusLabelKind, EncodingComparesItsFraction) {
    EXPECT_EQ(StatusLabelKind::encoding(0.5), StatusLabelKind::encoding(0.5));
    EXPECT_NE(StatusLabelKind::encoding(0.5), StatusLabelKind::encoding(0.25));
    EXPECT_NE(StatusLabelKind::encoding(0.5), StatusLabelKind::queued());
    // The fraction takes part in equality just for encoding, so a leftover value must not make two
    // queued labels differ.
    StatusLabelKind queued = StatusLabelKind::queued();
    queued.fraction = 0.7; // meaningless outside encoding
    EXPECT_EQ(queued, StatusLabelKind::queued());
}
