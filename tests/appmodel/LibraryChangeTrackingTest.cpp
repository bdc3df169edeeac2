/*
 * These tests drive an application model whose photo library gives scripted answers and whose main
 * queue has a clock that moves only when a test advances it. Most of them put photos or videos in
 * the lists, script what changed since the stored token, run a refresh, and then compare the
 * lists, the token and the counts of reads, edits, rebuilds and saves. Work off the main queue is
 * awaited by pumping that queue, and a gate can hold a photo batch halfway. The last two tests run
 * the model's own scan instead, so that the token comes from the scan itself.
 */
#include "ChangingLibrary.h"
#include "runtime/Json.h"
#include "runtime/Uuid.h"

#include <gtest/gtest.h>

#include <thread>

namespace shrinkwell {
namespace {

using test::stubAt;
using test::resolvedPhoto;
using namespace std::chrono_literals;

// The two dates are 86,400 seconds apart, far beyond the one second from which a moved
// modification date counts as an edit.
const TimePoint day1{std::chrono::seconds(1'700'000'000)};
const TimePoint day2{std::chrono::seconds(1'700'086'400)};

// A library whose changes since the stored token are these, with these records still present.
void answer(test::ChangingLibrary& library, std::set<std::string> changed, std::set<std::string> deleted,
            std::vector<PhotoStub> photos = {}, std::vector<VideoCandidate> videos = {}) {
    // Each call replaces both the delta and the records as a whole, so nothing of an earlier
    // answer lingers. Results set in the library's resolved map are not touched and need an edit
    // of their own.
    library.edit([&](test::ChangingLibrary& l) {
        l.changes = PhotoLibraryAccess::Changes{std::move(changed), std::move(deleted)};
        l.present = {std::move(photos), std::move(videos)};
    });
}

// Each notification restarts the 1.5 second pause. Ten of them 500 ms apart never leave a gap that
// long, so the pause runs out once, after the last.
TEST(LibraryChangeTracking, NotificationsInABurstLeadToOneRefreshAfterTheLastThenTheAlbums) {
    test::LibraryModel h;
    for (int i = 0; i < 10; ++i) {
        h.model->libraryFollower().libraryDidChange();
        h.main.advance(500ms);
    }
    // The loop's final step already put 500 ms behind the last notification, so this brings the
    // clock to 1,499 ms, one short of the pause.
    h.main.advance(999ms);
    EXPECT_EQ(h.library.changesCalls(), 0);
    EXPECT_EQ(h.scan.albumRefreshes, 0);
    h.main.advance(1ms); // 1.5 seconds after the last notification
    EXPECT_EQ(h.scan.albumRefreshes, 1);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.model->libraryFollower().isRefreshing(); }));
    EXPECT_EQ(h.library.changesCalls(), 1);
    EXPECT_EQ(h.scan.token, "t2");
    // Ten idle seconds would bring out a timer left over from one of the earlier notifications.
    h.main.advance(10s);
    EXPECT_EQ(h.library.changesCalls(), 1);
}

// A missing token and a rejected one both end in one background scan. They differ in whether the
// library is asked first, which the expected call count tells apart.
TEST(LibraryChangeTracking, WithoutAUsableTokenTheLibraryIsScannedInTheBackground) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        bool libraryAnswers;
        int changesCalls;
    };
    for (const auto& c : {Case{"no token", std::nullopt, true, 0}, Case{"a token the library rejects", "t1", false, 1}}) {
        SCOPED_TRACE(c.name);
        test::LibraryModel h;
        h.scan.token = c.token;
        // With no delta at all the library has no answer for the token, which is different from
        // answering with an empty delta.
        if (!c.libraryAnswers) h.library.edit([](test::ChangingLibrary& l) { l.changes.reset(); });
        ASSERT_TRUE(h.refresh());
        EXPECT_EQ(h.library.changesCalls(), c.changesCalls);
        EXPECT_EQ(h.scan.backgroundScans, 1);
        // The rejected t1 has to go too, or the next refresh would present the same unusable token
        // again.
        EXPECT_EQ(h.scan.token, std::nullopt);
    }
}

TEST(LibraryChangeTracking, NothingIsReadWithoutALibraryOrDuringAScan) {
    // State 0 takes the library away and state 1 puts a scan under way. The single assignment
    // below does both, since state == 1 is false for hasLibrary in the first round and true for
    // scanning in the second.
    for (int state = 0; state < 2; ++state) {
        test::LibraryModel h;
        (state == 0 ? h.scan.hasLibrary : h.scan.scanning) = state == 1;
        ASSERT_TRUE(h.refresh());
        EXPECT_EQ(h.library.changesCalls(), 0);
        EXPECT_EQ(h.scan.backgroundScans, 0);
        // A scan's end reads what changed meanwhile; without a library there is nothing to follow.
        EXPECT_EQ(h.model->libraryFollower().refreshQueued(), state == 1);
    }
}

// No answer is scripted here, so the library reports an empty delta with the new token t2. Moving
// the token alone is not worth writing the scan cache for.
TEST(LibraryChangeTracking, ADeltaWithoutChangesAdvancesTheTokenAndSavesNothing) {
    test::LibraryModel h;
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.scan.token, "t2");
    EXPECT_EQ(h.scan.scheduledSaves, 0);
}

