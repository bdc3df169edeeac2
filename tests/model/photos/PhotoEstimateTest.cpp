/*
 * Checks how compressed sizes are predicted. A photo is put in a group by format and size, samples
 * of earlier results become a ratio with a low and a high bound, and a summary adds up the photos
 * using measured ratios where there are enough samples and base ratios elsewhere. A separate fit
 * keeps the mean ratios in order across the quality levels. The functions work on the values
 * passed in, so the tests need no setup and no particular order.
 */
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoEstimateGroup.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;
using namespace shrinkwell::PhotoEstimator;

TEST(PhotoEstimateGroup, FormatAndSizeGiveTheGroup) {
    using G = PhotoEstimateGroup;
    // For JPEG both ends of the medium group are inclusive, 2,000,000 to 6,000,000 bytes. Size
    // makes no difference shown here for other formats, and GIF and unknown formats have no group
    // and so no estimate.
    struct Case {
        PhotoFormat format;
        std::int64_t size;
        std::optional<G> group;
    } cases[] = {
        {PhotoFormat::jpeg, 1'999'999, G::jpegSmall},  {PhotoFormat::jpeg, 2'000'000, G::jpegMedium},
        {PhotoFormat::jpeg, 6'000'000, G::jpegMedium}, {PhotoFormat::jpeg, 6'000'001, G::jpegLarge},
        {PhotoFormat::png, 1, G::png},                 {PhotoFormat::heic, 1, G::heic},
        {PhotoFormat::tiff, 1, G::tiff},               {PhotoFormat::raw, 1, G::raw},
        {PhotoFormat::gif, 1, std::nullopt},           {PhotoFormat::other, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(photoEstimateGroupOf(c.format, c.size), c.group) << rawValue(c.format) << " " << c.size;
}

TEST(PhotoEstimateGroup, CandidateGroupPutsLivePhotosTogetherAndFallsBackToTheFileName) {
    // The Live subtype is looked at before the format, so this HEIC does not land in the HEIC
    // group.
    PhotoCandidate live;
    live.uniformTypeIdentifier = "public.heic";
    live.mediaSubtypes = PhotoSubtype::live;
    EXPECT_EQ(photoEstimateGroupOf(live), PhotoEstimateGroup::livePhoto);

    PhotoCandidate named;
    // An unknown type identifier is not the end of it: the extension in the file name still gives
    // the format.
    named.uniformTypeIdentifier = "com.example.unknown";
    named.filename = "IMG_1.heic";
    EXPECT_EQ(photoEstimateGroupOf(named), PhotoEstimateGroup::heic);
}

TEST(PhotoEstimateGroup, DefaultRatiosFollowTheQualityAndNeverDropBelowTheFloor) {
    EXPECT_DOUBLE_EQ(defaultRatio(PhotoEstimateGroup::jpegSmall, PhotoQuality::high), 0.74);
    EXPECT_DOUBLE_EQ(defaultRatio(PhotoEstimateGroup::heic, PhotoQuality::balanced), 0.79);
    EXPECT_DOUBLE_EQ(defaultRatio(PhotoEstimateGroup::jpegLarge, PhotoQuality::smaller), 0.3125);
    EXPECT_DOUBLE_EQ(defaultRatio(PhotoEstimateGroup::raw, PhotoQuality::smaller), 0.05);
}

TEST(PhotoEstimator, RatioKeepsUsableSamplesAndBoundsBySpreadAndRange) {
    // The bounds are the mean less and plus the standard deviation, held within the smallest and
    // largest sample. Here the mean is 0.6 and the deviation 0.1, giving 0.5 and 0.7.
    auto two = ratio({0.5, 0.7});
    ASSERT_TRUE(two);
    EXPECT_DOUBLE_EQ(two->mean, 0.6);
    EXPECT_DOUBLE_EQ(two->low, 0.5);
    EXPECT_DOUBLE_EQ(two->high, 0.7);

    // Zero and negative samples are dropped before anything is computed, leaving one sample with
    // no spread, so both bounds equal it.
    auto one = ratio({0.5, 0.0, -1.0});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->samples, std::vector<double>{0.5});
    EXPECT_EQ(one->low, 0.5);
    EXPECT_EQ(one->high, 0.5);

    // With no usable sample there is no ratio at all, so a caller has to check before using the
    // result.
    EXPECT_FALSE(ratio({0.0, -1.0, std::nan(""), INFINITY}));
    EXPECT_FALSE(ratio({}));
}

TEST(PhotoEstimator, EffectiveRatioCountsSavingsBelowFivePercentAsNone) {
    // A ratio of 0.96 saves only 4 % and counts as 1.0, meaning no saving. At 0.95 the saving is
    // exactly 5 % and the sample stays.
    GroupRatio r = *ratio({0.96, 0.95});
    EXPECT_EQ(r.effective().samples, (std::vector<double>{1.0, 0.95}));
}

TEST(PhotoEstimator, SummaryUsesMeasuredRatiosOnlyFromThreeSamples) {
    std::map<PhotoEstimateGroup, GroupRatio> ratios;
    ratios[PhotoEstimateGroup::png] = *ratio({0.2, 0.2}); // two samples: the base ratio 0.3 applies
    ratios[PhotoEstimateGroup::jpegSmall] = *ratio({0.7, 0.8, 0.9});

    // Each entry is a group, a size in bytes and a fraction that scales the ratio. Only the JPEG
    // counts as measured.
    Summary s = summary({{PhotoEstimateGroup::png, 1000, 1}, {PhotoEstimateGroup::jpegSmall, 1000, 0.25}}, ratios);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.sourceBytes, 2000);
    EXPECT_EQ(s.measuredCount, 1);
    // 300 from the base ratio; 0.25 x mean 0.8 of 1000 = 200, low and high around the spread.
    EXPECT_EQ(s.estimatedBytes, 300 + 200);
    // The deviation divides by the number of samples, not by one less. It is about 0.0816, so the
    // JPEG adds 180 bytes to the low total and 220 to the high one. The PNG adds 300 to both,
    // because a base ratio has no spread.
    const double sd = std::sqrt(0.02 / 3);
    EXPECT_EQ(s.lowBytes, 300 + std::llround(0.25 * (0.8 - sd) * 1000));
    EXPECT_EQ(s.highBytes, 300 + std::llround(0.25 * (0.8 + sd) * 1000));

    EXPECT_EQ(summary({}, ratios), Summary{});
}

