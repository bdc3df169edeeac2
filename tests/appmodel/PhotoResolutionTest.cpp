#include "ChangingLibrary.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::stubAt;
using test::resolvedPhoto;
using namespace std::chrono_literals;

// Ids run from prefix0 to prefix(count - 1), so sets with different prefixes, such as "p" and
// "late", don't replace each other in the index.
std::vector<PhotoStub> stubs(int count, const std::string& prefix = "p") {
    std::vector<PhotoStub> out;
    for (int i = 0; i < count; ++i) out.push_back(stubAt(prefix + std::to_string(i)));
    return out;
}

TEST(PhotoResolution, StubsResolveFiveHundredAtATimeAndTheLastBatchAlwaysPublishes) {
    test::LibraryModel h;
    const auto pending = stubs(1200);
    h.showPending(pending);
    h.model->photoResolver().enqueue(pending);
    EXPECT_FALSE(h.scan.photoScanComplete);
    EXPECT_EQ(h.model->photoResolver().total(), 1200);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.resolving(); }));
    // Runs what the end of the pass may still have queued before the counters are read.
    h.main.pump();

    EXPECT_EQ(h.library.batches(), (std::vector<std::size_t>{500, 500, 200}));
    // No time passed on the clock: the first two batches wait for the last one's publication.
    EXPECT_EQ(h.valueEvents, 1);
    // The single publication carries all three batches: 500 + 500 + 200 rows.
    EXPECT_EQ(h.updatedRows, 1200u);
    EXPECT_EQ(h.model->photoResolver().done(), 1200);
    EXPECT_EQ(h.model->photoList().photoIndex().photos.size(), 1200u);
    EXPECT_FALSE(h.model->photoList().photoIndex().photos.front().pendingPlaceholder());
    EXPECT_TRUE(h.scan.photoScanComplete);
    EXPECT_EQ(h.resorts, 1);
    EXPECT_EQ(h.library.releases(), 1);
    EXPECT_EQ(h.scan.saves, 1);
    EXPECT_EQ(h.scan.measurings, 1);
}

TEST(PhotoResolution, APassPublishesAtMostTwiceASecondSavesEveryMinuteAndTakesInLateStubs) {
    test::LibraryModel h;
    auto pending = stubs(1200);
    h.showPending(pending);
    // With the gate closed, the library answers one batch for each allow(), so the clock can be
    // moved between batches.
    h.library.gate();
    h.model->photoResolver().enqueue(pending);

    // Lets one batch through, then pumps until the next one waits at the gate. It can't serve for
    // the last batch, which has no successor to wait for.
    auto batchDone = [&](std::size_t batches) {
        h.library.allow();
        return test::pumpUntil(h.main, [&] { return h.library.batches().size() == batches && h.library.waiting() == 1; });
    };
    ASSERT_TRUE(batchDone(1));
    EXPECT_EQ(h.model->photoResolver().done(), 0) << "published within half a second of the start";

    // Stubs found meanwhile join the pass that runs.
    auto late = stubs(300, "late");
    h.model->photoResolver().enqueue(late);
    EXPECT_EQ(h.model->photoResolver().total(), 1500);
    EXPECT_EQ(h.model->photoResolver().done(), 0);

    // The pause is over before the second batch is let through, so its arrival publishes both
    // batches at once: done goes from 0 to 1000.
    h.main.advance(PhotoStubResolver::publishPause);
    ASSERT_TRUE(batchDone(2));
    EXPECT_EQ(h.model->photoResolver().done(), 1000);
    EXPECT_EQ(h.scan.saves, 0);

    h.main.advance(PhotoStubResolver::savePause);
    h.library.allow();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.resolving(); }));
    h.main.pump();
    // The late stubs fill up the last batch: the 200 left of the first 1200 plus 300 make 500.
    EXPECT_EQ(h.library.batches(), (std::vector<std::size_t>{500, 500, 500}));
    EXPECT_EQ(h.model->photoResolver().done(), 1500);
    EXPECT_EQ(h.valueEvents, 2);
    EXPECT_EQ(h.resorts, 1);
    EXPECT_EQ(h.scan.saves, 2) << "one save a minute into the pass, one at its end";
}

TEST(PhotoResolution, NothingToResolveStillFinishesWithoutResorting) {
    test::LibraryModel h;
    // Cleared first, so that finding it true below proves that the empty pass finished.
    h.scan.photoScanComplete = false;
    h.model->photoResolver().enqueue({});
    h.main.pump();
    EXPECT_TRUE(h.scan.photoScanComplete);
    EXPECT_EQ(h.scan.saves, 1);
    EXPECT_EQ(h.resorts, 0);
    EXPECT_TRUE(h.library.batches().empty());
}