TEST(LibraryChangeTracking, ARefreshAskedForMeanwhileRunsOnceAfterTheOneUnderWay) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("a", day1))});
    answer(h.library, {"a"}, {}, {stubAt("a", day2)});
    h.library.gate(); // the refresh waits in its photo batch
    h.model->libraryFollower().refreshFromLibrary();
    // Once the batch is held at the gate the refresh is certainly under way, so the requests that
    // follow cannot arrive before it or after it.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.library.waiting() == 1; }));
    h.model->libraryFollower().refreshFromLibrary();
    h.model->libraryFollower().refreshFromLibrary();
    h.model->queue().didStop(); // a queue run ending meanwhile starts no second refresh at once
    EXPECT_TRUE(h.model->libraryFollower().refreshQueued());
    // Three more reasons to refresh have come in, yet the library has been asked only by the first
    // refresh. They are kept as one queued request, not as a count.
    EXPECT_EQ(h.library.changesCalls(), 1);

    h.library.ungate();
    // The call count belongs to the condition so that the wait ends after the queued refresh and
    // not after the first one.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] {
        return h.library.changesCalls() == 2 && !h.model->libraryFollower().isRefreshing();
    }));
    // Twenty more seconds show that the two explicit requests and the end of the queue run were
    // all served by that one second refresh.
    h.main.advance(20s);
    EXPECT_EQ(h.library.changesCalls(), 2);
    EXPECT_FALSE(h.model->libraryFollower().refreshQueued());
}

// Originals moved to Recently Deleted, or emptied from it, while the queue runs leave the lists at
// once: the refresh starts while the queue is still active.
TEST(LibraryChangeTracking, ARefreshAskedForDuringAQueueRunStartsAtOnce) {
    test::LibraryModel h;
    EncodeJob job;
    job.id = makeUuid();
    // The file is never created, so the job has nothing to encode and the run ends by itself later
    // in the test.
    job.source = MediaSource::file((h.folder / "missing.mov").string());
    job.snapshot.filename = "missing.mov";
    job.options.journalPath = (h.folder / "out" / "journal.jsonl").string();
    ASSERT_EQ(h.model->queue().enqueue({job}), 1);
    h.model->queue().start();
    ASSERT_TRUE(h.model->queue().isActive());

    h.model->libraryFollower().refreshFromLibrary();
    // Nothing has been pumped since the request, so the refresh must have started within the call
    // itself, and not have been queued behind the run.
    EXPECT_TRUE(h.model->libraryFollower().isRefreshing());
    EXPECT_FALSE(h.model->libraryFollower().refreshQueued());
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.model->libraryFollower().isRefreshing(); }));
    EXPECT_EQ(h.library.changesCalls(), 1);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.model->queue().isActive(); }));
    h.main.advance(20s);
    EXPECT_EQ(h.library.changesCalls(), 1) << "the run's end reads nothing twice";
}

