/*
 * Tests what the Add to Queue button says and what pressing it does, for selections of videos,
 * photos and local files. One side asks the enqueuer for an action, which holds counts, title and
 * help text, and must leave the queue alone; the other side enqueues and compares both the
 * immediate return value and the later outcome. The return value covers what joined the queue
 * during the call, while the outcome arrives through the main queue, so a test has to pump that
 * queue before it reads the answer. The fixture gives each test a fresh model with PNG photos
 * switched off and a fixed number format.
 */
#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

#include "model/media/Format.h"

namespace shrinkwell {
namespace {

using test::QueueingModel;

// Passed to help(), which puts it at the end of the text only when a press would add something.
// The expected texts for a count of 0 therefore lack it.
constexpr const char* key = "Ctrl+Return";

MediaItem photo(const std::string& id) { return MediaItem(test::jpegPhoto(id)); }

// The same photo as the JPEG one except for its name and type, so only the PNG setting can make
// the two behave differently.
MediaItem png(const std::string& id) {
    auto still = test::jpegPhoto(id);
    still.filename = id + ".PNG";
    still.uniformTypeIdentifier = "public.png";
    return MediaItem(still);
}

std::vector<MediaItem> photos(int count) {
    std::vector<MediaItem> items;
    // Each photo gets its own identifier, p0, p1 and so on, so no two can be taken for the same
    // item.
    for (int i = 0; i < count; ++i) items.push_back(photo("p" + std::to_string(i)));
    return items;
}

// English digit grouping, whatever the machine's locale.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The character with value 3, not the digit: groups of three, repeated to the left, which
    // turns 1200 into "1,200".
    std::string do_grouping() const override { return "\3"; }
};

// Puts a job of the item into the queue as a run leaves it, finished or while it encodes.
void putJob(QueueingModel& h, const MediaItem& item, JobStatus status) {
    // The job is made with IgnoreJournal::no, so a later job that ignores the journal must come
    // from the enqueuer under test.
    auto job = EncodeJob::create(item.source, item.snapshot(), h.settings.encodingProfile(), h.model->enqueuer().jobOptions(),
                                 item.kind, IgnoreJournal::no);
    // The status is set before the job goes in, so the queue receives it already completed or
    // running and no encoder has to run.
    job.run.status = status;
    ASSERT_EQ(h.model->queue().enqueue({job}), 1);
}

void completeJob(QueueingModel& h, const MediaItem& item) { putJob(h, item, JobStatus::completed); }

// A file in Local Files whose reading failed, as the list holds it.
MediaItem unreadable(const std::string& path) {
    LocalFile file;
    file.path = path;
    file.sizeBytes = 1'000'000;
    // The item has a path and a size like any other file; this text is what records that reading
    // it failed.
    file.problem = "\u201Cbroken.mp4\u201D could not be read as a video.";
    return MediaItem(file);
}

class AddToQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale takes ownership of the Grouping facet and deletes it with its last copy, so
        // there is no delete here. The setting is static and outlives the fixture, which is why
        // TearDown resets it.
        Format::setNumberLocale(std::locale(std::locale::classic(), new Grouping));
        h.settings.setIncludePNG(false);
        // Runs whatever building the model and changing the setting left on the main queue, so
        // each test starts from a settled state.
        h.main.pump();
    }
    // Without this, later tests in the same process would format their numbers with this fixture's
    // grouping.
    void TearDown() override { Format::setNumberLocale(std::nullopt); }

    QueueingModel h;
};

