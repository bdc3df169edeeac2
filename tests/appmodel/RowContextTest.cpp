#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::QueueingModel;

// The lists set a new context only when it differs, so two reads with nothing changed must be equal.
TEST(RowContext, TwoReadsWithNothingChangedAreEqualAndAChangeShows) {
    QueueingModel h;
    h.main.pump();
    EXPECT_EQ(h.model->rowContext(), h.model->rowContext());

    const auto video = test::photosVideo("video-1");
    h.model->enqueuer().selectVideoQuality(QualityLevel::low, {video});
    h.settings.setPhotoQuality(PhotoQuality::smaller);
    const auto context = h.model->rowContext();
    EXPECT_EQ(context.videoQualities.at(video.source), QualityLevel::low);
    EXPECT_EQ(context.photoQuality, PhotoQuality::smaller);
    EXPECT_EQ(context.photoRatiosByQuality.size(), 3u) << "checks at another quality find its ratios";
}

TEST(RowContext, RowsShowWhatTheJournalAndTheQueueSay) {
    QueueingModel h;
    h.journal(Journal::validated, "done");
    h.readJournal("done");
    h.model->enqueuer().enqueue({test::photosVideo("waiting")});
    const auto context = h.model->rowContext();
    EXPECT_EQ(context.row(test::photosVideo("done"))->status, StatusLabelKind::processedEarlier());
    EXPECT_EQ(context.row(test::photosVideo("waiting"))->status, StatusLabelKind::queued());
    EXPECT_EQ(context.row(test::photosVideo("other"))->status, StatusLabelKind::none());
}

} // namespace
} // namespace shrinkwell