TEST(PhotoEstimator, SummaryClampsTheShareOfEachPhoto) {
    // A fraction times ratio above 1 counts as 1; a negative or NaN fraction counts as 0.
    Summary s = summary({{PhotoEstimateGroup::heic, 1001, 2.0},
                         {PhotoEstimateGroup::heic, 1000, -1.0},
                         {PhotoEstimateGroup::heic, 1000, std::nan("")}},
                        {});
    EXPECT_EQ(s.estimatedBytes, 1001);
    EXPECT_EQ(s.lowBytes, 1001);
    // Halves round away from zero: 0.3 x 5 = 1.5 -> 2.
    EXPECT_EQ(summary({{PhotoEstimateGroup::png, 5, 1}}, {}).estimatedBytes, 2);
}

TEST(PhotoEstimator, GroupRatioJsonRoundTripsAndNeedsAllFourKeys) {
    // Missing statistics are not worked out again from the samples; a record lacking one of them
    // is refused.
    GroupRatio r = *ratio({0.5, 0.7});
    Json j = r;
    EXPECT_EQ(dumpJson(j), R"({"samples":[0.5,0.7],"mean":0.6,"low":0.5,"high":0.7})");
    EXPECT_EQ(j.get<GroupRatio>(), r);
    for (const char* key : {"samples", "mean", "low", "high"}) {
        // Copied from the full record each time, so exactly one key is missing per round.
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<GroupRatio>(), JsonFormatError) << key;
    }
    Json wrong = j;
    wrong["samples"] = Json::array({"0.5"});
    EXPECT_THROW(wrong.get<GroupRatio>(), JsonFormatError);
}