// Each id stands for one outcome: edited has a new date, resized a new size, same is reported but
// equal, new is unknown to the list, gone is deleted, and trashed is reported as changed without a
// record.
TEST(LibraryChangeTracking, VideosAreReplacedInPlaceAppendedOrRemoved) {
    test::LibraryModel h;
    auto probed = test::libraryVideo("edited", 100, day1);
    // The probe is there to be lost: the replaced candidate must come back without it.
    probed.probe = ProbeResult{};
    h.model->videoList().setCandidates({probed, test::libraryVideo("gone", 200, day1), test::libraryVideo("resized", 300, day1),
                            test::libraryVideo("same", 400, day1)});
    answer(h.library, {"edited", "resized", "same", "new", "trashed"}, {"gone"}, {},
           {test::libraryVideo("edited", 100, day2), test::libraryVideo("resized", 333, day1),
            test::libraryVideo("same", 400, day1), test::libraryVideo("new", 500, std::nullopt)});
    // The list is read, extended and set again, which puts trashed behind the four videos already
    // there. Its removal therefore has to come from the missing record, as the library does not
    // name it as deleted.
    h.model->videoList().setCandidates([&] {
        auto list = h.model->videoList().candidates();
        list.push_back(test::libraryVideo("trashed", 600, day1)); // changed, but no longer listed
        return list;
    }());
    // Deep audit is switched on so that the merge asks for profiling, which is counted below.
    h.settings.setDeepAudit(true);
    ASSERT_TRUE(h.refresh());

    std::vector<std::string> ids;
    for (const auto& c : h.model->videoList().candidates()) ids.push_back(c.id);
    // Replaced videos keep their places and an unknown one goes to the end, so rows do not jump
    // when a video is edited.
    EXPECT_EQ(ids, (std::vector<std::string>{"edited", "resized", "same", "new"}));
    EXPECT_EQ(h.model->videoList().candidates()[0].modificationDate, day2);
    EXPECT_FALSE(h.model->videoList().candidates()[0].probe) << "a probe of the old file does not describe the new one";
    EXPECT_EQ(h.model->videoList().candidates()[1].sizeBytes, 333);
    // Five reported videos and one deleted one still lead to a single profiling and a single save,
    // since both follow the merge as a whole.
    EXPECT_EQ(h.scan.profilings, 1);
    EXPECT_EQ(h.scan.scheduledSaves, 1);
    EXPECT_EQ(h.scan.token, "t2");
}

