/*
 * Checks when overview figures are computed and published, and how one line of the overview
 * becomes queued jobs and sentences for the user. The store tests signal a change, let the settle
 * delay pass on a hand-driven main queue, let the computation run and compare two counters:
 * computations started and figures published. The action tests plan or enqueue a line against a
 * model from the test support and read the report that comes back, while the sentence tests fill
 * such a report by hand. Time on the main queue is virtual, so whatever finishes at its own pace
 * is awaited with pumpUntil.
 */
#include "appmodel/overview/OverviewActions.h"
#include "appmodel/overview/OverviewStore.h"

#include "../QueueingTestSupport.h"
#include "../jobs/JobsTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;

// A store over inputs the test sets, whose off-main work waits until the test runs it.
struct StoreHarness {
    // Declared before the store, as are the inputs and the work list: the store's callbacks reach
    // them through this, so they must exist before it and outlive it.
    ManualMainQueue main;
    OverviewInputs inputs;
    bool hasLibrary = true;
    std::vector<std::function<void()>> work;
    // Reads the harness at each call, so a test changes what the next computation sees by editing
    // inputs or hasLibrary. An empty optional stands for having no library, and otherwise the
    // caller gets a copy that later edits do not touch.
    OverviewStore store{main, [this]() -> std::optional<OverviewInputs> {
                            if (!hasLibrary) return std::nullopt;
                            return inputs;
                        },
                        [this](std::function<void()> w) { work.push_back(std::move(w)); }};
    int published = 0;
    // Comes after the store and the counter because its initializer connects to the one and its
    // callback increments the other.
    Connection counting = store.figuresChanged.connect([this] { ++published; });

    StoreHarness() {
        VideoCandidate video;
        video.id = "v";
        video.filename = "v.MOV";
        video.pixelWidth = 1920;
        video.pixelHeight = 1080;
        video.sizeBytes = 1000;
        // One Full HD video is the starting state, so the first figures hold a single video line
        // with a count of 1.
        inputs.videos = {MediaItem(video)};
    }
    // Lets the settle delay pass and runs the work it started.
    void settle() {
        main.advance(OverviewStore::settleDelay);
        runWork();
    }
    // Separate from settle so that a test can change the inputs between the start of a computation
    // and its end. The closing pump lets the main queue deliver what the work posted to it.
    void runWork() {
        // The list is emptied before anything runs: work that queues more work then appends to the
        // member, not to the vector being iterated, and the addition waits for the next call.
        auto pending = std::exchange(work, {});
        for (auto& w : pending) w();
        main.pump();
    }
};

TEST(OverviewStore, ComputesOnceABurstSettledAndOnlyWhileWatched) {
    StoreHarness h;
    h.store.inputsChanged();
    h.settle();
    EXPECT_EQ(h.store.computationsStarted(), 0) << "nobody watches";

    h.store.setWatched(true);
    // Stops one millisecond short of the delay, so a computation that starts too early shows up in
    // the counter.
    h.main.advance(OverviewStore::settleDelay - 1ms);
    EXPECT_EQ(h.store.computationsStarted(), 0) << "waits for the inputs to settle";
    // Together with setWatched this makes three reasons to compute within one burst, and the count
    // of 1 below shows that they share a single computation.
    h.store.inputsChanged();
    h.store.inputsChanged();
    h.settle();
    EXPECT_EQ(h.store.computationsStarted(), 1);
    ASSERT_TRUE(h.store.figures());
    EXPECT_EQ(h.store.figures()->data.videos.at(0).count, 1);
    EXPECT_EQ(h.published, 1);

    // Leaving and coming back with nothing changed shows the stored figures and computes nothing.
    h.store.setWatched(false);
    // The settle that follows would run a computation scheduled by the return, so an unchanged
    // counter means that none was scheduled.
    h.store.setWatched(true);
    h.settle();
    EXPECT_EQ(h.store.computationsStarted(), 1);
}