// The button's words and counts for the selections a browser offers.
TEST_F(AddToQueue, TheActionCountsWhatAPressWouldAdd) {
    // Sets up one item per state: waiting, completed, running, and known only from the journal
    // without a job in the queue. The cases below refer to them by these identifiers, and any
    // other identifier is fresh.
    h.model->enqueuer().enqueue({test::photosVideo("waiting")});
    completeJob(h, test::photosVideo("finished"));
    putJob(h, test::photosVideo("encoding"), JobStatus::running);
    h.journal(Journal::validated, "processed");
    h.readJournal("processed");

    struct Case {
        const char* name;
        std::vector<MediaItem> items;
        // Names the list on show, which settles the wording only when nothing is selected. Twelve
        // photos count as photos even with false here, and a video with a photo counts as mixed
        // even with true.
        bool showsPhotos;
        // Fields that a case does not name keep their defaults and are compared too, so an
        // unexpected queued, processed or unreadable count fails the case.
        AddToQueueAction action;
        // The title gives a number only from two items up, and a quality only for a single video.
        // One item to add out of three therefore reads plainly "Add to Queue".
        std::string title;
        std::string help;
    };
    // A processed original counts as 1 when selected alone, because a press compresses it again,
    // but is passed over in a larger selection. Of the three videos one is queued, one processed
    // and one fresh, which leaves a count of 1. In the five mixed items the two PNG photos drop
    // out and 3 remain.
    const std::vector<Case> cases{
        {"nothing selected in the video list", {}, false, {.isPhotos = false}, "Add to Queue",
         "Select videos in the list to add them to the queue"},
        {"nothing selected in the photo list", {}, true, {.isPhotos = true}, "Add to Queue",
         "Select photos in the list to add them to the queue"},
        {"one fresh video", {test::photosVideo("fresh")}, false,
         {.count = 1, .selected = 1, .quality = "Medium"}, "Add to Queue · Medium",
         "Add the selected videos to the queue with the current settings. Ctrl+Return"},
        {"one video already waiting", {test::photosVideo("waiting")}, false,
         {.count = 0, .selected = 1, .queued = 1, .quality = "Medium"}, "Added to Queue · Medium",
         "Already in the queue. Open Queue to start it or change the order."},
        {"one video encoding now", {test::photosVideo("encoding")}, false,
         {.count = 0, .selected = 1, .queued = 1, .quality = "Medium"}, "Added to Queue · Medium",
         "Already in the queue. Open Queue to start it or change the order."},
        {"one video whose job completed", {test::photosVideo("finished")}, false,
         {.count = 1, .selected = 1, .processed = 1, .reencodesOriginal = true, .quality = "Medium"},
         "Compress Again · Medium",
         "Add a new job for this original at Medium. Earlier copies stay in Completed with their own quality; the new copy replaces them in the saved totals. "
         "Ctrl+Return"},
        {"one video the journal knows", {test::photosVideo("processed")}, false,
         {.count = 1, .selected = 1, .processed = 1, .reencodesOriginal = true, .quality = "Medium"},
         "Compress Again · Medium",
         "Add a new job for this original at Medium. Earlier copies stay in Completed with their own quality; the new copy replaces them in the saved totals. "
         "Ctrl+Return"},
        {"one compressed copy", {test::photosVideo("copy", "IMG_1__Pressbloom.MOV")}, false,
         {.count = 0, .selected = 1, .processed = 1}, "Add to Queue",
         "Already processed. Open Completed to review saved copies."},
        {"three videos: one waiting, one processed, one fresh",
         {test::photosVideo("waiting"), test::photosVideo("processed"), test::photosVideo("fresh")}, false,
         {.count = 1, .selected = 3, .queued = 1, .processed = 1}, "Add to Queue",
         "Add 1 of the 3 selected videos to the queue. The rest are already processed, kept as is or in the queue. "
         "Ctrl+Return"},
        {"twelve photos", photos(12), false, {.count = 12, .selected = 12, .isPhotos = true},
         "Add 12 Photos to Queue", "Add the selected photos to the queue with the current settings. Ctrl+Return"},
        {"thousands of photos", photos(1200), false, {.count = 1200, .selected = 1200, .isPhotos = true},
         "Add 1,200 Photos to Queue", "Add the selected photos to the queue with the current settings. Ctrl+Return"},
        {"one photo has no quality label", {photo("single")}, true, {.count = 1, .selected = 1, .isPhotos = true},
         "Add to Queue", "Add the selected photos to the queue with the current settings. Ctrl+Return"},
        {"photos the settings keep as they are", {png("a"), png("b")}, true,
         {.count = 0, .selected = 2, .isPhotos = true}, "Add to Queue",
         "The selected photos are kept as is: there is nothing to compress"},
        // Photo eligibility holds in a mixed selection too, since enqueue applies it there.
        {"three videos and two PNG photos with PNG off",
         {test::photosVideo("v1"), png("a"), test::photosVideo("v2"), png("b"), test::localVideo("/videos/v3.mov")},
         false, {.count = 3, .selected = 5, .isMixed = true}, "Add 3 Items to Queue",
         "Add 3 of the 5 selected items to the queue. The rest are already processed, kept as is or in the queue. "
         "Ctrl+Return"},
        {"a file that cannot be read", {unreadable("/videos/broken.mp4")}, false, {.count = 0, .selected = 1, .unreadable = 1},
         "Add to Queue", "The selected videos could not be read, so there is nothing to compress. Point at one in the list to see why."},
        {"a file that can and one that cannot be read", {test::localVideo("/videos/v3.mov"), unreadable("/videos/broken.mp4")},
         false, {.count = 1, .selected = 2, .unreadable = 1}, "Add to Queue",
         "Add 1 of the 2 selected videos to the queue. The rest are already processed, kept as is, in the queue or "
         "unreadable. Ctrl+Return"},
        {"a video and a photo", {test::photosVideo("v1"), photo("still")}, true,
         {.count = 2, .selected = 2, .isMixed = true}, "Add 2 Items to Queue",
         "Add the selected items to the queue with the current settings. Ctrl+Return"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = c.showsPhotos ? SelectionList::photos : SelectionList::videos;
        // All cases share one model, so asking for an action must not change the queue; otherwise
        // a later case would find items already waiting.
        const auto action = h.model->enqueuer().addToQueueAction(c.items, list);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(action.title(), c.title);
        EXPECT_EQ(action.help(key), c.help);
    }
}

TEST_F(AddToQueue, AVideosQualityLabelFollowsItsWaitingJobElseItsOwnChoice) {
    const auto video = test::photosVideo("video");
    struct Case {
        QualityLevel chosen;
        const char* label;
    };
    // The rows reuse one video, so each choice has to replace the one before. The automatic level
    // is labelled "Medium", the same as standard.
    for (const auto& c : {Case{QualityLevel::low, "Low"}, Case{QualityLevel::high, "High"},
                          Case{QualityLevel::standard, "Medium"}, Case{QualityLevel::automatic, "Medium"}}) {
        SCOPED_TRACE(rawValue(c.chosen));
        h.model->enqueuer().selectVideoQuality(c.chosen, {video});
        EXPECT_EQ(h.model->enqueuer().addToQueueAction({video}, SelectionList::videos).quality, c.label);
    }

    h.model->enqueuer().selectVideoQuality(QualityLevel::high, {video});
    // The job takes the High chosen just before. The change to Low afterwards alters only the
    // video's own choice, which must not show while the job waits.
    h.model->enqueuer().enqueue({video});
    h.model->enqueuer().selectVideoQuality(QualityLevel::low, {video});
    EXPECT_EQ(h.model->enqueuer().addToQueueAction({video}, SelectionList::videos).title(), "Added to Queue · High")
        << "the waiting job's quality, not the choice made since";
}

TEST_F(AddToQueue, APressQueuesWhatTheActionCounted) {
    // Five items, two of them PNG photos that the settings leave out, so the action must count 3:
    // two videos and one JPEG photo.
    const std::vector<MediaItem> mixed{test::photosVideo("v1"), png("a"), test::photosVideo("v2"), png("b"),
                                       photo("still")};
    ASSERT_EQ(h.model->enqueuer().addToQueueAction(mixed, SelectionList::videos).count, 3);
    std::optional<EnqueueOutcome> outcome;
    // The photo joins only after it has been checked, so the call returns 2 and the outcome
    // reports 3 later.
    EXPECT_EQ(h.model->enqueuer().enqueueSelection(mixed, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; }), 2)
        << "the videos are queued at once";
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, (EnqueueOutcome{3, false}));
    EXPECT_EQ(h.jobCount(), 3u);
    EXPECT_EQ(h.model->enqueuer().addToQueueAction(mixed, SelectionList::videos).count, 0);
    // The same selection now shows its three items as queued; the PNG photos count neither as
    // queued nor as still to add.
    EXPECT_EQ(h.model->enqueuer().addToQueueAction(mixed, SelectionList::videos).queued, 3);

    // Cleared so that the first answer cannot pass for the second.
    outcome.reset();
    EXPECT_EQ(h.model->enqueuer().enqueueSelection(mixed, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; }), 0);
    h.main.pump();
    EXPECT_EQ(outcome, (EnqueueOutcome{0, false})) << "nothing to add is answered too";
    EXPECT_EQ(h.jobCount(), 3u);
}

