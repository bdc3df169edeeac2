// Deleting browser items straight from the library: the command's title, what may go, and what the
// queue makes of it.
#include "DeletionTestSupport.h"

#include "library/PhotoLibraryError.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::LibraryModelTest;
using test::pumpUntil;
using Result = LibraryItemDeletion::Result;

MediaItem item(MediaSource source, MediaKind kind) {
    MediaItem made;
    made.source = std::move(source);
    made.kind = kind;
    return made;
}
// The kind can be given because a live photo and a video are library items too, told apart from a
// photo by nothing else here.
MediaItem photoItem(const std::string& id, MediaKind kind = MediaKind::photo) { return item(MediaSource::photos(id), kind); }

// Live photos count as photos. A mix with videos turns into items, a single one drops the number,
// and an empty selection reads as 0 Photos.
TEST(DeleteTitle, CountsPhotosVideosOrItems) {
    const auto photo = photoItem("a"), live = photoItem("b", MediaKind::livePhoto), video = photoItem("c", MediaKind::video);
    struct Case {
        std::vector<MediaItem> items;
        const char* title;
    };
    const Case cases[] = {
        {{}, "Delete 0 Photos"},
        {{photo}, "Delete Photo"},
        {{live}, "Delete Photo"},
        {{photo, live}, "Delete 2 Photos"},
        {{video}, "Delete Video"},
        {{video, video}, "Delete 2 Videos"},
        {{photo, live, video}, "Delete 3 Items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(LibraryItemDeletion::title(c.items), c.title);
    }
}

class LibraryItemDeletionTest : public LibraryModelTest {
protected:
    // Turns the callback into a return value by pumping the main queue until it has come. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    Result remove(const std::vector<MediaItem>& items) {
        bool done = false;
        Result answer;
        model->libraryDeletion().remove(items, [&](const Result& r) {
            answer = r;
            done = true;
        });
        EXPECT_TRUE(pumpUntil(h.main, [&] { return done; }));
        return answer;
    }
    std::filesystem::path photo = test::generatedPhoto();
};

TEST_F(LibraryItemDeletionTest, DeletedItemsLeaveThePendingQueueAndMarkTheirFinishedJobs) {
    SKIP_WITHOUT(photo);
    // One image file serves for every asset, since the test tells them apart by id alone.
    const auto copy = add({{1, photo}});
    // The first has a finished and a waiting job, b has no job at all, and kept has a finished job
    // but is not deleted.
    const auto a = add({{1, photo}}), b = add({{1, photo}}), kept = add({{1, photo}});
    const auto done = finished(a, copy, MediaKind::photo, 1);
    // Clearing the run and the result turns the finished record back into a job that has not run,
    // the kind that deletion must take out of the queue.
    finished(a, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.run = {}; j.result = {}; }); // waiting to run
    const auto other = finished(kept, add({{1, photo}}), MediaKind::photo, 1); // a copy is one item's alone
    start();
    int deletions = 0;
    // Always agrees, because the counter is raised before it is compared. It also shows whether a
    // confirmation was asked for at all.
    PhotoLibraryService::setDeletionConfirmation([&](const std::vector<photos::Asset>&) { return ++deletions > 0; });

    const auto localFile = item(MediaSource::file("/videos/clip.mov"), MediaKind::video);
    EXPECT_EQ(remove({localFile}), Result::nothingDeleted());
    EXPECT_EQ(deletions, 0) << "local files are never deleted from here";

    // The local file among them neither stops the deletion nor changes the answer; it is passed
    // over.
    EXPECT_EQ(remove({photoItem(a), localFile, photoItem(b)}), Result::deleted());
    EXPECT_TRUE(trashed(a));
    EXPECT_TRUE(trashed(b));
    EXPECT_FALSE(trashed(kept));
    std::vector<std::string> left;
    for (const auto& j : model->queue().jobs()) left.push_back(j.id);
    // Of the three jobs only the waiting one is gone. Finished jobs stay as a record, and the one
    // whose original was deleted gets the date of it.
    EXPECT_EQ(left, (std::vector<std::string>{done, other}));
    EXPECT_TRUE(job(done).result.originalDeletedAt.has_value());
    EXPECT_FALSE(job(other).result.originalDeletedAt.has_value());
    EXPECT_TRUE(journal().empty()) << "deleting from the browser writes no journal line";
}

// Declining is an answer of its own and carries no message, while a failure hands on the library's
// reason behind a fixed beginning. In both cases the asset and its waiting job must be left alone.
TEST_F(LibraryItemDeletionTest, DecliningDeletesNothingAndAFailureSaysWhy) {
    SKIP_WITHOUT(photo);
    const auto a = add({{1, photo}});
    finished(a, a, MediaKind::photo, 0, [](EncodeJob& j) { j.run = {}; j.result = {}; }); // waiting to run
    start();

    PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return false; });
    EXPECT_EQ(remove({photoItem(a)}), Result::nothingDeleted());

    // The refusal has to be taken back first, or the second attempt would end there and never
    // reach the failure set up below.
    PhotoLibraryService::setDeletionConfirmation({});
    library->faults().failNextChange("The library's disk is full.");
    EXPECT_EQ(remove({photoItem(a)}), Result::failed("Could not move the originals to Recently Deleted: The library's disk is full."));

    EXPECT_FALSE(trashed(a));
    EXPECT_EQ(model->queue().jobs().size(), 1u) << "the pending job stays";
}

