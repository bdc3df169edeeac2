/*
 * Checks how planned deletions are counted and worded: which jobs or library items a summary takes
 * in, their total size, and the titles and messages shown for them. Two tests put hand-finished or
 * hand-started jobs in the queue of a headless model, ask its deletion objects for a summary, and
 * compare that with one written out by hand. The wording test builds summaries directly, and the
 * last test passes a plain list of jobs to a static function, so neither depends on what the queue
 * holds. Nothing is encoded or deleted here.
 */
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
    // The result of a run is written by hand before the job is queued, so the queue receives it as
    // already completed.
    job.run.status = JobStatus::completed;
    job.result.importedAssetIdentifier = item.source.value + "-copy";
    job.result.importVerified = true;
    // Runs after the defaults are set and before the job is queued, so a case can overwrite any of
    // them. An empty function tests false and leaves the job as it is.
    if (adjust) adjust(job);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(h.model->queue().enqueue({job}), 1);
    return job.id;
}

MediaItem livePhoto(const std::string& id, std::int64_t bytes) {
    auto photo = test::jpegPhoto(id, bytes);
    MediaItem item(photo);
    // Only the item's kind is changed; the photo it was built from stays an ordinary JPEG photo.
    item.kind = MediaKind::livePhoto;
    return item;
}

class DeletionSummaries : public ::testing::Test {
protected:
    // The locale override is static, not part of the model. The classic locale pins the decimal
    // point that texts such as "1.5 GB" are compared with, and TearDown takes the override away so
    // that it does not reach later tests in the same process.
    void SetUp() override { Format::setNumberLocale(std::locale::classic()); }
    void TearDown() override { Format::setNumberLocale(std::nullopt); }
    QueueingModel h;
};

TEST_F(DeletionSummaries, OriginalsCountOnlyTheJobsTheMoveWouldTake) {
    const auto video = test::photosVideo("video");   // 200 MB
    const auto photo = MediaItem(test::jpegPhoto("photo", 4'000'000));
    const auto live = livePhoto("live", 6'000'000);
    // Six ids are asked for and three should count. The job with an unverified import, the one
    // whose original is already deleted and the one made from a local file drop out.
    const std::set<std::string> ids{
        finishedJob(h, video), finishedJob(h, photo), finishedJob(h, live),
        finishedJob(h, test::photosVideo("unverified"), [](EncodeJob& job) { job.result.importVerified = false; }),
        finishedJob(h, test::photosVideo("gone"), [](EncodeJob& job) { job.result.originalDeletedAt = Clock::now(); }),
        finishedJob(h, test::localVideo("/videos/file.mov")),
    };
    // As eligible as the first video, but its id is not in the set. If the summary went through
    // the whole queue, it would show 2 videos and 410 MB.
    finishedJob(h, test::photosVideo("not-asked"));

    const auto summary = h.model->originalsDeletion().summary(ids);
    // After the kind come photos, videos and bytes. The Live Photo counts as a photo, giving 2
    // photos and 1 video: 200 + 4 + 6 = 210 MB.
    EXPECT_EQ(summary, (DeletionSummary{DeletionSummary::Kind::originals, 2, 1, 210'000'000}));
    EXPECT_EQ(summary.title(), "Move 3 Originals to Recently Deleted?");
    EXPECT_EQ(summary.message(),
              "The originals of 2 photos and 1 video (210 MB) go to Recently Deleted in the library. Their checked "
              "copies stay in the library. Recently Deleted keeps items for 30 days, and their space is freed only "
              "when they leave it.");
    EXPECT_EQ(summary.confirmTitle(), "Move to Recently Deleted");
    EXPECT_EQ(summary.movedText(), "Moved 3 originals \u00b7 210 MB");
    // With zero bytes the separator and the size both go, and a single original takes the
    // singular.
    EXPECT_EQ((DeletionSummary{DeletionSummary::Kind::originals, 0, 1, 0}).movedText(), "Moved 1 original");
}

