/*
 * Checks what a list row adds to the savings totals: its size, its possible sizes at three quality
 * levels and the size under the present choice. The tests prepare a MediaRowContext, build a row
 * from it and pass that row to a SavingsEstimator made from the same context. The resulting
 * entries go into a SavingsScale, while photo rows are also summed in a PhotoEstimator::Summary.
 * Both totals take a row with +1 and give it up with -1, so they can follow a changing list
 * without being counted anew.
 */
#include "ListTestSupport.h"

#include "lists/SavingsEstimator.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Measured estimates at all three levels for a video item.
void measureAllLevels(MediaRowContext& context, const MediaItem& item, std::int64_t high, std::int64_t medium,
                      std::int64_t low) {
    // The standard level goes under the context's own profile key, because the default profile
    // stands for that level. High and low get the keys of profiles derived from it.
    auto put = [&](QualityLevel level, std::int64_t bytes) {
        auto key = level == QualityLevel::standard ? context.profileKey
                                                          : context.profile.withVideoQuality(level).estimateKey();
        context.estimates[item.estimateIdentity() + "#" + key] = measuredEstimate(item.sizeBytes, bytes);
    };
    put(QualityLevel::high, high);
    put(QualityLevel::standard, medium);
    put(QualityLevel::low, low);
}

} // namespace

