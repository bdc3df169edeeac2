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

#include <optional>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// The kinds of library item whose copy takes a name in the Compressed folder.
enum class Item { photo, livePhoto, video };

std::string nameOf(Item item) {
    switch (item) {
    case Item::photo: return "Photo";
    case Item::livePhoto: return "LivePhoto";
    case Item::video: return "Video";
    }
    return {};
}

// The files of an item of that kind named IMG_1064, as the library holds them: type, file, name.
struct ItemFile {
    int type;
    fs::path file;
    std::string name;
};
std::vector<ItemFile> filesOf(Item item) {
    switch (item) {
    case Item::photo: return {{1, bestQualityPhoto(), "IMG_1064.JPG"}};
    case Item::livePhoto: return {{1, generatedPhoto(), "IMG_1064.JPG"}, {9, roomyLiveVideo(), "IMG_1064.MOV"}};
    case Item::video: return {{2, generatedVideo(), "IMG_1064.MOV"}};
    }
    return {};
}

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

    // A library item of the kind, with a file where the Originals folder should be, so its job
    // fails after its copy is in place; the model started on it.
    MediaItem startWithOriginalsBlocked(Item kind) {
        const auto files = filesOf(kind);
        std::vector<std::pair<int, fs::path>> resources;
        for (const auto& file : files) resources.emplace_back(file.type, file.file);
        const auto identifier = add(resources, [&](photos::AssetCreation& c) {
            for (std::size_t i = 0; i < files.size(); ++i) c.resources[i].originalFilename = files[i].name;
        });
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
        const auto bytes = std::int64_t(fs::file_size(files.front().file));
        if (kind == Item::video) {
            VideoCandidate video;
            video.id = identifier;
            video.filename = files.front().name;
            video.pixelWidth = 320;
            video.pixelHeight = 240;
            video.sizeBytes = bytes;
            video.duration = Seconds{1};
            return MediaItem(video);
        }
        auto photo = jpegPhoto(identifier, bytes, 640, 480);
        photo.filename = files.front().name;
        if (kind == Item::livePhoto) photo.mediaSubtypes |= PhotoSubtype::live;
        return MediaItem(photo);
    }

    // Adds the item through the model's own request and runs the queue until its job ended.
    const EncodeJob& run(const MediaItem& item) {
        model->enqueuer().enqueue({item});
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

class ClearedDuringRerun : public ClearedJob, public ::testing::WithParamInterface<Item> {};

} // namespace

TEST_F(ClearedJob, AFailureInOriginalsClearedAndAddedAgainLeavesOneCopyAndNothingInTemp) {
    SKIP_WITHOUT(filesOf(Item::photo).front().file);
    const MediaItem photo = startWithOriginalsBlocked(Item::photo);
    const fs::path compressed = h.settings.compressedDirectory(), temp = h.settings.temporaryDirectory();

    const EncodeJob& failed = run(photo);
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
    const EncodeJob& done = run(photo);
    ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
    EXPECT_EQ(model->queue().jobs().size(), 1u);
    EXPECT_EQ(namesIn(compressed), copies) << "one copy, under the first job's name";
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{}) << "the cleared job's export went with it";
    EXPECT_EQ(namesIn(h.settings.originalsDirectory()).size(), 1u);
}

// A failed job cleared while a new job of its item runs, past the move of the new copy: what the
// failed run left goes (its copy before the new one is imported, the export it kept once the new
// run ends), the new copy takes the first names back, every file of it, and the new run's
// "validated" line finishes only its own copy.
TEST_P(ClearedDuringRerun, AFailedJobClearedWhileANewRunOfItsItemWorksLeavesOneCopyAndNothingInTemp) {
    for (const auto& file : filesOf(GetParam())) SKIP_WITHOUT(file.file);
    const MediaItem item = startWithOriginalsBlocked(GetParam());
    const fs::path compressed = h.settings.compressedDirectory(), temp = h.settings.temporaryDirectory();
    const EncodeJob& failed = run(item);
    ASSERT_EQ(failed.run.status, JobStatus::failed) << failed.run.error.value_or("");
    const auto copies = namesIn(compressed);
    ASSERT_FALSE(copies.empty());
    ASSERT_EQ(namesIn(temp).size(), 1u);
    fs::remove(h.settings.originalsDirectory());

    // The new run waits to import, its copy in place and its original archived.
    AsyncMutex& library = model->processor().libraryAccess();
    std::optional<AsyncMutex::Held> held(std::in_place, library); // let go on every way out
    model->enqueuer().enqueue({item});
    // A run that does not wait for the library ends on its own: the wait ends then too.
    const auto newRunEnded = [&] {
        const auto& jobs = model->queue().jobs();
        return jobs.size() > 1 && jobs.back().run.status != JobStatus::pending &&
               jobs.back().run.status != JobStatus::running;
    };
    ASSERT_TRUE(pumpUntil(h.main, [&] {
        if (model->queue().pendingCount() > 0 && !model->queue().isActive()) model->queue().start();
        return library.waitingCount() > 0 || newRunEnded();
    }));
    ASSERT_EQ(library.waitingCount(), 1u) << "the new run went on while the library was held";
    model->jobs().clear(JobsModel::Scope::failed);
    ASSERT_EQ(model->queue().jobs().size(), 1u);
    held.reset();

    ASSERT_TRUE(pumpUntil(h.main, [&] { return !model->queue().isActive(); }));
    const EncodeJob& done = model->queue().jobs().back();
    ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
    const auto copyAlone = [&] { return namesIn(compressed).size() == copies.size() && namesIn(temp).empty(); };
    EXPECT_TRUE(pumpUntil(h.main, copyAlone, std::chrono::seconds(10))) << "the cleared run's copy and export went once the new run ended";
    EXPECT_EQ(namesIn(compressed), copies) << "one copy, under the first job's names";
    const auto output = fs::path(done.result.outputPath.value_or("")).filename().string();
    EXPECT_TRUE(std::find(copies.begin(), copies.end(), output) != copies.end()) << output << " is not a first name";
}

INSTANTIATE_TEST_SUITE_P(Items, ClearedDuringRerun, ::testing::Values(Item::photo, Item::livePhoto, Item::video),
                         [](const auto& info) { return nameOf(info.param); });