TEST(PhotoEstimator, SummaryShrinksOnlyTheVideoOfALivePhoto) {
    // A Live Photo of 6,000,000 bytes whose still is 3,500,000: the ratio (measured on videos)
    // applies to the 2,500,000 bytes of video; the still stays as it is.
    std::map<PhotoEstimateGroup, GroupRatio> ratios;
    // Three equal samples are just enough to be used and have no spread, so the low, estimated and
    // high totals agree: 3,500,000 kept plus 0.4 of 2,500,000 makes 4,500,000.
    ratios[PhotoEstimateGroup::livePhoto] = *ratio({0.4, 0.4, 0.4});
    Summary measured = summary({{PhotoEstimateGroup::livePhoto, 6'000'000, 1, 3'500'000}}, ratios);
    EXPECT_EQ(measured, (Summary{1, 6'000'000, 4'500'000, 4'500'000, 4'500'000, 1}));
    Summary guessed = summary({{PhotoEstimateGroup::livePhoto, 6'000'000, 1, 3'500'000}}, {});
    EXPECT_EQ(guessed.estimatedBytes, 3'500'000 + 1'250'000); // base ratio 0.5
    // Kept bytes outside 0...size are held to it.
    EXPECT_EQ(summary({{PhotoEstimateGroup::livePhoto, 1000, 1, 5000}}, {}).estimatedBytes, 1000);
    // Held to 0, so all 1,000 bytes count as video and the base ratio halves them. In the case
    // above, the kept bytes are held to 1,000 and nothing is left to shrink.
    EXPECT_EQ(summary({{PhotoEstimateGroup::livePhoto, 1000, 1, -5}}, {}).estimatedBytes, 500);
}

TEST(PhotoEstimator, NonIncreasingPoolsNeighboursOutOfOrder) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> in, out;
    };
    // A value larger than the one before it is averaged with it, and the merged block is compared
    // again with its neighbours. For 0.4, 0.5, 0.6 the first two become 0.45, then the block takes
    // in 0.6 and all three become 0.5. Blocks are weighted by how many values they hold; averaging
    // 0.45 and 0.6 directly would give 0.525. Equal neighbours stay as they are.
    for (const Case& c : std::vector<Case>{{{0.5, 0.6, 0.4}, {0.55, 0.55, 0.4}},
                                           {{0.6, 0.5}, {0.6, 0.5}},
                                           {{0.5, 0.5}, {0.5, 0.5}},
                                           {{0.4, 0.5, 0.6}, {0.5, 0.5, 0.5}},
                                           {{0.7, 0.3, 0.5}, {0.7, 0.4, 0.4}},
                                           {{}, {}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        auto fitted = nonIncreasing(c.in);
        ASSERT_EQ(fitted.size(), c.out.size());
        for (std::size_t i = 0; i < fitted.size(); ++i) EXPECT_NEAR(fitted[i], c.out[i], 1e-12);
    }
    // NaN stays in its place and is not averaged into its neighbour, which would otherwise become
    // NaN too.
    auto withNaN = nonIncreasing({nan, 0.5});
    EXPECT_TRUE(std::isnan(withNaN[0]));
    EXPECT_EQ(withNaN[1], 0.5);
}

TEST(PhotoEstimator, OrderedMeansFitOnlyQualitiesWithEnoughSamples) {
    using G = PhotoEstimateGroup;
    std::map<PhotoQuality, std::map<G, GroupRatio>> ratios;
    // The order runs from high through balanced to smaller, and a lower quality should not have a
    // larger mean. HEIC breaks this with 0.5 and then 0.6, so both become 0.55.
    ratios[PhotoQuality::high][G::heic] = *ratio({0.5, 0.5, 0.5});
    ratios[PhotoQuality::balanced][G::heic] = *ratio({0.6, 0.6, 0.6}); // larger than high: pooled
    ratios[PhotoQuality::balanced][G::png] = *ratio({0.2, 0.3, 0.4});  // only balanced measured
    ratios[PhotoQuality::smaller][G::png] = *ratio({0.1, 0.1});        // two samples take no part
    // Samples that save under 5% count as 1.0 before the fit.
    ratios[PhotoQuality::smaller][G::raw] = *ratio({0.97, 0.4, 0.4});

    auto means = orderedMeans(ratios);
    // There is an entry for each quality even when nothing was measured. Groups without enough
    // samples are left out of it rather than stored as zero.
    ASSERT_EQ(means.size(), 3u);
    EXPECT_NEAR(means[PhotoQuality::high][G::heic], 0.55, 1e-12);
    EXPECT_NEAR(means[PhotoQuality::balanced][G::heic], 0.55, 1e-12);
    EXPECT_NEAR(means[PhotoQuality::balanced][G::png], 0.3, 1e-12);
    EXPECT_FALSE(means[PhotoQuality::smaller].count(G::png));
    // The 0.97 counts as 1.0, so the mean is (1.0 + 0.4 + 0.4) / 3 = 0.6 instead of 0.59.
    EXPECT_NEAR(means[PhotoQuality::smaller][G::raw], 0.6, 1e-12);
    EXPECT_FALSE(means[PhotoQuality::high].count(G::png));
    EXPECT_EQ(orderedMeans({}).size(), 3u);
}