// The order matters here: the computation starts, the inputs change, and then its work runs. A
// result that belongs to the earlier inputs must neither be stored nor signalled, and the change
// must still lead to a computation of its own.
TEST(OverviewStore, DropsAResultWhoseInputsChangedMeanwhileAndPublishesTheNextOne) {
    StoreHarness h;
    h.store.setWatched(true);
    // Advances the clock without settle, which would also run the work. The computation is thus
    // started but unfinished, with its work held in the harness.
    h.main.advance(OverviewStore::settleDelay);
    ASSERT_EQ(h.work.size(), 1u);
    h.inputs.videos.push_back(h.inputs.videos[0]);
    // A different source makes the copy a second video and not a repeat of the first, and the
    // figures are expected to count 2.
    h.inputs.videos.back().source = MediaSource::photos("second");
    h.store.inputsChanged(); // while the first computation runs
    h.runWork();
    EXPECT_FALSE(h.store.figures()) << "the stale result is dropped";
    EXPECT_EQ(h.published, 0);

    h.settle();
    // Computations are counted when they start, so the dropped one is included: one dropped plus
    // one published makes 2, against a single publication.
    EXPECT_EQ(h.store.computationsStarted(), 2);
    ASSERT_TRUE(h.store.figures());
    EXPECT_EQ(h.store.figures()->data.videos.at(0).count, 2);
    EXPECT_EQ(h.published, 1);
}

TEST(OverviewStore, EqualFiguresAreNotPublishedAgainAndNoLibraryComputesNothing) {
    StoreHarness h;
    // With the input callback returning nothing, being watched is not enough to start a
    // computation, and the counter stays at 0.
    h.hasLibrary = false;
    h.store.setWatched(true);
    h.settle();
    EXPECT_EQ(h.store.computationsStarted(), 0);

    h.hasLibrary = true;
    h.store.inputsChanged();
    h.settle();
    h.store.inputsChanged(); // something changed that moves no figure
    h.settle();
    // Both changes were computed, but the second result equals the first, so the signal fired
    // once. Listeners can rely on figuresChanged meaning that the figures differ.
    EXPECT_EQ(h.store.computationsStarted(), 2);
    EXPECT_EQ(h.published, 1);
}

// The figures follow what the page used to miss: the estimate stores and the queue's jobs.
TEST(OverviewStore, RecomputesWhenEstimatesOrTheQueueChange) {
    test::QueueingModel h;
    // Built straight from the model, with no callbacks from the test. It is declared after the
    // model so that it is destroyed first.
    OverviewStore store(h.main, *h.model);
    h.model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->scan().hasLibrary() && !h.model->scan().isScanning(); }));
    store.setWatched(true);
    // Lets virtual time pass until the store has started that many computations.
    auto settled = [&](int computations) {
        // Each check of the condition moves virtual time on by a whole settle delay, so a change
        // that arrives late still gets its delay. The ten seconds bound the wait as a whole.
        // Reaching more than the wanted count also passes, since one action may cause several
        // changes.
        return test::pumpUntil(h.main, [&] {
            h.main.advance(OverviewStore::settleDelay);
            return store.computationsStarted() >= computations;
        }, std::chrono::seconds(10));
    };
    const int before = store.computationsStarted();

    h.model->estimates().clearAll();
    EXPECT_TRUE(settled(before + 1)) << "an estimate store change";
    // Read again instead of taken as before + 1, because settled also accepts a higher count.
    const int afterEstimates = store.computationsStarted();
    h.model->enqueuer().enqueue({test::photosVideo("queued")});
    EXPECT_TRUE(settled(afterEstimates + 1)) << "a queue change";
}