// Each case has one photo p, which the library reports as changed. The table gives what the model
// knew of it, what the library holds now, whether its details are read again and whether it is in
// the index afterwards.
TEST(LibraryChangeTracking, OnlyPhotosThatMayHaveChangedAreReadAgain) {
    struct Case {
        const char* name;
        std::optional<PhotoCandidate> indexed;
        // The stamp under which the photo was set aside earlier; without a value it was not set
        // aside.
        std::optional<double> skippedStamp;
        PhotoStub present;
        bool resolved;
        bool staysIndexed;
    };
    // The offset is cast to the clock's own duration because a time point may count in another
    // unit than milliseconds.
    const auto at = [](TimePoint t, std::chrono::milliseconds moved) {
        return std::optional<TimePoint>(t + std::chrono::duration_cast<TimePoint::duration>(moved));
    };
    const auto known = resolvedPhoto(stubAt("p", day1));
    // Made by the plan's own function, so that the unchanged case compares a stamp with one
    // derived from the same date.
    const double stamp = PhotoScanPlan::setAsideStamp(day1);
    // The edges are exact. A date moved by 900 ms is the same version and one moved by 1,000 ms is
    // an edit. A HEIC of 4000 x 4999 has 19,996,000 pixels and is left out, even if it was
    // indexed, while 4000 x 5000 makes 20,000,000 and is read.
    const Case cases[] = {
        {"moved by 0.9 seconds", known, std::nullopt, stubAt("p", at(day1, 900ms)), false, true},
        {"moved by 1.0 second", known, std::nullopt, stubAt("p", at(day1, 1000ms)), true, true},
        {"date lost", known, std::nullopt, stubAt("p", std::nullopt), true, true},
        {"still a placeholder", PhotoCandidate::pending(stubAt("p", day1)), std::nullopt, stubAt("p", day2), false,
         true},
        {"set aside, same version", std::nullopt, stamp, stubAt("p", day1), false, false},
        {"set aside, edited since", std::nullopt, stamp, stubAt("p", day2), true, true},
        {"small HEIC of 4000 x 4999", known, std::nullopt, stubAt("p", day2, "public.heic", 4000, 4999), false, false},
        {"new HEIC of 4000 x 5000", std::nullopt, std::nullopt, stubAt("p", day2, "public.heic", 4000, 5000), true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryModel h;
        h.show(c.indexed ? std::vector{*c.indexed} : std::vector<PhotoCandidate>{});
        if (c.skippedStamp) h.scan.skipped["p"] = *c.skippedStamp;
        answer(h.library, {"p"}, {}, {c.present});
        ASSERT_TRUE(h.refresh());
        // One photo needs at most one batch, so the number of batches says whether it was read at
        // all.
        EXPECT_EQ(h.library.batches().size(), c.resolved ? 1u : 0u);
        EXPECT_EQ(h.model->photoList().photoIndex().positions.contains("p"), c.staysIndexed);
        // The token advances even where nothing was read, because deciding that a photo needs no
        // reading also deals with its change.
        EXPECT_EQ(h.scan.token, "t2");
    }
}

// A photo leaves in two ways: it is named as deleted, or it is named as changed and has no record
// any more, like trashed here. Photos set aside by an earlier scan are dropped by the same delta.
TEST(LibraryChangeTracking, PhotosNoLongerListedLeaveTheIndexAndTheSetAsidePhotos) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("deleted")), resolvedPhoto(stubAt("trashed")), resolvedPhoto(stubAt("kept"))});
    h.scan.skipped = {{"setAsideThenDeleted", 0.0}, {"other", 0.0}};
    answer(h.library, {"trashed"}, {"deleted", "setAsideThenDeleted"});
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.model->photoList().photoIndex().photos.size(), 1u);
    EXPECT_EQ(h.scan.skipped, (PhotoScanPlan::SetAside{{"other", 0.0}}));
    EXPECT_EQ(h.model->photoList().filteredPhotoItems().size(), 1u);
    EXPECT_EQ(h.scan.scheduledSaves, 1);
    // The totals by year are counted again from the one photo that is left.
    EXPECT_EQ(h.model->photoYearTotals(), (std::map<int, int>{{2023, 1}}));
}

// The limit is inclusive: 300 changed photos are read within the refresh, while 301 are handed to
// the photo resolver. The two paths must end in the same list.
TEST(LibraryChangeTracking, ThreeHundredPhotosResolveInOneBatchAndMoreWaitBehindPlaceholders) {
    for (int count : {300, 301}) {
        SCOPED_TRACE(count);
        test::LibraryModel h;
        // Only p0 is known beforehand, so each round has one photo to update and count - 1 photos
        // to add.
        h.show({resolvedPhoto(stubAt("p0", day1))});
        std::vector<PhotoStub> changed;
        std::set<std::string> ids;
        for (int i = 0; i < count; ++i) {
            changed.push_back(stubAt("p" + std::to_string(i), day2));
            ids.insert(changed.back().id);
        }
        answer(h.library, ids, {}, changed);
        h.library.gate();
        h.model->libraryFollower().refreshFromLibrary();
        // The gate holds the batch on either path, so the checks below see the state between the
        // delta and the details.
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.library.waiting() == 1; }));
        // 300 are read by the refresh itself; with 301 the refresh is over and the resolution reads them.
        EXPECT_EQ(h.model->libraryFollower().isRefreshing(), count == 300);
        EXPECT_EQ(h.model->photoResolver().isRunning(), count == 301);
        if (count == 301) {
            // The placeholders of the photos not yet known show at once.
            EXPECT_EQ(h.model->photoList().photoIndex().photos.size(), 301u);
            EXPECT_FALSE(h.model->photoList().photoIndex().photos.front().pendingPlaceholder()) << "a known photo keeps its details";
            // The known p0 is read again along with the 300 placeholders, hence 301 and not 300.
            EXPECT_EQ(h.model->photoResolver().total(), 301);
        }
        h.library.ungate();
        // Both conditions are needed, as the work ends in the refresh for 300 photos and in the
        // resolver for 301.
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.model->libraryFollower().isRefreshing() && !h.resolving(); }));
        EXPECT_EQ(h.library.batches(), (std::vector<std::size_t>{std::size_t(count)}));
        EXPECT_EQ(h.model->photoList().filteredPhotoItems().size(), std::size_t(count));
        EXPECT_EQ(h.scan.token, "t2");
        // Either way the new photos alone are edited in, once, and the known one keeps its row.
        ids.erase("p0");
        EXPECT_EQ(h.entered, ids);
        EXPECT_EQ(h.edits, 1);
        EXPECT_EQ(h.rebuilds, 0) << "no batch rebuilds the whole list";
        EXPECT_FALSE(h.model->photoList().photoStructureDirty());
    }
}