// No job is made of a file that could not be read, whichever way it is asked for.
TEST_F(AddToQueue, AFileThatCannotBeReadIsNeverQueued) {
    std::optional<EnqueueOutcome> outcome;
    // The unreadable file stands first, so leaving it out must not keep the file behind it from
    // being queued.
    h.model->enqueuer().enqueue({unreadable("/videos/broken.mp4"), test::localVideo("/videos/fine.mov")}, std::nullopt,
                                std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->queued, 1);
    // Stops the test before jobs()[0] is read from an empty list.
    ASSERT_EQ(h.jobCount(), 1u);
    EXPECT_EQ(h.model->queue().jobs()[0].source.value, "/videos/fine.mov");
}

// A request longer than a slice joins the list over several turns: meanwhile its items count as
// queued, never as still to add, and asking for them again adds nothing.
TEST_F(AddToQueue, ARequestOnItsWayInCountsEachItemOnce) {
    std::vector<MediaItem> videos;
    // Two full slices and 50 more, so the request needs three turns whatever the slice size: a
    // slice of 100 would give 250 videos, of which 100 join during the call.
    const int count = int(QueueManager::defaultEnqueueSlice) * 2 + 50;
    for (int i = 0; i < count; ++i) videos.push_back(test::localVideo("/videos/clip-" + std::to_string(i) + ".mov"));
    std::optional<EnqueueOutcome> first, again;
    const int atOnce = h.model->enqueuer().enqueue(videos, std::nullopt, std::nullopt, [&](const EnqueueOutcome& o) { first = o; });
    EXPECT_EQ(atOnce, int(QueueManager::defaultEnqueueSlice));
    // Makes sure the halfway state was really reached. If every job were in by now, the checks
    // that follow would not test items still on their way.
    ASSERT_LT(h.jobCount(), videos.size()) << "the rest is on its way";
    auto action = h.model->enqueuer().addToQueueAction(videos, SelectionList::videos);
    // Videos that have no job yet must already be counted as queued, so queued equals the full
    // count and nothing is left to add.
    EXPECT_EQ(action.count, 0);
    EXPECT_EQ(action.queued, count);

    // Sent while the first request is still coming in, so it has to be matched against the videos
    // on their way as well as the jobs in the list.
    EXPECT_EQ(h.model->enqueuer().enqueue(videos, std::nullopt, std::nullopt, [&](const EnqueueOutcome& o) { again = o; }), 0);
    // Waits for both answers, because the job total below is final only when neither request has
    // work left.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return first && again; }));
    EXPECT_EQ(first->queued, count);
    EXPECT_EQ(again->queued, 0);
    EXPECT_EQ(h.jobCount(), videos.size());
    action = h.model->enqueuer().addToQueueAction(videos, SelectionList::videos);
    EXPECT_EQ(action.count, 0);
    EXPECT_EQ(action.queued, count);
}