TEST(OverviewActions, QueueingALineThatQueuesNothingSaysWhy) {
    test::QueueingModel h;
    VideoCandidate candidate;
    candidate.id = "already";
    candidate.filename = "already.MOV";
    candidate.pixelWidth = 3840;
    candidate.pixelHeight = 2160;
    candidate.sizeBytes = 200'000'000;
    candidate.duration = Seconds{20};
    h.model->videoList().setCandidates({candidate});
    h.model->videoList().rebuildVideoItemsNow();
    ASSERT_EQ(h.model->videoList().videoItems().size(), 1u);
    const OverviewData::Line line{.target = OverviewData::Target::videosAt(ResolutionFilter::aboveFullHD), .count = 1};
    // The same video is queued further down, so its resolution alone does not place it in the
    // line: the threshold of 4000 passed here shuts it out.
    EXPECT_TRUE(OverviewActions::items(line, h.model->videoList().videoItems(), std::nullopt, h.model->rowContext(), 4000).empty())
        << "a 4K video below the threshold belongs to no line";

    // Empty until the callback has run, which lets pumpUntil tell a report that has not come yet
    // from one that queued nothing.
    std::optional<OverviewActions::QueueReport> first, second;
    OverviewActions::enqueue(*h.model, line, [&](const auto& report) { first = report; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return first.has_value(); }));
    EXPECT_EQ(first->outcome.queued, 1);
    EXPECT_FALSE(OverviewActions::nothingAddedMessage(*first));

    // The same line again, with its one video queued by the first call. The report now has queued
    // at 0, and that is what makes nothingAddedMessage return a sentence where it returned none
    // before.
    OverviewActions::enqueue(*h.model, line, [&](const auto& report) { second = report; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return second.has_value(); }));
    EXPECT_EQ(second->outcome.queued, 0);
    const auto message = OverviewActions::nothingAddedMessage(*second);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("already in the queue"), std::string::npos) << *message;
}

// Worked out a slice at a time, the plan of a line is the plan worked out at once; it is whole only
// once its last item was taken.
TEST(OverviewActions, APlanWorkedOutInSlicesIsThePlanWorkedOutAtOnce) {
    test::QueueingModel h;
    std::vector<VideoCandidate> candidates;
    for (int i = 0; i < 5; ++i) {
        // The reference is good for this round of the loop; the next emplace_back may move the
        // elements.
        VideoCandidate& candidate = candidates.emplace_back();
        candidate.id = "clip" + std::to_string(i);
        candidate.filename = candidate.id + ".MOV";
        candidate.pixelWidth = 1920;
        candidate.pixelHeight = 1080;
        // Sizes differ by one byte from clip to clip, so no two items tie on size.
        candidate.sizeBytes = 100'000'000 + i;
        candidate.duration = Seconds{20};
    }
    h.model->videoList().setCandidates(candidates);
    h.model->videoList().rebuildVideoItemsNow();
    // Has to be fatal, since the items at positions 1 and 3 are used next.
    ASSERT_EQ(h.model->videoList().videoItems().size(), 5u);
    // Two of them wait in the queue already: they are not offered, the others are.
    h.model->enqueuer().enqueue({h.model->videoList().videoItems()[1], h.model->videoList().videoItems()[3]});
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.model->queue().jobs().size() == 2; }));
    const OverviewData::Line line{.target = OverviewData::Target::videosAt(ResolutionFilter::all), .count = 5};

    const OverviewActions::AddPlan whole = OverviewActions::plan(*h.model, line);
    OverviewActions::AddPlanner planner(*h.model, line);
    // Starts at 1 because the loop body does not run for the call that returns true. With five
    // items, four calls return false and the fifth returns true, which gives 1 + 4 = 5.
    int steps = 1;
    while (!planner.step(1)) ++steps;
    EXPECT_EQ(steps, 5) << "one item a step";
    EXPECT_TRUE(planner.step(1)) << "a whole plan stays whole";
    const OverviewActions::AddPlan sliced = planner.take();

    // Reduces a plan to its item ids in order, so the comparison below also fails when slicing
    // changes the order.
    const auto ids = [](const OverviewActions::AddPlan& plan) {
        std::vector<std::string> ids;
        for (const MediaItem& item : plan.allowed) ids.push_back(item.id());
        return ids;
    };
    // Five items less the two that wait in the queue leaves 3. The size is checked on its own
    // because two equally wrong plans would still match each other.
    EXPECT_EQ(ids(whole).size(), 3u);
    EXPECT_EQ(ids(sliced), ids(whole));
    EXPECT_EQ(sliced.adding, 3);
    EXPECT_EQ(sliced.adding, whole.adding);
    EXPECT_EQ(sliced.report, whole.report);
    EXPECT_EQ(sliced.adds, whole.adds);
}