TEST(PhotoResolution, ACancelledPassDropsItsBatchInFlightAndNeverFinishes) {
    test::LibraryModel h;
    const auto old = stubs(10, "old");
    h.showPending(old);
    h.library.gate();
    h.model->photoResolver().enqueue(old);
    // The batch must already be in the library's hands, or the cancel would only stop work that
    // hadn't begun.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.library.waiting() == 1; }));
    h.model->photoResolver().cancel();
    EXPECT_FALSE(h.resolving());

    // A new scan's pass runs behind the cancelled batch on the same worker.
    PhotoIndex index = h.model->photoList().photoIndex();
    // The index is a copy: the change counts only once it is set back, and that must happen before
    // the resolver delivers "new", because a photo missing from the index is not updated.
    index.upsert(PhotoCandidate::pending(stubAt("new")));
    h.model->photoList().setPhotoIndex(index);
    h.model->photoResolver().enqueue({stubAt("new")});
    h.library.ungate();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.resolving(); }));
    h.main.pump();

    // The ten old photos are still placeholders although the library went on to answer for them;
    // only "new" was filled in.
    for (const auto& photo : h.model->photoList().photoIndex().photos)
        EXPECT_EQ(photo.pendingPlaceholder(), photo.id != "new") << photo.id;
    EXPECT_EQ(h.resorts, 1);
    // The count starts afresh after a cancel: 1, not 11.
    EXPECT_EQ(h.model->photoResolver().total(), 1);
}

TEST(PhotoResolution, WhilePhotosAreResolvedTheDerivedDataAreComputedAtMostOnceASecond) {
    test::LibraryModel h;
    h.showPending(stubs(10));
    // The gate stays closed to the end of this test, so the pass is still running at each check
    // below.
    h.library.gate();
    h.model->photoResolver().enqueue(stubs(10));
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.library.waiting() == 1; }));

    bool idle = false;
    // Waits out derived work already under way, so the counter connected next sees only the passes
    // requested below.
    h.model->photoList().afterPhotoDerived([&] { idle = true; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return idle; }));
    int passes = 0;
    auto counted = h.model->photoList().photoDerivedChanged.connect([&] { ++passes; });
    h.model->photoList().schedulePhotoDerived();
    // Queued behind the pass's start, so it comes while the pass runs: its result can only be posted later.
    h.main.post([&] { h.model->photoList().schedulePhotoDerived(); });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return passes == 1; }));
    const auto first = h.model->photoList().photoDerived().libraryCount;

    // A photo found during the pause: the next pass sees it only if it starts after the pause.
    PhotoIndex index = h.model->photoList().photoIndex();
    index.upsert(resolvedPhoto(stubAt("late")));
    h.model->photoList().setPhotoIndex(index);
    // One millisecond short of the pause nothing may have come; the next millisecond completes it
    // and lets the second pass start.
    h.main.advance(PhotoList::derivedPause - 1ms);
    EXPECT_EQ(passes, 1);
    h.main.advance(1ms);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return passes == 2; }));
    EXPECT_EQ(h.model->photoList().photoDerived().libraryCount, first + 1) << "the second pass started before the pause ended";
}

TEST(PhotoResolution, ResolvedPhotosUpdateRowsInPlaceOrChangeTheListsStructure) {
    // A fixed time makes the stamp comparable exactly: the skipped entry holds these seconds as a
    // double, 1'700'000'123.0.
    const auto modified = TimePoint(std::chrono::seconds(1'700'000'123));
    struct Case {
        const char* name;
        std::optional<PhotoCandidate> photo; // what the stub resolves to
        MediaKind shown;
        bool inIndex = true;
        bool staysIndexed;
        // The modification time expected in the skipped list, or nothing if the photo must not be
        // listed there.
        std::optional<double> skippedStamp;
        std::size_t updatedRows;
        bool structureDirty;
    };
    const PhotoStub stub = stubAt("a", modified);
    // A photo that stays listed changes its row in place. One that drops out of the index gets a
    // skipped stamp and makes the structure dirty, but only while photos are shown. A photo that
    // had already left the index changes nothing, not even the skipped list.
    const Case cases[] = {
        {"listed and still visible", resolvedPhoto(stub), MediaKind::photo, true, true, std::nullopt, 1, false},
        {"too small to list", resolvedPhoto(stub, 100'000), MediaKind::photo, true, false, 1'700'000'123.0, 1, true},
        {"gone from the library", std::nullopt, MediaKind::photo, true, false, 1'700'000'123.0, 0, true},
        {"too small while videos are shown", resolvedPhoto(stub, 100'000), MediaKind::video, true, false,
         1'700'000'123.0, 0, false},
        {"no longer in the index", resolvedPhoto(stub), MediaKind::photo, false, false, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryModel h;
        h.showPending(c.inIndex ? std::vector{stub} : std::vector<PhotoStub>{});
        h.settings.setLibraryKind(c.shown);
        // Called directly with one result, so no worker, gate or clock takes part and the effects
        // can be read at once.
        h.model->photoResolver().apply({{stub, c.photo}});
        EXPECT_EQ(h.model->photoList().photoIndex().positions.contains("a"), c.staysIndexed);
        EXPECT_EQ(h.scan.skipped.contains("a") ? std::optional(h.scan.skipped.at("a")) : std::nullopt, c.skippedStamp);
        EXPECT_EQ(h.updatedRows, c.updatedRows);
        EXPECT_EQ(h.model->photoList().photoStructureDirty(), c.structureDirty);
        // With videos shown, the change is only remembered for later, and only if the photo was in
        // the index.
        EXPECT_EQ(h.model->photoList().photoChangedWhileHidden(), c.shown == MediaKind::video && c.inIndex);
    }
}

} // namespace
} // namespace shrinkwell