// With b and n0 to n399 there are 401 changed photos, more than the 300 a refresh reads itself, so
// they go through the resolver. Meanwhile the index is ahead of the visible list, and one edit at
// the end has to bring them together.
TEST(LibraryChangeTracking, PhotosEnteringOrLeavingDuringAResolutionAreEditedInAtItsEnd) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("a", day1)), resolvedPhoto(stubAt("b", day1)), resolvedPhoto(stubAt("c", day1))});
    std::vector<PhotoStub> changed{stubAt("b", day2)};
    std::set<std::string> ids{"b"};
    for (int i = 0; i < 400; ++i) {
        changed.push_back(stubAt("n" + std::to_string(i), day2));
        ids.insert(changed.back().id);
    }
    // b is now too small to list, c is deleted, n0 turns out gone from the library and n1 too small.
    answer(h.library, ids, {"c"}, changed);
    h.library.edit([](test::ChangingLibrary& l) {
        // At 1,000 bytes a photo is too small for the list, so b has to leave although the library
        // still holds it.
        l.resolved["b"] = resolvedPhoto(stubAt("b", day2), 1'000);
        // An empty result means that the photo could not be found when its details were read, so
        // its placeholder has to go.
        l.resolved["n0"] = std::nullopt;
        l.resolved["n1"] = resolvedPhoto(stubAt("n1", day2), 1'000);
    });
    h.library.gate();
    h.model->libraryFollower().refreshFromLibrary();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return h.library.waiting() == 1; }));
    EXPECT_TRUE(h.resolving());
    EXPECT_EQ(h.edits + h.rebuilds, 0) << "the list waits for the resolution's end";
    EXPECT_TRUE(h.model->photoList().photoStructureDirty());

    h.library.ungate();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !h.resolving(); }));
    std::set<std::string> entered;
    // The count starts at 2 because n0 and n1 never qualify, which leaves 398 photos that enter.
    for (int i = 2; i < 400; ++i) entered.insert("n" + std::to_string(i));
    EXPECT_EQ(h.entered, entered);
    EXPECT_EQ(h.left, (std::set<std::string>{"b", "c"})) << "placeholders never shown never leave";
    EXPECT_EQ(h.edits, 1);
    EXPECT_EQ(h.rebuilds, 0);
    std::set<std::string> shown;
    for (const auto& item : h.model->photoList().filteredPhotoItems()) shown.insert(item->photo->id);
    // The untouched a joins the 398 that entered, so 399 photos are shown. The comparison is by
    // id, since a matching count could hide a wrong photo.
    entered.insert("a");
    EXPECT_EQ(shown, entered);
    EXPECT_EQ(h.resorts, 1) << "the resolved dates sort the list once";
}