TEST_F(DeletionSummaries, LibraryItemsLeaveOutFilesAndTheItemBeingEncoded) {
    const auto running = test::photosVideo("running");
    auto job = EncodeJob::create(running.source, running.snapshot(), h.settings.encodingProfile(), h.model->enqueuer().jobOptions(),
                                 running.kind, IgnoreJournal::no);
    // Set by hand: the queue is never started, the job only has to look like one being encoded.
    job.run.status = JobStatus::running;
    ASSERT_EQ(h.model->queue().enqueue({job}), 1);

    // Neither "video" nor "other" has a job, so the count comes from the items passed in, not from
    // the queue. The running item and the local file drop out, leaving 2 × 200 MB.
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
    // Starts with a space because it is appended straight after the last sentence of each message.
    const std::string tail = " Recently Deleted keeps items for 30 days, and their space is freed only when they leave it.";
    // Each row fixes one choice of words. Zero bytes removes the bracketed size, two lost files
    // are joined by "and", and of six names five are written out and the last becomes "1 more
    // file".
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
        // Names the row in a failure, since all rows share the same two checks.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.summary.title(), c.title);
        EXPECT_EQ(c.summary.message(), c.message);
    }
    // The text after the move names the lost files too, but leaves out the sentence about 30 days.
    EXPECT_EQ((DeletionSummary{Kind::originals, 2, 0, 9'000'000, {"A.DNG", "B.DNG"}}).movedText(),
              "Moved 2 originals \u00b7 9 MB. No copy carries A.DNG and B.DNG, and Originals does not keep them: they "
              "are gone for good once they leave Recently Deleted.");
}

// Emptying Recently Deleted takes for good the files of its items that no copy carries and Originals
// does not keep: those of items whose every copy left them out, once each, in queue order.
TEST(DeletionSummaryLostFiles, OnlyItemsInRecentlyDeletedWhoseCopiesLeftAFileOut) {
    enum class Copy { none, made };
    enum class Originals { notKept, kept };
    const auto job = [](const std::string& id, Copy copy, Originals originals, bool rawPair = true) {
        EncodeJob job;
        job.source = MediaSource::photos(id);
        job.snapshot.filename = id + ".JPG";
        job.snapshot.hasRAWPair = rawPair;
        // Without a RAW pair the snapshot has neither the flag nor a second name, so there is no
        // file to report.
        if (rawPair) job.snapshot.alternateFilename = id + ".DNG";
        if (copy == Copy::made) job.result.importedAssetIdentifier = id + "-copy";
        if (originals == Originals::kept) {
            job.result.originalPath = "/Originals/" + id + ".JPG";
            // Both files of the pair are listed, so the DNG counts as kept and not just the JPG.
            job.result.originalPaths = std::vector<std::string>{*job.result.originalPath, "/Originals/" + id + ".DNG"};
        }
        return job;
    };
    auto old = job("old", Copy::made, Originals::notKept);
    // The RAW pair flag stays set, so a file is still lost but has no name; the result describes
    // it through the JPG's name instead.
    old.snapshot.alternateFilename.reset(); // queued before the name was kept
    const std::vector<EncodeJob> jobs{
        job("A", Copy::made, Originals::notKept),
        job("kept", Copy::made, Originals::kept),
        job("notDeleted", Copy::made, Originals::notKept),
        job("noCopy", Copy::none, Originals::notKept),
        job("again", Copy::made, Originals::notKept), job("again", Copy::made, Originals::kept),
        job("twice", Copy::made, Originals::notKept), job("twice", Copy::made, Originals::notKept),
        job("plain", Copy::made, Originals::notKept, false),
        old,
    };
    // "kept" and one of the two "again" jobs have the DNG in Originals, "noCopy" has no copy,
    // "plain" has no pair, and "elsewhere" has no job. "notDeleted" would lose its DNG, but is not
    // among the ids. "twice" has two jobs and is reported once.
    EXPECT_EQ(DeletionSummary::lostFilesOfItems(jobs, {"A", "kept", "noCopy", "again", "twice", "plain", "old", "elsewhere"}),
              (std::vector<std::string>{"A.DNG", "twice.DNG", "the second file of old.JPG\u2019s RAW pair"}));
}

} // namespace
} // namespace shrinkwell