TEST_F(AddToQueue, APressOnAFinishedVideoQueuesItAgainWithItsOwnProfile) {
    const auto video = test::photosVideo("finished");
    completeJob(h, video);
    // Chosen after the first job completed, so the Low found in the new job can only come from
    // this choice.
    h.model->enqueuer().selectVideoQuality(QualityLevel::low, {video});
    std::optional<EnqueueOutcome> outcome;
    EXPECT_EQ(h.model->enqueuer().enqueueSelection({video}, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; }), 1);
    // The completed job was put in first, so the new one is the last in the list.
    const auto& again = h.model->queue().jobs().back();
    EXPECT_EQ(again.run.status, JobStatus::pending);
    // The completed job was made without this flag; the repeat must set it so that an earlier
    // result does not rule the video out.
    EXPECT_TRUE(again.ignoreJournal);
    // The expected profile is the current settings with only the video quality replaced.
    EXPECT_EQ(again.profile, h.settings.encodingProfile().withVideoQuality(QualityLevel::low));
    h.main.pump();
    EXPECT_EQ(outcome, (EnqueueOutcome{1, false}));
    // The video now has both a completed and a waiting job, and the waiting one decides the title.
    EXPECT_EQ(h.model->enqueuer().addToQueueAction({video}, SelectionList::videos).title(), "Added to Queue · Low");
}

// What a caller hears after asking to queue: photos are counted once checked, and a run that
// waits for the user says so.
TEST_F(AddToQueue, EnqueueAnswersWithEverythingItQueuedOrThatTheUserMustConfirm) {
    auto away = test::jpegPhoto("away");
    // The only difference from a photo that can be queued straight away; it makes the run wait for
    // the user.
    away.isLocal = false;
    struct Case {
        const char* name;
        std::vector<MediaItem> items;
        // What the call itself returns, which is videos only. The second case has two videos and a
        // photo, so 2 here and 3 in the outcome.
        int queuedAtOnce;
        EnqueueOutcome outcome;
    };
    // Jobs pile up in the shared model from case to case, so each case uses identifiers of its
    // own; a repeated one would already be in the queue and not be counted.
    const std::vector<Case> cases{
        {"videos alone", {test::photosVideo("v1")}, 1, {1, false}},
        {"videos and photos on this computer", {test::photosVideo("v2"), photo("here"), test::localVideo("/v.mov")},
         2, {3, false}},
        {"a photo to download first", {MediaItem(away)}, 0, {0, true}},
        {"photos kept as they are", {png("kept")}, 0, {0, false}},
        {"nothing", {}, 0, {0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the confirmation that the photo to download leaves behind. Otherwise the two
        // cases after it would still find one pending and fail the last check.
        h.model->photoRunChecker().dismiss();
        std::optional<EnqueueOutcome> outcome;
        EXPECT_EQ(h.model->enqueuer().enqueue(c.items, std::nullopt, std::nullopt, [&](const EnqueueOutcome& o) { outcome = o; }),
                  c.queuedAtOnce);
        // Holds even for an empty request: the answer always comes by way of the main queue, so a
        // caller can finish its own work first.
        EXPECT_FALSE(outcome) << "never before the call returned";
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.outcome);
        // A run is left pending exactly when the outcome says that the user must confirm, so the
        // two can never disagree.
        EXPECT_EQ(h.model->photoRunChecker().pending().has_value(), c.outcome.awaitsConfirmation);
    }
}

} // namespace
} // namespace shrinkwell
