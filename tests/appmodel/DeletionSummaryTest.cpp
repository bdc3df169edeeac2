#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

#include "model/media/Format.h"

namespace shrinkwell {
namespace {

using test::QueueingModel;

// A finished job whose checked copy is in the library; `adjust` spoils it where a case needs.
std::string finishedJob(QueueingModel& h, const MediaItem& item, const std::function<void(EncodeJob&)>& adjust = {}) {
    auto job = EncodeJob::create(item.source, item.snapshot(), h.settings.encodingProfile(), h.model->enqueuer().jobOptions(),
                                 item.kind, IgnoreJournal::no);
    job.run.status = JobStatus::completed;
    job.result.importedAssetIdentifier = item.source.value + "-copy";
    job.result.importVerified = true;
    if (adjust) adjust(job);
    EXPECT_EQ(h.model->queue().enqueue({job}), 1);
    return job.id;
}

MediaItem livePhoto(const std::string& id, std::int64_t bytes) {
    auto photo = test::jpegPhoto(id, bytes);
    MediaItem item(photo);
    item.kind = MediaKind::livePhoto;
    return item;
}

class DeletionSummaries : public ::testing::Test {
protected:
    void SetUp() override { Format::setNumberLocale(std::locale::classic()); }
    void TearDown() override { Format::setNumberLocale(std::nullopt); }
    QueueingModel h;
};

TEST_F(DeletionSummaries, OriginalsCountOnlyTheJobsTheMoveWouldTake) {
    const auto video = test::photosVideo("video");   // 200 MB
    const auto photo = MediaItem(test::jpegPhoto("photo", 4'000'000));
    const auto live = livePhoto("live", 6'000'000);
    const std::set<std::string> ids{
        finishedJob(h, video), finishedJob(h, photo), finishedJob(h, live),
        finishedJob(h, test::photosVideo("unverified"), [](EncodeJob& job) { job.result.importVerified = false; }),
        finishedJob(h, test::photosVideo("gone"), [](EncodeJob& job) { job.result.originalDeletedAt = Clock::now(); }),
        finishedJob(h, test::localVideo("/videos/file.mov")),
    };
    finishedJob(h, test::photosVideo("not-asked"));

    const auto summary = h.model->originalsDeletion().summary(ids);
    EXPECT_EQ(summary, (DeletionSummary{DeletionSummary::Kind::originals, 2, 1, 210'000'000}));
    EXPECT_EQ(summary.title(), "Move 3 Originals to Recently Deleted?");
    EXPECT_EQ(summary.message(),
              "The originals of 2 photos and 1 video (210 MB) go to Recently Deleted in the library. Their checked "
              "copies stay in the library. Recently Deleted keeps items for 30 days, and their space is freed only "
              "when they leave it.");
    EXPECT_EQ(summary.confirmTitle(), "Move to Recently Deleted");
    EXPECT_EQ(summary.movedText(), "Moved 3 originals \u00b7 210 MB");
    EXPECT_EQ((DeletionSummary{DeletionSummary::Kind::originals, 0, 1, 0}).movedText(), "Moved 1 original");
}

TEST_F(DeletionSummaries, LibraryItemsLeaveOutFilesAndTheItemBeingEncoded) {
    const auto running = test::photosVideo("running");
    auto job = EncodeJob::create(running.source, running.snapshot(), h.settings.encodingProfile(), h.model->enqueuer().jobOptions(),
                                 running.kind, IgnoreJournal::no);
    job.run.status = JobStatus::running;
    ASSERT_EQ(h.model->queue().enqueue({job}), 1);

    const auto summary = h.model->libraryDeletion().summary(
        {test::photosVideo("video"), running, test::localVideo("/videos/file.mov"), test::photosVideo("other")});
    EXPECT_EQ(summary, (DeletionSummary{DeletionSummary::Kind::libraryItems, 0, 2, 400'000'000}));
    EXPECT_EQ(summary.title(), "Delete 2 Videos from the Library?");
    EXPECT_EQ(summary.message(), "2 videos (400 MB) go to Recently Deleted in the library. Recently Deleted keeps "
                                 "items for 30 days, and their space is freed only when they leave it.");
}

// The words for one item and for mixed selections; a size nobody read yet is left out; files that go
// for good are named, a long list cut short.
TEST_F(DeletionSummaries, TitlesAndMessagesFollowTheNumberAndKindOfItems) {
    using Kind = DeletionSummary::Kind;
    struct Case {
        DeletionSummary summary;
        std::string title;
        std::string message;
    };
    const std::string tail = " Recently Deleted keeps items for 30 days, and their space is freed only when they leave it.";
    for (const auto& c : {
             Case{{Kind::originals, 1, 0, 4'000'000}, "Move the Original to Recently Deleted?",
                  "The original of 1 photo (4 MB) goes to Recently Deleted in the library. Its checked copy stays in "
                  "the library." + tail},
             Case{{Kind::originals, 2, 0, 9'000'000, {"A.DNG", "B.DNG"}}, "Move 2 Originals to Recently Deleted?",
                  "The originals of 2 photos (9 MB) go to Recently Deleted in the library. Their checked copies stay in "
                  "the library. No copy carries A.DNG and B.DNG, and Originals does not keep them: they are gone for "
                  "good once they leave Recently Deleted." + tail},
             Case{{Kind::originals, 6, 0, 0, {"1.DNG", "2.DNG", "3.DNG", "4.DNG", "5.DNG", "6.DNG"}},
                  "Move 6 Originals to Recently Deleted?",
                  "The originals of 6 photos go to Recently Deleted in the library. Their checked copies stay in the "
                  "library. No copy carries 1.DNG, 2.DNG, 3.DNG, 4.DNG, 5.DNG and 1 more file, and Originals does not "
                  "keep them: they are gone for good once they leave Recently Deleted." + tail},
             Case{{Kind::libraryItems, 1, 0, 0}, "Delete This Photo from the Library?",
                  "1 photo goes to Recently Deleted in the library." + tail},
             Case{{Kind::libraryItems, 0, 1, 1'500'000'000}, "Delete This Video from the Library?",
                  "1 video (1.5 GB) goes to Recently Deleted in the library." + tail},
             Case{{Kind::libraryItems, 2, 1, 9'000'000}, "Delete 3 Items from the Library?",
                  "2 photos and 1 video (9 MB) go to Recently Deleted in the library." + tail},
         }) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.summary.title(), c.title);
        EXPECT_EQ(c.summary.message(), c.message);
    }
}

} // namespace
} // namespace shrinkwell