TEST(SavingsEstimator, EntriesOfRows) {
    auto context = plainContext();
    auto measured = videoItem("measured.mov", 1000);
    // The low figure of 2000 exceeds the file's 1000 bytes and is cut to 1000 in the expected
    // entry, so a level cannot count as a negative saving.
    measureAllLevels(context, measured, 800, 600, 2000); // a level above the size counts as the size
    auto done = videoItem("done.mov", 1000);
    context.jobs.insert_or_assign(done.id(), jobFor(done, JobStatus::completed));
    // Kept as is by its last job: Add to Queue would not take it again, so it promises nothing.
    auto keptVideo = videoItem("kept.mov", 1000);
    context.jobs.insert_or_assign(keptVideo.id(), jobFor(keptVideo, JobStatus::skipped));
    auto keptPhoto = photoItem("K", 3'000'000);
    context.jobs.insert_or_assign(keptPhoto.id(), jobFor(keptPhoto, JobStatus::skipped));
    auto copy = videoItem("a__Pressbloom.mov", 1000);
    auto empty = videoItem("empty.mov", 0);
    auto photo = photoItem("P", 3'000'000);
    // Of the 2,000,000 bytes the video makes up 1,000,000. At the high level that part scales by
    // 0.675, giving 1,000,000 + 675,000 = 1,675,000.
    auto live = photoItem("L", 2'000'000, 1'000'000);
    auto pending = photoItem("Q", 3'000'000);
    pending.photo->isPending = true;

    // A copy, so emptying its rough figures leaves context as it was. It is taken before the next
    // estimate is added, which is why the estimates are assigned again below.
    MediaRowContext noRough = context;
    noRough.roughBytes.reset();
    auto lowMissing = videoItem("lowless.mov", 1000);
    // Only the standard level is measured, and noRough has no rough figure to fill in high and
    // low. The expected entry then has neither levels nor a present size: the single 600 is not
    // used alone.
    context.estimates[lowMissing.estimateIdentity() + "#" + context.profileKey] = measuredEstimate(1000, 600);
    noRough.estimates = context.estimates;

    using Levels = SavingsScale::Levels;
    struct Case {
        const char* name;
        // Held by reference, so a context changed while the table is being built is seen in its
        // final state when the loop below runs.
        const MediaRowContext& context;
        MediaItem item;
        SavingsScale::Entry entry;
    } cases[] = {
        {"measured video", context, measured, {1000, true, Levels{800, 600, 1000}, 600, true, SavingsLevel::medium}},
        {"finished", context, done, {1000, false, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        {"video kept as is", context, keptVideo, {1000, false, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        {"photo kept as is", context, keptPhoto, {3'000'000, false, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        {"compressed copy", context, copy, {1000, false, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        {"empty video", context, empty, {0, true, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        // Rough guesses of half the size at every level; the row's own estimate is the present choice.
        {"rough video", context, videoItem("rough.mov", 1000),
         {1000, true, Levels{500, 500, 500}, 500, false, SavingsLevel::medium}},
        {"video missing an estimate at a level", noRough, lowMissing,
         {1000, true, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
        // The row's own choice (automatic) has no estimate; the three levels have theirs.
        {"video with levels but no row estimate", noRough, [&] {
             // This runs while the table is being built and adds the choice and three estimates to
             // noRough. The item is returned from here so that the case uses the same source and
             // identity the entries were stored under.
             auto item = videoItem("levels-only.mov", 1000);
             noRough.videoQualities[item.source] = QualityLevel::automatic;
             for (auto [level, bytes] : {std::pair{QualityLevel::high, 900}, {QualityLevel::standard, 600},
                                         {QualityLevel::low, 300}})
                 noRough.estimates[item.estimateIdentity() + "#" + noRough.profile.withVideoQuality(level).estimateKey()] =
                     measuredEstimate(1000, bytes);
             return item;
         }(),
         {1000, true, Levels{900, 600, 300}, std::nullopt, false, SavingsLevel::medium}},
        // Default JPEG-medium ratios at high, balanced, smaller: 0.675, 0.5, 0.375.
        {"photo", context, photo,
         {3'000'000, true, Levels{2'025'000, 1'500'000, 1'125'000}, 1'500'000, false, SavingsLevel::medium}},
        // The still's million stays at every level; only the video part scales (Live ratio 0.5).
        {"Live Photo", context, live,
         {2'000'000, true, Levels{1'675'000, 1'500'000, 1'375'000}, 1'500'000, false, SavingsLevel::medium}},
        {"pending photo", context, pending, {3'000'000, true, std::nullopt, std::nullopt, false, SavingsLevel::medium}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row and the estimator read the same context, so the levels and the row's own
        // estimate describe one state.
        EXPECT_EQ(SavingsEstimator(c.context).entry(*c.context.row(c.item)), c.entry);
    }
}

TEST(SavingsEstimator, TheLevelFollowsTheChoiceOrThePhotoQuality) {
    auto context = plainContext();
    auto item = videoItem("clip.mov", 1000);
    context.videoQualities[item.source] = QualityLevel::low;
    // The level comes from the per-item choice alone; no measured estimate for low is stored here.
    EXPECT_EQ(SavingsEstimator(context).entry(*context.row(item)).level, SavingsLevel::low);
    context.photoQuality = PhotoQuality::smaller;
    auto photo = photoItem("P", 3'000'000);
    auto entry = SavingsEstimator(context).entry(*context.row(photo));
    // Photos have no choice of their own here: the context's quality sets the level, and smaller
    // maps to low. The present size follows with 3,000,000 * 0.375 = 1,125,000.
    EXPECT_EQ(entry.level, SavingsLevel::low);
    EXPECT_EQ(entry.currentBytes, 1'125'000);
}

TEST(SavingsEstimator, MeansComeFromTheContextOrTheSamples) {
    auto context = plainContext();
    context.photoRatios[PhotoEstimateGroup::jpegMedium] = *PhotoEstimator::ratio({0.4, 0.4, 0.4});
    context.photoRatios[PhotoEstimateGroup::png] = *PhotoEstimator::ratio({0.2, 0.2}); // too few samples
    // Samples saving under 5 percent count as 1.
    context.photoRatiosByQuality[PhotoQuality::high][PhotoEstimateGroup::jpegMedium] =
        *PhotoEstimator::ratio({0.97, 0.5, 0.5, 0.97});
    // This ready mean of 0.25 competes with three samples of 0.3 for the same quality and group,
    // and the ready mean has to win.
    context.photoMeans[PhotoQuality::smaller][PhotoEstimateGroup::jpegMedium] = 0.25;
    context.photoRatiosByQuality[PhotoQuality::smaller][PhotoEstimateGroup::jpegMedium] =
        *PhotoEstimator::ratio({0.3, 0.3, 0.3});
    SavingsEstimator estimator(context);
    // The samples in photoRatios carry no quality of their own and appear under balanced here.
    EXPECT_DOUBLE_EQ(estimator.means().at(PhotoQuality::balanced).at(PhotoEstimateGroup::jpegMedium), 0.4);
    // Two samples give no mean, while three are enough, so the group is absent from the map
    // instead of holding 0.2.
    EXPECT_FALSE(estimator.means().at(PhotoQuality::balanced).count(PhotoEstimateGroup::png));
    // The two samples of 0.97 save only 3 percent and count as 1: (1 + 0.5 + 0.5 + 1) / 4 = 0.75.
    // Averaged as they stand they would give 0.735.
    EXPECT_DOUBLE_EQ(estimator.means().at(PhotoQuality::high).at(PhotoEstimateGroup::jpegMedium), 0.75);
    EXPECT_DOUBLE_EQ(estimator.means().at(PhotoQuality::smaller).at(PhotoEstimateGroup::jpegMedium), 0.25);
}

TEST(SavingsEstimator, PhotoSummaryTakesRowsThatPromiseASaving) {
    auto context = plainContext();
    auto photo = photoItem("P", 3'000'000);
    auto noSaving = photoItem("N", 3'000'000);
    context.photoExact[MediaRowContext::photoExactKey(noSaving, PhotoQuality::balanced, context.photoResolution)] =
        measuredEstimate(3'000'000, 3'000'000);
    auto measured = photoItem("M", 3'000'000);
    context.photoExact[MediaRowContext::photoExactKey(measured, PhotoQuality::balanced, context.photoResolution)] =
        measuredEstimate(3'000'000, 2'900'000); // its high bound lies above the size
    auto done = photoItem("D", 3'000'000);
    // The bare identifier marks the photo as processed earlier, so its row must stay out of the
    // summary.
    context.processed.insert("D");

    PhotoEstimator::Summary summary;
    for (const auto& item : {photo, noSaving, measured, done, videoItem("v.mov", 1000)})
        SavingsEstimator::include(summary, *context.row(item), +1);
    // Only photo and measured count: 1,500,000 + 2,900,000 = 4,400,000. The rough photo adds
    // 1,500,000 to both bounds, while the measured one adds 2,610,000 to the low bound and its
    // full 3,000,000 to the high one, cut at the size. The photo without a saving, the finished
    // one and the video add nothing.
    PhotoEstimator::Summary expected{2, 6'000'000, 4'400'000, 1'500'000 + 2'610'000, 1'500'000 + 3'000'000, 1};
    EXPECT_EQ(summary, expected);

    // Removing and adding the same row changes nothing, in the summary and in the scale.
    auto row = context.row(measured);
    SavingsEstimator estimator(context);
    SavingsScale scale;
    scale.include(estimator.entry(*context.row(photo)), +1);
    auto before = scale;
    auto summaryBefore = summary;
    SavingsEstimator::include(summary, *row, -1);
    // The scale has not been given this row yet, so the removal comes before any addition. The
    // totals come back to the earlier state only if both calls apply the same amounts with
    // opposite signs.
    scale.include(estimator.entry(*row), -1);
    SavingsEstimator::include(summary, *row, +1);
    scale.include(estimator.entry(*row), +1);
    EXPECT_EQ(summary, summaryBefore);
    EXPECT_EQ(scale, before);
}