// Both rule texts go into the reports and into the expected sentences, so the tests show that a
// rule is quoted word for word.
const std::string rawRule =
    "RAW + JPEG \u2014 kept as is. Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it.";
const std::string pngRule =
    "PNG and screenshots are kept as is. Turn on \u201CInclude screenshots and PNG\u201D in Settings \u2192 Photos.";

// Some of a line went in: the sentence says how many, and why each other item stayed out.
TEST(OverviewActions, ThePartlyAddedSentenceCountsWhatWentInAndWhy) {
    // The expected sentences group digits the English way, as in 7,296, and must not vary with the
    // machine's locale.
    test::EnglishNumbers english;
    using Report = OverviewActions::QueueReport;
    // The parameters are not in the order of the outcome's fields: unread comes second here but
    // last in EnqueueOutcome, where the flag for the open question sits between.
    const auto added = [](int queued, int unread = 0, bool asks = false) { return EnqueueOutcome{queued, asks, unread}; };
    // An empty sentence means that no message is due. In "every reason", 20 offered less 17
    // allowed gives the 3 that would not get smaller; of the 17, 10 were queued, 4 were handled
    // earlier and 2 are unread, which leaves 17 - 10 - 4 - 2 = 1 already in the queue. Kept photos
    // are outside the offered count, so they get their own sentence and do not enter this sum.
    const struct {
        const char* name;
        Report report;
        std::optional<std::string> sentence;
    } cases[] = {
        {"all went in", {.offered = 45, .allowed = 45, .photos = true, .outcome = added(45)}, std::nullopt},
        {"nothing went in: the other sentence", {.offered = 45, .allowed = 45, .photos = true, .outcome = added(0)}, std::nullopt},
        {"the photo run question is open", {.offered = 45, .allowed = 45, .photos = true, .outcome = added(3, 0, true)}, std::nullopt},
        {"the rest waits in the queue",
         {.offered = 8994, .allowed = 8994, .photos = true, .outcome = added(1698)},
         "Added 1,698 of 8,994 photos to the queue. 7,296 were already in the queue."},
        {"every reason",
         {.offered = 20, .allowed = 17, .earlier = 4, .photos = true, .outcome = added(10, 2)},
         "Added 10 of 20 photos to the queue. 1 was already in the queue. 4 were done, failed or kept as they are "
         "before; Retry in Failed or Kept As Is runs those again. 3 would not get smaller, so they are kept as they "
         "are. 2 photos were not added to the queue because their files are still being read. Add them again in a "
         "moment."},
        {"videos losing Dolby Vision",
         {.offered = 3, .allowed = 2, .photos = false, .outcome = added(2)},
         "Added 2 of 3 videos to the queue. 1 would lose their Dolby Vision layer, and such videos are left out of a "
         "whole group."},
        // The line does not count the photos a rule of their kind keeps: they are told beyond its count.
        {"all the line counts went in, a Live Photo with a RAW file kept by the RAW rule",
         {.offered = 3, .allowed = 3, .photos = true, .outcome = added(3), .kept = {{rawRule, 1}}},
         "1 more photo of this group is left out: " + rawRule},
        {"not smaller, and two rules",
         {.offered = 4, .allowed = 3, .photos = true, .outcome = added(3), .kept = {{rawRule, 2}, {pngRule, 1}}},
         "Added 3 of 4 photos to the queue. 1 would not get smaller, so they are kept as they are. 2 more photos of "
         "this group are left out: " + rawRule + " 1 more photo of this group is left out: " + pngRule},
    };
    // The checks are not fatal, so one run goes through the whole table, and the trace names the
    // row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverviewActions::partlyAddedMessage(c.report), c.sentence);
    }
}

