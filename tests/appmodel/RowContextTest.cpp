/*
 * Checks the row context: the picture of settings, journal and queue from which the media lists
 * build their rows. Each test brings a headless model into a known state, takes a context with
 * rowContext() and asks it for the rows of single items. The last test writes a queue file before
 * it starts the model, so its rows come from loaded jobs, and then compares a context taken before
 * some changes with one taken after them.
 */
#include "QueueingTestSupport.h"
#include "queue/QueueStore.h"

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
    // at() throws when the video has no entry, so a choice that was not recorded fails the test
    // here.
    EXPECT_EQ(context.videoQualities.at(video.source), QualityLevel::low);
    EXPECT_EQ(context.photoQuality, PhotoQuality::smaller);
    EXPECT_EQ(context.photoRatiosByQuality.size(), 3u) << "checks at another quality find its ratios";
}

TEST(RowContext, RowsShowWhatTheJournalAndTheQueueSay) {
    QueueingModel h;
    h.journal(Journal::validated, "done");
    // The line above goes straight to the file, so the model has to read the journal again before
    // a context can show it.
    h.readJournal("done");
    h.model->enqueuer().enqueue({test::photosVideo("waiting")});
    const auto context = h.model->rowContext();
    // Each row is asked for with a newly built item, so the match rests on the identifier and not
    // on the object that was enqueued.
    EXPECT_EQ(context.row(test::photosVideo("done"))->status, StatusLabelKind::processedEarlier());
    EXPECT_EQ(context.row(test::photosVideo("waiting"))->status, StatusLabelKind::queued());
    EXPECT_EQ(context.row(test::photosVideo("other"))->status, StatusLabelKind::none());
}

// The lists keep of a waiting job only its status: rows built after a load, and after changes,
// must still show, order and measure each job as its whole job says.
TEST(RowContext, RowsShowTheStoredJobsOfEachStatusAfterALoadAndFollowTheirChanges) {
    test::ModelHarness h;
    h.settings.setStartQueueAutomatically(false);
    const JobOptions options = h.start()->enqueuer().jobOptions();
    std::vector<EncodeJob> stored;
    // Only collects the job; nothing is on disk until save(). The order of the calls fixes the
    // indexes used below: 0 waiting, 1 running, 2 done, 3 kept, 4 failed.
    const auto store = [&](const std::string& id, JobStatus status, const std::function<void(EncodeJob&)>& change = {}) {
        const MediaItem item = test::photosVideo(id);
        EncodeJob job = EncodeJob::create(item.source, {.filename = id + ".MOV", .sizeBytes = 200'000'000}, {}, options,
                                          MediaKind::video, IgnoreJournal::no);
        job.run.status = status;
        if (change) change(job);
        stored.push_back(job);
        return item;
    };
    const auto waiting = store("waiting", JobStatus::pending);
    const auto running = store("running", JobStatus::running, [](EncodeJob& j) { j.run.progress = 0.4; });
    const auto done = store("done", JobStatus::completed, [](EncodeJob& j) {
        j.result.sourceSize = 200'000'000;
        j.result.outputSize = 50'000'000;
    });
    const auto kept = store("kept", JobStatus::skipped, [](EncodeJob& j) { j.run.error = "The copy would be larger."; });
    const auto failed = store("failed", JobStatus::failed);
    // Has to come before the second start, since that model takes its jobs from this file.
    QueueStore{h.folder / "storage" / "queue.json"}.save(stored);

    auto model = h.start();
    h.main.pump();
    ASSERT_EQ(model->queue().jobs().size(), stored.size());
    const auto before = model->rowContext();
    const std::vector<std::pair<const MediaItem*, StatusLabelKind>> expected{
        {&waiting, StatusLabelKind::queued()},
        {&running, StatusLabelKind::queued()}, // a run a quit cut waits again
        {&done, StatusLabelKind::done()},
        {&kept, StatusLabelKind::skipped()},
        {&failed, StatusLabelKind::failed()},
    };
    for (const auto& [item, status] : expected) {
        SCOPED_TRACE(item->id());
        const auto row = before.row(*item);
        EXPECT_EQ(row->status, status);
        EXPECT_EQ(row->statusOrder, MediaRow::statusOrderOf(status)) << "the status column sorts by it";
    }
    ASSERT_NE(before.finishedJob(done), nullptr);
    EXPECT_EQ(before.finishedJob(done)->id, stored[2].id);
    EXPECT_EQ(before.row(done)->estimatedBytes, 50'000'000) << "a done item shows its copy's real size";
    EXPECT_EQ(before.finishedJob(waiting), nullptr);
    // The reason is the text the skipped job carries in run.error.
    EXPECT_EQ(before.keptAsIsReason(kept), "The copy would be larger.");
    EXPECT_EQ(before.keptAsIsReason(failed), std::nullopt);

    // Changes reach the rows of the items they touch, and only those.
    model->queue().cancel({stored[0].id});
    // Index 4 is the failed job, which waits again after a retry; index 0, cancelled above, is the
    // waiting one.
    model->queue().retry({stored[4].id});
    h.main.pump();
    const auto after = model->rowContext();
    EXPECT_EQ(after.row(waiting)->status, StatusLabelKind::cancelled());
    EXPECT_EQ(after.row(failed)->status, StatusLabelKind::queued());
    EXPECT_EQ(after.row(done)->status, StatusLabelKind::done());
    // Of five items two changed, so the running, done and kept ones must be missing from the set.
    EXPECT_EQ(after.changesSince(before).items, (std::unordered_set<std::string>{waiting.id(), failed.id()}));
}

} // namespace
} // namespace shrinkwell
