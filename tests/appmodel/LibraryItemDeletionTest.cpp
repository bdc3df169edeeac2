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
MediaItem photoItem(const std::string& id, MediaKind kind = MediaKind::photo) { return item(MediaSource::photos(id), kind); }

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
    const auto copy = add({{1, photo}});
    const auto a = add({{1, photo}}), b = add({{1, photo}}), kept = add({{1, photo}});
    const auto done = finished(a, copy, MediaKind::photo, 1);
    finished(a, copy, MediaKind::photo, 1, [](EncodeJob& j) { j.run = {}; j.result = {}; }); // waiting to run
    const auto other = finished(kept, copy, MediaKind::photo, 1);
    start();
    int deletions = 0;
    PhotoLibraryService::setDeletionConfirmation([&](const std::vector<photos::Asset>&) { return ++deletions > 0; });

    const auto localFile = item(MediaSource::file("/videos/clip.mov"), MediaKind::video);
    EXPECT_EQ(remove({localFile}), Result::nothingDeleted());
    EXPECT_EQ(deletions, 0) << "local files are never deleted from here";

    EXPECT_EQ(remove({photoItem(a), localFile, photoItem(b)}), Result::deleted());
    EXPECT_TRUE(trashed(a));
    EXPECT_TRUE(trashed(b));
    EXPECT_FALSE(trashed(kept));
    std::vector<std::string> left;
    for (const auto& j : model->queue().jobs()) left.push_back(j.id);
    EXPECT_EQ(left, (std::vector<std::string>{done, other}));
    EXPECT_TRUE(job(done).result.originalDeletedAt.has_value());
    EXPECT_FALSE(job(other).result.originalDeletedAt.has_value());
    EXPECT_TRUE(journal().empty()) << "deleting from the browser writes no journal line";
}

TEST_F(LibraryItemDeletionTest, DecliningDeletesNothingAndAFailureSaysWhy) {
    SKIP_WITHOUT(photo);
    const auto a = add({{1, photo}});
    finished(a, a, MediaKind::photo, 0, [](EncodeJob& j) { j.run = {}; j.result = {}; }); // waiting to run
    start();

    PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return false; });
    EXPECT_EQ(remove({photoItem(a)}), Result::nothingDeleted());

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
    auto owner = QueueLock::take(QueueLock::fileFor(h.folder / "storage" / "queue.json"));
    ASSERT_TRUE(owner);
    start();
    ASSERT_EQ(model->queue().jobs().front().run.status, JobStatus::running);

    const auto local = item(MediaSource::file("/videos/clip.mov"), MediaKind::video);
    const auto deletable = model->libraryDeletion().deletable({photoItem(busy), local, photoItem(idle)});
    ASSERT_EQ(deletable.size(), 1u);
    EXPECT_EQ(deletable.front().source, MediaSource::photos(idle));
}

} // namespace
} // namespace shrinkwell