TEST_F(LibraryItemDeletionTest, TheItemBeingEncodedCannotBeDeleted) {
    const std::string busy = "A0000000-0000-4000-8000-000000000001/L0/001", idle = "A0000000-0000-4000-8000-000000000002/L0/001";
    finished(busy, "", MediaKind::photo, 0, [](EncodeJob& j) {
        j.run = {};
        j.run.status = JobStatus::running;
        j.result = {};
    });
    // Seen from a second process, the job that the queue's owner runs stays running.
    std::filesystem::create_directories(h.folder / "storage");
    // The lock has to be taken before the model starts, and held until the test ends. A model that
    // owned the queue itself would not leave a job from an earlier run as running.
    auto owner = QueueLock::take(QueueLock::fileFor(h.folder / "storage" / "queue.json"));
    ASSERT_TRUE(owner);
    start();
    ASSERT_EQ(model->queue().jobs().front().run.status, JobStatus::running);

    const auto local = item(MediaSource::file("/videos/clip.mov"), MediaKind::video);
    // Of the three, busy is held back by its running job and the local file by its source, so idle
    // alone remains.
    const auto deletable = model->libraryDeletion().deletable({photoItem(busy), local, photoItem(idle)});
    ASSERT_EQ(deletable.size(), 1u);
    EXPECT_EQ(deletable.front().source, MediaSource::photos(idle));
}

// Photos deleted from the browser and then removed for good leave the photo list and its figures
// without a restart, read through the live library as the program reads it.
TEST_F(LibraryItemDeletionTest, EmptyingRecentlyDeletedLeavesNoRemovedPhotoInThePhotoList) {
    // Big enough for the photo list, which leaves out photos under 200 KB.
    const auto roomy = test::generatedMedia("library-photo-roomy.jpg", {"-f", "lavfi", "-i", "testsrc2=size=1920x1440:duration=1",
                                                                         "-vf", "format=yuvj444p", "-frames:v", "1", "-q:v", "1"});
    SKIP_WITHOUT(roomy);
    // Three originals and two copies make five photos to list. Moving a and b leaves three: kept
    // and the two copies.
    const auto a = add({{1, roomy}}), b = add({{1, roomy}}), kept = add({{1, roomy}});
    const auto ca = add({{1, roomy}}), cb = add({{1, roomy}});
    const auto ja = finished(a, ca, MediaKind::photo, 1);
    recordRun(jobs.back()); // the journal vouches for the moves below
    const auto jb = finished(b, cb, MediaKind::photo, 1);
    recordRun(jobs.back());
    h.settings.setLibraryKind(MediaKind::photo);
    h.settings.setPhotoShow(PhotoShowFilter::all);
    start(PhotoLibraryAccess::live());
    MediaListModel list{h.main}; // the rows the photo screen shows
    const auto bound = model->bindList(list, AppModel::ListSource::photos);
    PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return true; });
    model->scan().startAudit(ScanMode::shown);
    // The photos are looked at in three places that are updated at different moments: the filtered
    // items here, then the rows of the screen, then the index.
    const auto listed = [&] {
        std::set<std::string> ids;
        for (const auto& item : model->photoList().filteredPhotoItems()) ids.insert(item->photo->id);
        return ids;
    };
    const auto rows = [&] {
        // Row updates are throttled, so the clock has to pass that interval before the rows can be
        // compared.
        h.main.advance(MediaListModel::contextThrottle);
        std::set<std::string> ids;
        for (const auto& row : list.rows()) ids.insert(row->id);
        return ids;
    };
    const auto indexed = [&] {
        std::set<std::string> ids;
        for (const auto& photo : model->photoList().photoIndex().photos) ids.insert(photo.id);
        return ids;
    };
    // A queued refresh counts as unfinished, since it could still change the list after the scan
    // and the resolver have stopped.
    const auto settled = [&] {
        return test::scanEnded(*model) && !model->photoResolver().isRunning() &&
               !model->libraryFollower().isRefreshing() && !model->libraryFollower().refreshQueued();
    };
    ASSERT_TRUE(pumpUntil(h.main, [&] { return settled() && listed().size() == 5 && rows().size() == 5; }))
        << listed().size() << " photos listed, " << rows().size() << " rows";

    bool moved = false;
    model->originalsDeletion().move({ja, jb}, {}, [&](const std::optional<std::string>&) { moved = true; });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return moved && settled() && listed().size() == 3; })) << "trashed photos leave the list";

    // Starts with a text so that the later comparison with no failure also proves that the
    // callback was called.
    std::optional<std::string> failure = "not emptied";
    model->recentlyDeleted().empty([&](std::optional<std::string> f) { failure = std::move(f); });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !model->recentlyDeleted().isEmptying(); }));
    ASSERT_EQ(failure, std::nullopt);
    // Emptying changes the library again, and the refresh for it waits out the follower's pause.
    h.main.advance(LibraryChangeFollower::changePause);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return settled() && model->recentlyDeleted().contents().count == 0; }));
    ASSERT_TRUE(pumpUntil(h.main, [&] {
        // The group is looked up and not assumed, because the figures are derived later than the
        // list and may not hold it yet.
        const auto& groups = model->photoList().photoDerived().groups;
        const auto all = groups.find(PhotoShowFilter::all);
        return all != groups.end() && all->second.count == 3;
    })) << "the figures still count the removed photos";
    EXPECT_EQ(listed(), (std::set<std::string>{kept, ca, cb}));
    // The index is compared by id as well, since the filtered items could look right while a
    // removed photo was still indexed behind them.
    EXPECT_EQ(indexed(), (std::set<std::string>{kept, ca, cb}));
    EXPECT_TRUE(pumpUntil(h.main, [&] { return rows().size() == 3; })) << rows().size() << " rows shown";
    EXPECT_EQ(model->photoList().photoDerived().libraryCount, 3);
}

} // namespace
} // namespace shrinkwell