TEST(LibraryChangeTracking, VisibleRowsUpdateInPlaceAndPhotosEnteringOrLeavingAreEditedIn) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("a", day1)), resolvedPhoto(stubAt("b", day1)), resolvedPhoto(stubAt("c", day1))});
    // Asks the model anew at each call, since every refresh below may change the visible list.
    auto shown = [&] { return h.model->photoList().filteredPhotoItems().size(); };

    // A visible photo that stays visible: one in-place update.
    answer(h.library, {"a"}, {}, {stubAt("a", day2)});
    // The new size of 7,000,000 bytes makes the update visible in the index and keeps the photo
    // big enough to list.
    h.library.edit([](test::ChangingLibrary& l) { l.resolved["a"] = resolvedPhoto(stubAt("a", day2), 7'000'000); });
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.valueEvents, 1);
    EXPECT_EQ(h.model->photoList().photoIndex().photos[0].sizeBytes, 7'000'000);

    // One now too small to list, one deleted and one new, each in a batch of its own: each batch
    // names its own photos alone, at once.
    answer(h.library, {"b"}, {}, {stubAt("b", day2)});
    h.library.edit([](test::ChangingLibrary& l) { l.resolved["b"] = resolvedPhoto(stubAt("b", day2), 1'000); });
    ASSERT_TRUE(h.refresh());
    // The recorded ids add up over the test, so b is still there when c joins it below.
    EXPECT_EQ(h.left, (std::set<std::string>{"b"}));
    EXPECT_EQ(shown(), 2u);
    answer(h.library, {}, {"c"});
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.left, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(shown(), 1u);
    answer(h.library, {"d"}, {}, {stubAt("d", day1)});
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.entered, (std::set<std::string>{"d"}));
    EXPECT_EQ(shown(), 2u);

    // One edit each for b, c and d. The first change, to a, counts as a value event instead
    // because no row came or went.
    EXPECT_EQ(h.edits, 3);
    EXPECT_EQ(h.rebuilds, 0) << "no batch rebuilds the whole list";
    EXPECT_EQ(h.valueEvents, 1);
    EXPECT_FALSE(h.model->photoList().photoStructureDirty());
}

TEST(LibraryChangeTracking, ItemsThatWaitForARebuildAreRebuiltAtMostEveryTenSeconds) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("a", day1)), resolvedPhoto(stubAt("b", day1)), resolvedPhoto(stubAt("c", day1))});
    // A filter changed since the items were built (one the filter commands rebuild for, and nothing
    // else): they are rebuilt rather than edited. Every JPEG shows under both.
    auto staleFilters = [&] {
        const bool all = h.settings.photoShow() == PhotoShowFilter::all;
        h.settings.setPhotoShow(all ? PhotoShowFilter::jpeg : PhotoShowFilter::all);
    };

    // The first publication comes at once.
    staleFilters();
    answer(h.library, {"b"}, {}, {stubAt("b", day2)});
    h.library.edit([](test::ChangingLibrary& l) { l.resolved["b"] = resolvedPhoto(stubAt("b", day2), 1'000); });
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.rebuilds, 1);
    EXPECT_EQ(h.model->photoList().filteredPhotoItems().size(), 2u);

    // The next one waits until ten seconds after that publication.
    h.main.advance(4s);
    staleFilters();
    answer(h.library, {}, {"c"});
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.rebuilds, 1);
    // The index has already lost c, and this flag records that the visible items have yet to
    // follow.
    EXPECT_TRUE(h.model->photoList().photoStructureDirty());
    h.main.advance(5999ms);
    EXPECT_EQ(h.rebuilds, 1);
    h.main.advance(1ms);
    EXPECT_EQ(h.rebuilds, 2);
    EXPECT_EQ(h.model->photoList().filteredPhotoItems().size(), 1u);
    EXPECT_EQ(h.edits, 0);
}

