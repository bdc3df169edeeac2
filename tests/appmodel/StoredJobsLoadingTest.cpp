// What is asked for while the stored jobs still load on a worker: each reader of the list acts on
// them once they are in it, never on the empty list shown meanwhile.
#include "DeletionTestSupport.h"
#include "HeldLoadQueue.h"
#include "QueueingTestSupport.h"
#include "appmodel/browser/AddToQueueCommand.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::pumpUntil;

class StoredJobsLoading : public test::LibraryModelTest {
protected:
    void SetUp() override {
        LibraryModelTest::SetUp();
        PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return true; });
        h.settings.setStartQueueAutomatically(false);
    }

    void TearDown() override {
        counted.reset();
        LibraryModelTest::TearDown();
    }

    // Starts the model on the stored jobs with their arrival held back.
    void startLoading() {
        counted.reset();
        model.reset();
        h.main.pump();
        held = std::make_unique<test::HeldLoadQueue>(h.main);
        std::filesystem::remove_all(h.folder / "storage");
        std::filesystem::create_directories(h.folder / "storage");
        QueueStore{h.folder / "storage" / "queue.json"}.save(std::exchange(jobs, {}));
        auto options = h.options();
        options.queue.loadOnWorker = true;
        model = std::make_unique<AppModel>(*held, test::emptyLibrary(), std::move(options));
        ASSERT_TRUE(held->heardFrom(test::HeldLoadQueue::loaderThread));
        h.main.pump();
        ASSERT_TRUE(model->queue().isLoading());
        ASSERT_TRUE(model->queue().jobs().empty());
    }
    static void waiting(EncodeJob& job) {
        job.run = {};
        job.result = {};
    }
    std::vector<std::string> jobsOf(const std::string& item) const {
        std::vector<std::string> ids;
        for (const auto& j : model->queue().jobs())
            if (j.source.value == item) ids.push_back(j.id);
        return ids;
    }

    std::unique_ptr<test::HeldLoadQueue> held;
    std::shared_ptr<AddToQueueCommand> counted; // a command that lives on after its case asked
    std::filesystem::path photo = test::generatedPhoto();
};

TEST_F(StoredJobsLoading, ReadersOfTheListActOnTheStoredJobsOnceTheyArrive) {
    SKIP_WITHOUT(photo);
    struct Case {
        const char* name;
        // Stores jobs and assets, then returns what is asked while they load.
        std::function<std::function<void(bool& answered)>()> arrange;
        // The worker whose step must reach the main thread before the jobs arrive; none when the
        // step is the main thread's.
        const char* worker;
        // A decision that must return at once takes the stored jobs over instead of waiting.
        bool takesThemOver;
        std::function<void()> check;
    };
    std::string pending, done, original, stillWaiting, fresh, doneVideo;
    const std::vector<Case> cases{
        {"a deletion from the library forgets the item's waiting job and marks its finished one",
         [&] {
             const auto item = add({{1, photo}});
             done = finished(item, item, MediaKind::photo, 1);
             pending = finished(item, item, MediaKind::photo, 0, StoredJobsLoading::waiting);
             return [&, item](bool& answered) {
                 MediaItem doomed;
                 doomed.source = MediaSource::photos(item);
                 doomed.kind = MediaKind::photo;
                 model->libraryDeletion().remove({doomed}, [&answered](const LibraryItemDeletion::Result& r) {
                     EXPECT_EQ(r, LibraryItemDeletion::Result::deleted());
                     answered = true;
                 });
             };
         },
         "Shrinkwell.del", false,
         [&] {
             EXPECT_FALSE(model->queue().position(pending)) << "the waiting job is forgotten";
             ASSERT_TRUE(model->queue().position(done));
             EXPECT_TRUE(job(done).result.originalDeletedAt.has_value());
         }},
        {"a deletion of originals moves those of the stored jobs named",
         [&] {
             const auto copy = add({{1, photo}});
             original = add({{1, photo}});
             done = finished(original, copy, MediaKind::photo, 1);
             recordRun(jobs.back());
             return [&](bool& answered) {
                 model->originalsDeletion().move({done}, {}, [&answered](const std::optional<std::string>& refusal) {
                     EXPECT_EQ(refusal, std::nullopt);
                     answered = true;
                 });
             };
         },
         nullptr, false,
         [&] {
             EXPECT_TRUE(trashed(original));
             EXPECT_TRUE(job(done).result.originalDeletedAt.has_value());
         }},
        {"Add to Queue on a finished video queues it again as a new encode",
         [&] {
             doneVideo = "A0000000-0000-4000-8000-00000000000d/L0/001";
             finished(doneVideo, "", MediaKind::video, 0);
             return [&](bool& answered) {
                 AddToQueueCommand command(model.get(), SelectionList::videos);
                 command.setItems({test::photosVideo(doneVideo)});
                 command.press();
                 answered = true;
             };
         },
         nullptr, true,
         [&] {
             const auto ids = jobsOf(doneVideo);
             ASSERT_EQ(ids.size(), 2u);
             EXPECT_TRUE(job(ids[1]).ignoreJournal) << "queued as a new encode of a done video";
         }},
        {"Add to Queue counts the stored waiting jobs once they arrive",
         [&] {
             stillWaiting = "A0000000-0000-4000-8000-00000000000a/L0/001";
             fresh = "A0000000-0000-4000-8000-00000000000b/L0/001";
             finished(stillWaiting, "", MediaKind::video, 0, StoredJobsLoading::waiting);
             return [&](bool& answered) {
                 counted = std::make_shared<AddToQueueCommand>(model.get(), SelectionList::videos);
                 counted->setItems({test::photosVideo(stillWaiting), test::photosVideo(fresh)});
                 answered = true;
             };
         },
         nullptr, false,
         [&] {
             ASSERT_TRUE(counted);
             EXPECT_EQ(counted->action().queued, 1);
             EXPECT_EQ(counted->action().count, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ask = c.arrange();
        startLoading();
        bool answered = false;
        ask(answered);
        if (c.worker) {
            ASSERT_TRUE(held->heardFrom(c.worker));
        }
        h.main.pump();
        EXPECT_EQ(model->queue().isLoading(), !c.takesThemOver);
        held->release();
        // Once the jobs are in, what is left is a moment's work: a request dropped on the way fails
        // here within seconds rather than at the work limit.
        ASSERT_TRUE(pumpUntil(h.main, [&] { return answered && !model->queue().isLoading(); }, std::chrono::seconds(30)));
        c.check();
    }
}

} // namespace
} // namespace shrinkwell