TEST(OverviewActions, TheSentenceForNothingAddedNamesTheReason) {
    // Offered 3 and allowed 0 means that each item was refused before queueing. The photos flag
    // then picks the reason: Dolby Vision for videos, no gain in size for photos.
    OverviewActions::QueueReport report{.offered = 3, .allowed = 0};
    EXPECT_NE(OverviewActions::nothingAddedMessage(report)->find("Dolby Vision"), std::string::npos);
    report.photos = true;
    EXPECT_EQ(OverviewActions::nothingAddedMessage(report),
              "Nothing was added to the queue: these photos would not get smaller, so they are kept as they are.");
    // An open question outranks the refusal: the counts are unchanged, yet the message disappears.
    report.outcome.awaitsConfirmation = true;
    EXPECT_FALSE(OverviewActions::nothingAddedMessage(report)) << "the photo run question speaks for itself";
}

// The question tells, before anything is queued, why the line's items it will not add stay out, so
// that its count and the line's agree.
TEST(OverviewActions, TheQuestionTellsWhatAddingLeavesOutByItsReason) {
    test::EnglishNumbers english;
    EXPECT_EQ(OverviewActions::leftOutSentences({.offered = 5, .allowed = 5, .photos = true}), "");
    // Of 5 offered, 4 are allowed, so 1 would not get smaller; 2 of the 4 were handled earlier,
    // which leaves 2 to add. The sentences account for 2 + 1, and with the 2 to add that makes the
    // line's 5. The kept photo comes on top.
    EXPECT_EQ(OverviewActions::leftOutSentences(
                  {.offered = 5, .allowed = 4, .earlier = 2, .photos = true, .kept = {{rawRule, 1}}}),
              "2 were done, failed or kept as they are before; Retry in Failed or Kept As Is runs those again. 1 would "
              "not get smaller, so they are kept as they are. 1 more photo of this group is left out: " + rawRule);
}

// The window's thread asks for a computation at every settled change: each runs on a thread it did
// not start nor join.
TEST(OverviewStore, ComputationsRunOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(test::startedElsewhere("Shrinkwell.ovw", [] {
        // Holds everything the store touches in one object that can outlive the lambda. Members
        // are destroyed in reverse, so the connection goes first, then the store, then the inputs
        // and the queue.
        struct Own {
            ManualMainQueue main;
            OverviewInputs inputs = StoreHarness().inputs;
            int published = 0;
            std::unique_ptr<OverviewStore> store;
            Connection counting;
        };
        auto h = std::make_shared<Own>();
        // No work runner is passed, unlike in StoreHarness, so the store uses its own thread. The
        // callback holds a plain pointer because a shared one would make the object own itself
        // through its store and keep it from being freed.
        h->store = std::make_unique<OverviewStore>(h->main, [own = h.get()] { return std::optional(own->inputs); });
        h->counting = h->store->figuresChanged.connect([own = h.get()] { ++own->published; });
        h->store->setWatched(true);
        h->main.advance(OverviewStore::settleDelay);
        EXPECT_TRUE(test::pumpUntil(h->main, [&] { return h->published == 1; }));
        // The figures have to differ as well, since equal ones are not published and the wait for
        // a second publication would fail.
        h->inputs.videos.push_back(h->inputs.videos[0]); // a later change finds the thread there
        h->store->inputsChanged();
        h->main.advance(OverviewStore::settleDelay);
        EXPECT_TRUE(test::pumpUntil(h->main, [&] { return h->published == 2; }));
        // Returning the object keeps the store from being destroyed at the end of the lambda.
        return h;
    }));
}

} // namespace
} // namespace shrinkwell
