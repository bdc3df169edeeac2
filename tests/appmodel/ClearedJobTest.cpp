// A failed job cleared from the list takes with it what its run left, through the processors the
// application puts in front of the queue: its copy in Compressed and the export it kept in Temp, and
// what a killed run of its item left, which the queue's hold on the journal's lock proves gone.
#include "appmodel/jobs/JobsModel.h"
#include "jobs/AsyncMutex.h"
#include "queue/Journal.h"
#include "queue/JournalLocks.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/AtomicFile.h"

#include "DeletionTestSupport.h"
#include "QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

class ClearedJob : public LibraryModelTest {
protected:
    // The names in `folder`, sorted; none when it is missing.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A library photo of `original` named IMG_1064.JPG, with a file where the Originals folder
    // should be, so its job fails after its copy is in place; the model started on it.
    PhotoCandidate startWithOriginalsBlocked(const fs::path& original) {
        const auto identifier = add({{1, original}}, [](photos::AssetCreation& c) { c.resources[0].originalFilename = "IMG_1064.JPG"; });
        h.settings.setStartQueueAutomatically(false);
        h.settings.setDeleteOriginalsWhenDone(false);
        h.settings.setPhotoQuality(PhotoQuality::smaller);
        fs::create_directories(h.settings.outputRoot());
        AtomicFile::write(h.settings.originalsDirectory(), "a file where the folder should be");
        auto access = emptyLibrary();
        access.locality = [](const std::vector<std::string>& ids, bool) {
            std::map<std::string, bool> local;
            for (const auto& id : ids) local[id] = true;
            return local;
        };
        start(std::move(access));
        EXPECT_TRUE(pumpUntil(h.main, [&] { return model->queue().leftoversSwept(); }));
        auto photo = jpegPhoto(identifier, std::int64_t(fs::file_size(original)), 640, 480);
        photo.filename = "IMG_1064.JPG";
        return photo;
    }

    // Adds the photo through the model's own request and runs the queue until its job ended.
    const EncodeJob& runPhoto(const PhotoCandidate& photo) {
        model->enqueuer().enqueue({MediaItem(photo)});
        const auto ended = [&] {
            const auto& jobs = model->queue().jobs();
            return !model->queue().isActive() && !jobs.empty() && jobs.back().run.status != JobStatus::pending &&
                   jobs.back().run.status != JobStatus::running;
        };
        EXPECT_TRUE(pumpUntil(h.main, [&] {
            if (model->queue().pendingCount() > 0 && !model->queue().isActive()) model->queue().start();
            return model->photoRunChecker().pending() || ended();
        }));
        EXPECT_EQ(model->photoRunChecker().pending(), std::nullopt) << "a photo on this computer that fits is queued at once";
        return model->queue().jobs().back();
    }
};

} // namespace

TEST_F(ClearedJob, AFailureInOriginalsClearedAndAddedAgainLeavesOneCopyAndNothingInTemp) {
    const auto original = bestQualityPhoto();
    SKIP_WITHOUT(original);
    const PhotoCandidate photo = startWithOriginalsBlocked(original);
    const fs::path compressed = h.settings.compressedDirectory(), temp = h.settings.temporaryDirectory();

    const EncodeJob& failed = runPhoto(photo);
    ASSERT_EQ(failed.run.status, JobStatus::failed);
    const std::string sentence = failed.run.error.value_or("");
    ASSERT_TRUE(sentence.starts_with("The copy passed validation, but the original could not be saved to Originals"))
        << sentence;
    const auto copies = namesIn(compressed);
    ASSERT_EQ(copies.size(), 1u);
    const auto exports = namesIn(temp);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_NE(sentence.find((temp / exports.front()).string() + "/"), std::string::npos) << "the export it keeps";

    // A run of another job of the item, in a process killed after its move: the lock beside the
    // journal, which this process's queue holds for its jobs, proves it gone to the removal too.
    const fs::path killedRunsCopy = compressed / "IMG_1064 killed__Pressbloom.heic";
    writeFile(killedRunsCopy, "a killed run's copy");
    const fs::path journal = h.settings.journalPath();
    Journal(journal).append({.timestamp = Seconds(Clock::now().time_since_epoch()).count(),
                             .status = Journal::placing,
                             .assetIdentifier = failed.source.journalKey(),
                             .filename = "IMG_1064.JPG",
                             .compressedPath = killedRunsCopy.string(),
                             .placedFile = UnfinishedPlacings::identityOf(killedRunsCopy),
                             .run = "00000000-0000-0000-0000-000000000000/1",
                             .lockFile = JournalLocks::lockIdentity(JournalLocks::fileFor(journal))});

    fs::remove(h.settings.originalsDirectory());
    model->jobs().clear(JobsModel::Scope::failed);
    EXPECT_TRUE(model->queue().jobs().empty());

    // Added again at once: the new job's run comes after the removal of what the cleared one left.
    const EncodeJob& done = runPhoto(photo);
    ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
    EXPECT_EQ(model->queue().jobs().size(), 1u);
    EXPECT_EQ(namesIn(compressed), copies) << "one copy, under the first job's name";
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{}) << "the cleared job's export went with it";
    EXPECT_EQ(namesIn(h.settings.originalsDirectory()).size(), 1u);
}

// A failed job cleared while a new job of its item runs, past the move of the new copy: what the
// failed run left goes (its copy before the new one is imported, the export it kept once the new
// run ends), the new copy takes the first name back, and the new run's "validated" line finishes
// only its own copy.
TEST_F(ClearedJob, AFailedJobClearedWhileANewRunOfItsItemWorksLeavesOneCopyAndNothingInTemp) {
    const auto original = bestQualityPhoto();
    SKIP_WITHOUT(original);
    const PhotoCandidate photo = startWithOriginalsBlocked(original);
    const fs::path compressed = h.settings.compressedDirectory(), temp = h.settings.temporaryDirectory();
    ASSERT_EQ(runPhoto(photo).run.status, JobStatus::failed);
    const auto copies = namesIn(compressed);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(namesIn(temp).size(), 1u);
    fs::remove(h.settings.originalsDirectory());

    // The new run waits to import, its copy in place and its original archived.
    AsyncMutex& library = model->processor().libraryAccess();
    library.lock();
    model->enqueuer().enqueue({MediaItem(photo)});
    ASSERT_TRUE(pumpUntil(h.main, [&] {
        if (model->queue().pendingCount() > 0 && !model->queue().isActive()) model->queue().start();
        return library.waitingCount() > 0;
    }));
    model->jobs().clear(JobsModel::Scope::failed);
    ASSERT_EQ(model->queue().jobs().size(), 1u);
    library.unlock();

    ASSERT_TRUE(pumpUntil(h.main, [&] { return !model->queue().isActive(); }));
    const EncodeJob& done = model->queue().jobs().back();
    ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
    const auto copyAlone = [&] { return namesIn(compressed).size() == 1 && namesIn(temp).empty(); };
    EXPECT_TRUE(pumpUntil(h.main, copyAlone, std::chrono::seconds(10))) << "the cleared run's copy and export went once the new run ended";
    EXPECT_EQ(namesIn(compressed), copies) << "one copy, under the first job's name";
    EXPECT_EQ(namesIn(compressed), std::vector<std::string>{fs::path(done.result.outputPath.value_or("")).filename().string()});
}