// The index follows the library at once, but the visible photo items are left as they were and
// only marked. They still hold two photos while the index holds one.
TEST(LibraryChangeTracking, WhileVideosAreShownPhotoChangesWaitForThePhotoList) {
    test::LibraryModel h;
    h.show({resolvedPhoto(stubAt("a")), resolvedPhoto(stubAt("b"))});
    h.settings.setLibraryKind(MediaKind::video);
    answer(h.library, {}, {"a"});
    ASSERT_TRUE(h.refresh());
    // Twenty seconds is longer than the ten between two rebuilds, so a rebuild that was merely
    // delayed would show here.
    h.main.advance(20s);
    EXPECT_TRUE(h.model->photoList().photoChangedWhileHidden());
    EXPECT_EQ(h.rebuilds, 0);
    EXPECT_EQ(h.model->photoList().filteredPhotoItems().size(), 2u);
    EXPECT_EQ(h.model->photoList().photoIndex().photos.size(), 1u);
}

// Until the photos have been scanned there is no index to merge into, so p is passed over, its
// details are not read and the year totals stay empty. The video is merged and saved, and the
// token still advances.
TEST(LibraryChangeTracking, BeforeThePhotoScanOnlyVideosAreMerged) {
    test::LibraryModel h;
    h.scan.photosScanned = false;
    answer(h.library, {"v", "p"}, {}, {stubAt("p")}, {test::libraryVideo("v", 100, day1)});
    ASSERT_TRUE(h.refresh());
    EXPECT_EQ(h.model->videoList().candidates().size(), 1u);
    EXPECT_TRUE(h.model->photoList().photoIndex().photos.empty());
    EXPECT_TRUE(h.library.batches().empty());
    EXPECT_EQ(h.model->photoYearTotals(), std::nullopt);
    EXPECT_EQ(h.scan.scheduledSaves, 1);
    EXPECT_EQ(h.scan.token, "t2");
}

// A photo library followed through the model's own scan, with every photo shown.
struct ScannedLibrary : test::ModelHarness {
    // Declared before the model, so the model, which works through this library's access, is
    // destroyed first.
    test::ChangingLibrary library;
    std::unique_ptr<AppModel> model;

    ScannedLibrary() {
        settings.setLibraryKind(MediaKind::photo);
        settings.setPhotoShow(PhotoShowFilter::all);
        settings.setDeepAudit(false);
    }
    // Kept apart from the constructor so that a test can fill the library before the model exists.
    AppModel& start() {
        auto withoutProbing = options();
        withoutProbing.probeServices = test::probingNothing();
        model = std::make_unique<AppModel>(main, library.access(), std::move(withoutProbing));
        return *model;
    }
};

TEST(LibraryChangeTracking, AScannedLibraryFollowsItsChangesFromTheTokenItSaves) {
    ScannedLibrary h;
    auto& library = h.library;
    library.edit([](test::ChangingLibrary& l) {
        l.currentToken = "t1";
        l.videos = {test::libraryVideo("v1", 100, day1)};
        l.stubs = {stubAt("p1"), stubAt("p2")};
    });
    AppModel& model = h.start();
    // A scan ends before its photos are fully read, so the resolver has to be idle as well.
    auto settled = [&] { return model.scan().hasLibrary() && !model.scan().isScanning() && !model.photoResolver().isRunning(); };
    model.scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(test::pumpUntil(h.main, settled));
    EXPECT_EQ(model.photoList().photoIndex().photos.size(), 2u);
    EXPECT_TRUE(model.scan().photoScanComplete());
    // The token is the one the library held for the scan, so changes made after that point are the
    // next thing to ask for.
    EXPECT_EQ(model.scan().photoChangeToken(), "t1");

    library.edit([](test::ChangingLibrary& l) {
        l.currentToken = "t2";
        l.changes = PhotoLibraryAccess::Changes{{"p3"}, {"p1"}};
        l.present = {{stubAt("p3")}, {}};
    });
    library.notify();
    // The notification only starts the pause, so the refresh does not begin until the clock has
    // moved past it.
    h.main.advance(LibraryChangeFollower::changePause);
    // The token has to be checked too: the model counts as settled before the refresh starts, and
    // the wait would otherwise end at once.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return model.scan().photoChangeToken() == "t2" && settled(); }));
    std::set<std::string> ids;
    for (const auto& photo : model.photoList().photoIndex().photos) ids.insert(photo.id);
    EXPECT_EQ(ids, (std::set<std::string>{"p2", "p3"}));
    EXPECT_EQ(model.photoList().filteredPhotoItems().size(), 2u);

    // The next start follows the library from the new token.
    h.main.advance(ScanController::saveDelay);
    // The cache file is read again on every pass because it may not be there yet, or may still
    // hold the contents of an earlier save.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] {
        auto saved = loadJsonFile(h.folder / "storage" / "scan-cache.json");
        if (!saved) return false;
        auto lastScan = saved->get<ScanCache::Contents>().lastScan;
        return lastScan && lastScan->photoChangeToken == std::vector<std::uint8_t>{'t', '2'};
    }));

    // Becoming active asks the library again.
    const int asked = library.changesCalls();
    model.applicationDidBecomeActive();
    // Compared with the count taken just before, so that the earlier refreshes do not matter.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return library.changesCalls() == asked + 1 && settled(); }));
}

// A change that lands while a scan or a background check is under way, after it read the library,
// is read once it ends: the scan's lists are older than the change.
TEST(LibraryChangeTracking, AChangeDuringAScanOrACheckIsReadWhenItEnds) {
    // Both modes get the same change. The first scan below always runs in the shown mode, to give
    // each round a finished list of two photos to start from.
    for (const auto mode : {ScanMode::shown, ScanMode::background}) {
        SCOPED_TRACE(mode == ScanMode::shown ? "scan" : "check");
        ScannedLibrary h;
        auto& library = h.library;
        library.edit([](test::ChangingLibrary& l) {
            l.currentToken = "t1";
            l.stubs = {stubAt("p1"), stubAt("p2")};
        });
        AppModel& model = h.start();
        auto settled = [&] {
            return test::scanEnded(model) && !model.photoResolver().isRunning() &&
                   !model.libraryFollower().isRefreshing() && !model.libraryFollower().refreshQueued();
        };
        model.scan().startAudit(ScanMode::shown);
        ASSERT_TRUE(test::pumpUntil(h.main, settled));
        ASSERT_EQ(model.photoList().filteredPhotoItems().size(), 2u);

        // Taken before the scan starts, so that a higher count proves that this scan has read the
        // photos, p1 among them.
        const int scans = library.photoScans();
        model.scan().startAudit(mode);
        // The scan's worker reads the photos; the main queue is not pumped, so the scan goes on.
        const auto deadline = std::chrono::steady_clock::now() + test::workLimit;
        while (library.photoScans() == scans && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(library.photoScans(), scans);
        // The scan already holds the old records, so p1 is gone from the library but still in the
        // scan's lists. Only the delta read afterwards can remove it.
        library.edit([](test::ChangingLibrary& l) {
            l.currentToken = "t2";
            l.stubs = {stubAt("p2")};
            l.changes = PhotoLibraryAccess::Changes{{}, {"p1"}};
            l.present = {};
        });
        model.libraryFollower().refreshFromLibrary(); // as the end of the change's pause does
        // If the scan had already ended, the request would be an ordinary refresh and the test
        // would prove nothing.
        ASSERT_TRUE(model.scan().isScanning() || model.scan().isCheckingLibrary());

        ASSERT_TRUE(test::pumpUntil(h.main, settled));
        bool derived = false;
        // The figures are derived after the list has changed, so they are awaited separately
        // before the count is checked.
        model.photoList().afterPhotoDerived([&] { derived = true; });
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return derived; }));
        EXPECT_EQ(model.scan().photoChangeToken(), "t2") << "the change was never read";
        std::vector<std::string> listed;
        for (const auto& item : model.photoList().filteredPhotoItems()) listed.push_back(item->photo->id);
        EXPECT_EQ(listed, std::vector<std::string>{"p2"});
        EXPECT_EQ(model.photoList().photoDerived().libraryCount, 1) << "the figures still count the removed photo";
    }
}

} // namespace
} // namespace shrinkwell
