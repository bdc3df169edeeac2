// The whole road as the UI drives it, headless: a library of videos and photos made with
// shrinkwell-library, scanned, everything queued and run with the real processor and tools, the
// originals moved to Recently Deleted once their copies are in, Recently Deleted purged, and the
// library smaller with nothing lost: every original's bytes are still in Originals.
#include "appmodel/jobs/HeldSpace.h"
#include "appmodel/overview/OverviewStore.h"
#include "library/LibraryDeletion.h"
#include "library/PhotoLibraryService.h"
#include "queue/Journal.h"
#include "runtime/Sha256.h"

#include "AppModelTestSupport.h"
#include "DiscoveredTools.h"
#include "LibraryFixtures.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

fs::path libraryProgram() { return bundledProgram("shrinkwell-library"); }

// A clip with room to shrink: an x265 copy of a lightly compressed pattern would come out larger.
fs::path roomyClip(const std::string& name, const std::string& source) {
    return generatedMedia(name, {"-f", "lavfi", "-i", source + "=size=320x240:rate=30:duration=1", "-c:v", "libx264",
                                 "-crf", "8", "-pix_fmt", "yuv420p"});
}

// A photo big enough for the photo list, which leaves out photos under 200 KB, with room to shrink:
// a smooth pattern at the best JPEG quality without chroma subsampling.
fs::path roomyPhoto() {
    return generatedMedia("library-photo-roomy.jpg", {"-f", "lavfi", "-i", "testsrc2=size=1920x1440:duration=1", "-vf",
                                                      "format=yuvj444p", "-frames:v", "1", "-q:v", "1"});
}

// Another such photo, of other colours: an edit's render, or a second photo of the library.
fs::path huedPhoto() {
    return generatedMedia("library-edited-render.jpg", {"-f", "lavfi", "-i", "testsrc2=size=1920x1440:duration=1", "-vf",
                                                        "hue=h=90,format=yuvj444p", "-frames:v", "1", "-q:v", "1"});
}

// The bytes the library keeps for its assets; its database is left out, whose size follows its log.
std::uintmax_t assetBytes(const fs::path& library) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(library)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("library.db")) continue;
        total += entry.file_size();
    }
    return total;
}

std::vector<std::string> digestsOf(const std::string& identifier) {
    std::vector<std::string> out;
    auto asset = PhotoLibraryService::sharedLibrary()->asset(identifier);
    if (!asset) return out;
    for (const auto& r : PhotoLibraryService::resources(*asset)) out.push_back(sha256Hex(readFile(r.localPath)));
    return out;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        if (!fs::exists(libraryProgram())) GTEST_SKIP() << "shrinkwell-library is not built at " << libraryProgram();
    }
    void TearDown() override {
        model.reset();
        PhotoLibraryService::setDeletionConfirmation(nullptr);
        PhotoLibraryService::setSharedLibrary(nullptr);
    }

    int tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), libraryProgram().string());
        return runCommand(arguments);
    }

    // The library as a user makes it: created, then the camera's files imported under their names.
    void makeLibrary(const std::vector<std::pair<fs::path, std::string>>& files) {
        ASSERT_EQ(tool({"create", libraryFolder.string()}), 0);
        std::vector<std::string> import{"import", libraryFolder.string()};
        fs::create_directories(h.folder / "camera");
        for (const auto& [file, name] : files) {
            fs::copy_file(file, h.folder / "camera" / name);
            import.push_back((h.folder / "camera" / name).string());
        }
        ASSERT_EQ(tool(import), 0);
        ASSERT_EQ(PhotoLibraryService::openLibrary(libraryFolder).status, PhotoLibraryService::AuthorizationStatus::authorized);
    }

    // A user who wants the space back: originals go once their copies are in. The fastest x265
    // preset keeps the encodes cheap, and the user allows every move to Recently Deleted.
    void wantTheSpaceBack() {
        h.settings.setDeleteOriginalsWhenDone(true);
        h.settings.setSpeedMode(SpeedMode::custom);
        h.settings.setEncoder(Encoder::libx265);
        h.settings.setPreset("ultrafast");
        PhotoLibraryService::setDeletionConfirmation([this](const std::vector<photos::Asset>& assets) {
            std::lock_guard guard(confirmationLock);
            std::vector<std::string> ids;
            for (const auto& a : assets) ids.push_back(a.localIdentifier);
            confirmations.push_back(ids);
            return true;
        });
    }

    void startModel() {
        auto options = h.options();
        options.discoverTools = [t = tools] { return t; };
        model = std::make_unique<AppModel>(h.main, PhotoLibraryAccess::live(), std::move(options));
    }

    void scan() {
        model->scan().startAudit(ScanMode::shown);
        ASSERT_TRUE(pumpUntil(h.main, [&] { return model->scan().hasLibrary() && !model->scan().isScanning(); }))
            << "the scan did not end";
    }

    // Shows the photo library once the photos' sizes are read, and waits for `count` photos listed.
    void listPhotos(std::size_t count) {
        ASSERT_TRUE(pumpUntil(h.main, [&] { return model->scan().photoScanComplete() && !model->photoResolver().isRunning(); }))
            << "the photos' sizes were not read";
        model->setLibraryKind(MediaKind::photo);
        // The sizes are read: the list follows within a few turns, so a photo left out fails in a minute,
        // not at the limit of a whole run's work.
        ASSERT_TRUE(pumpUntil(h.main, [&] { return model->photoList().filteredPhotoItems().size() == count; },
                              std::chrono::seconds(60)))
            << model->photoList().filteredPhotoItems().size() << " photos listed";
    }

    // Pumps until the queue holds `jobs` jobs and ran them all, and, when the settings move them, the
    // originals of the completed ones went or the automatic move said why not; or until a photo run
    // waits for the user.
    bool runToTheEnd(std::size_t jobs) {
        return pumpUntil(
            h.main,
            [&] {
                if (model->photoRunChecker().pending()) return true;
                if (model->queue().isActive() || model->queue().jobs().size() < jobs) return false;
                if (model->originalsDeletion().error()) return true;
                for (const auto& job : model->queue().jobs()) {
                    if (job.run.status == JobStatus::pending || job.run.status == JobStatus::running) return false;
                    if (h.settings.deleteOriginalsWhenDone() && job.run.status == JobStatus::completed &&
                        !job.result.originalDeletedAt)
                        return false;
                }
                return true;
            });
    }

    // The digests of the files a job kept in Originals; each must be there.
    std::multiset<std::string> archivedDigests(const EncodeJob& job) {
        const auto paths = job.result.originalPaths.value_or(
            job.result.originalPath ? std::vector<std::string>{*job.result.originalPath} : std::vector<std::string>{});
        std::multiset<std::string> archived;
        for (const auto& path : paths) {
            EXPECT_TRUE(path.starts_with(h.settings.originalsDirectory().string())) << path;
            archived.insert(sha256Hex(readFile(path)));
        }
        return archived;
    }

    std::string describeJobs() {
        std::string text;
        for (const auto& job : model->queue().jobs())
            text += job.snapshot.filename + ": " + rawValue(job.run.status) + " " + job.run.error.value_or("") + "\n";
        return text;
    }

    ModelHarness h;
    fs::path libraryFolder = h.folder / "Library";
    Toolchain tools;
    std::unique_ptr<AppModel> model;
    std::mutex confirmationLock;
    std::vector<std::vector<std::string>> confirmations;
};

// Every road a new user takes, at the settings the program starts with (the videos take the measured
// route, which places its encode in a scratch folder before the copy's name), through the queue, its
// gates, the processor and the end check: one run of a local video, a library video, a photo, a Live
// Photo and an edited photo. Each completes with one copy under its first name, its original kept
// where the settings say, nothing left in the work folder and no error in the journal.
class DefaultRoads : public EndToEnd {
protected:
    struct Road {
        std::string what;
        MediaSource source;
        std::vector<std::string> copies;          // the copy's files in Compressed at their first names, the job's first
        std::vector<std::string> originalDigests; // the files Originals keeps for it; none for a local file
    };

    void runEveryRoad() {
        const auto video = roomyClip("library-roomy-testsrc2.mov", "testsrc2");
        const auto photo = roomyPhoto();
        const auto still = generatedPhoto();
        const auto motion = roomyLiveVideo();
        const auto render = huedPhoto();
        for (const auto* file : {&video, &photo, &still, &motion, &render}) SKIP_WITHOUT(*file);
        const auto plist = h.folder / "Adjustments.plist";
        writeFile(plist, adjustmentPlist());
        makeLibrary({{video, "IMG_0001.MOV"}, {photo, "IMG_0003.JPG"}});
        auto& library = *PhotoLibraryService::sharedLibrary();
        const auto live = addAsset(library, {{1, still}, {9, motion}}, [](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0004.JPG";
            c.resources[1].originalFilename = "IMG_0004.MOV";
        });
        const auto edited = addAsset(library, {{1, photo}, {5, render}, {7, plist}}, [](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0005.JPG";
            c.resources[1].originalFilename = "FullSizeRender.jpg";
            c.resources[2].originalFilename = "Adjustments.plist";
        });
        const auto local = h.folder / "videos" / "Clip.mov";
        fs::create_directories(local.parent_path());
        fs::copy_file(video, local);
        const auto localDigest = sha256Hex(readFile(local));

        startModel();
        model->localLibrary().add({local});
        ASSERT_TRUE(pumpUntil(h.main, [&] {
            const auto& files = model->localLibrary().files();
            return files.size() == 1 && (files.front().probe || files.front().problem);
        })) << "the local file was not read";
        scan();
        listPhotos(3);

        std::vector<MediaItem> items{MediaItem(model->localLibrary().files().front())};
        for (const auto& item : model->videoList().videoItems()) items.push_back(item);
        for (const auto& item : model->photoList().filteredPhotoItems()) items.push_back(*item);
        ASSERT_EQ(items.size(), 5u);
        const auto roadOf = [&](const MediaItem& item) -> Road {
            if (item.source.isFile()) return {"a local video", item.source, {"Clip__Pressbloom.mov"}, {}};
            const auto& id = *item.source.identifier();
            const auto stem = fs::path(item.snapshot().filename).stem().string() + "__" +
                              PhotoLibraryService::shortKey(id) + "__Pressbloom";
            const auto digests = digestsOf(id);
            // A Live Photo's job names its video; its still goes beside it.
            if (id == live) return {"a Live Photo", item.source, {stem + ".mov", stem + ".jpg"}, digests};
            // The copy carries the edit, so Originals keeps the unedited photo.
            if (id == edited)
                return {"an edited photo", item.source, {stem + ".heic", stem + ".edited.heic", stem + ".AAE"},
                        {sha256Hex(readFile(photo))}};
            if (item.kind == MediaKind::video) return {"a library video", item.source, {stem + ".mov"}, digests};
            return {"a library photo", item.source, {stem + ".heic"}, digests};
        };
        std::vector<Road> roads;
        for (const auto& item : items) roads.push_back(roadOf(item));

        model->enqueuer().enqueue(items);
        ASSERT_TRUE(runToTheEnd(items.size())) << "the run did not end:\n" << describeJobs();
        ASSERT_EQ(model->photoRunChecker().pending(), std::nullopt) << "a run that fits asks nothing";

        const auto journal = JournalCache::shared().records(h.settings.journalPath());
        std::set<std::string> copies;
        for (const auto& road : roads) {
            SCOPED_TRACE(road.what);
            const auto& jobs = model->queue().jobs();
            const auto at = std::ranges::find(jobs, road.source, &EncodeJob::source);
            ASSERT_NE(at, jobs.end());
            const auto& job = *at;
            EXPECT_EQ(rawValue(job.run.status), "completed") << job.run.error.value_or("");
            if (job.run.status != JobStatus::completed || !job.result.outputPath) continue; // the other rows still tell
            EXPECT_EQ(fs::path(*job.result.outputPath).filename(), road.copies.front());
            copies.insert(road.copies.begin(), road.copies.end());
            EXPECT_EQ(archivedDigests(job),
                      std::multiset<std::string>(road.originalDigests.begin(), road.originalDigests.end()));
            if (road.source.isFile()) {
                EXPECT_EQ(sha256Hex(readFile(local)), localDigest) << "a local original stays where it is, as it was";
            } else {
                EXPECT_TRUE(job.result.importedAssetIdentifier);
                EXPECT_EQ(job.result.importVerified, true);
            }
            for (const auto& line : journal)
                EXPECT_FALSE(line.assetIdentifier == road.source.journalKey() && line.status == Journal::error)
                    << line.message.value_or("");
        }
        std::set<std::string> inCompressed;
        for (const auto& entry : fs::directory_iterator(h.settings.compressedDirectory()))
            inCompressed.insert(entry.path().filename().string());
        EXPECT_EQ(inCompressed, copies) << "one copy of each, at its first name, and no scratch folder";
        std::vector<std::string> leftInTemp;
        if (fs::exists(h.settings.temporaryDirectory()))
            for (const auto& entry : fs::recursive_directory_iterator(h.settings.temporaryDirectory()))
                leftInTemp.push_back(entry.path().string());
        EXPECT_EQ(leftInTemp, std::vector<std::string>{});
    }
};

} // namespace

TEST_F(DefaultRoads, EveryRoadCompletesWithOneCopyAtItsFirstName) { runEveryRoad(); }

TEST_F(DefaultRoads, EveryRoadCompletesWithCompressedOnAnotherDisk) {
    const auto away = tempDirOnAnotherDisk(h.folder.path());
    if (!away) GTEST_SKIP() << "no second file system (/dev/shm) to put the Compressed folder on";
    fs::create_directories(h.settings.outputRoot());
    fs::create_directory_symlink(away->path(), h.settings.compressedDirectory());
    runEveryRoad();
}

TEST_F(EndToEnd, VideosAndPhotosAreReplacedByTheirCopiesAndTheLibraryShrinksWithEveryOriginalKeptInOriginals) {
    const auto bars = roomyClip("library-roomy-testsrc2.mov", "testsrc2");
    const auto pattern = roomyClip("library-roomy-testsrc.mov", "testsrc");
    const auto photo = roomyPhoto();
    const auto still = generatedPhoto();
    const auto motion = roomyLiveVideo();
    for (const auto* file : {&bars, &pattern, &photo, &still, &motion}) SKIP_WITHOUT(*file);
    makeLibrary({{bars, "IMG_0001.MOV"}, {pattern, "IMG_0002.MOV"}, {photo, "IMG_0003.JPG"}});
    // A Live Photo: its still and its motion in one asset, as a phone leaves it (an import pairs them
    // only by the phone's own marker, which a generated still lacks).
    auto& library = *PhotoLibraryService::sharedLibrary();
    addAsset(library, {{1, still}, {9, motion}}, [](photos::AssetCreation& c) {
        c.resources[0].originalFilename = "IMG_0004.JPG";
        c.resources[1].originalFilename = "IMG_0004.MOV";
    });
    wantTheSpaceBack();
    startModel();
    scan();
    listPhotos(2);

    auto items = model->videoList().videoItems();
    ASSERT_EQ(items.size(), 2u);
    const auto& photos = model->photoList().filteredPhotoItems();
    for (const auto& photo : photos) items.push_back(*photo);
    std::map<std::string, std::vector<std::string>> originals; // identifier -> digests of its files
    for (const auto& item : items) originals[*item.source.identifier()] = digestsOf(*item.source.identifier());
    const auto before = assetBytes(libraryFolder);

    EXPECT_EQ(model->enqueuer().enqueue(items), 2) << "the videos at once; the photos after their run check";
    ASSERT_TRUE(runToTheEnd(items.size())) << "the run did not end:\n" << describeJobs();
    ASSERT_EQ(model->photoRunChecker().pending(), std::nullopt) << "a run that fits asks nothing";
    ASSERT_EQ(model->originalsDeletion().error(), std::nullopt);

    std::vector<std::string> copies;
    for (const auto& job : model->queue().jobs()) {
        SCOPED_TRACE(job.snapshot.filename);
        ASSERT_EQ(rawValue(job.run.status), "completed") << job.run.error.value_or("");
        ASSERT_TRUE(job.result.importedAssetIdentifier);
        EXPECT_EQ(job.result.importVerified, true);
        EXPECT_TRUE(job.result.originalDeletedAt);
        const auto original = library.asset(*job.source.identifier());
        ASSERT_TRUE(original);
        EXPECT_TRUE(original->isTrashed()) << "the original waits in Recently Deleted";
        copies.push_back(*job.result.importedAssetIdentifier);
    }
    {
        // The user was asked about every original once, and about nothing else.
        std::lock_guard guard(confirmationLock);
        std::multiset<std::string> asked;
        for (const auto& request : confirmations) asked.insert(request.begin(), request.end());
        std::multiset<std::string> expected;
        for (const auto& [identifier, _] : originals) expected.insert(identifier);
        EXPECT_EQ(asked, expected);
    }
    int deletedLines = 0;
    for (const auto& record : JournalCache::shared().records(h.settings.journalPath()))
        if (record.status == "original_deleted") ++deletedLines;
    EXPECT_EQ(deletedLines, int(items.size()));

    ASSERT_EQ(tool({"purge", libraryFolder.string(), "--older-than", "0"}), 0);

    EXPECT_LT(assetBytes(libraryFolder), before) << "the library uses less disk";
    for (const auto& [identifier, _] : originals) EXPECT_FALSE(library.asset(identifier)) << "purged: " << identifier;
    for (const auto& copy : copies) {
        auto asset = library.asset(copy);
        ASSERT_TRUE(asset) << "the copy stays";
        EXPECT_FALSE(asset->isTrashed());
        EXPECT_FALSE(digestsOf(copy).empty());
    }
    // Nothing is lost: the bytes of every original file are in Originals, where its job says.
    for (const auto& job : model->queue().jobs()) {
        SCOPED_TRACE(job.snapshot.filename);
        const auto& kept = originals.at(*job.source.identifier());
        EXPECT_EQ(archivedDigests(job), std::multiset<std::string>(kept.begin(), kept.end()));
    }
    EXPECT_TRUE(library.verifyIntegrity().empty());
}

// Each run of a photo compressed again leaves its copy in Compressed beside the copy the library
// took: the figure of copies kept there is the bytes the folder holds, however the list reached it.
TEST_F(EndToEnd, CopiesKeptInCompressedAfterCompressingAgainAreTheBytesTheFolderHolds) {
    const auto photo = roomyPhoto();
    const auto other = huedPhoto();
    for (const auto* file : {&photo, &other}) SKIP_WITHOUT(*file);
    makeLibrary({{photo, "IMG_0003.JPG"}, {other, "IMG_0004.JPG"}});
    startModel();
    scan();
    listPhotos(2);
    std::vector<MediaItem> items;
    for (const auto& item : model->photoList().filteredPhotoItems()) items.push_back(*item);
    model->enqueuer().enqueue(items);
    ASSERT_TRUE(runToTheEnd(2)) << describeJobs();
    std::set<std::string> first;
    for (const auto& job : model->queue().jobs()) first.insert(job.id);
    ASSERT_EQ(model->enqueuer().compressAgain(first), 2);
    ASSERT_TRUE(runToTheEnd(4)) << describeJobs();

    std::int64_t inFolder = 0;
    for (const auto& entry : fs::directory_iterator(h.settings.compressedDirectory()))
        if (entry.is_regular_file()) inFolder += std::int64_t(entry.file_size());
    for (const auto& job : model->queue().jobs()) {
        SCOPED_TRACE(job.snapshot.filename);
        EXPECT_EQ(rawValue(job.run.status), "completed") << job.run.error.value_or("");
        ASSERT_TRUE(job.result.outputPath) << "each run's copy stays in Compressed";
        EXPECT_EQ(std::int64_t(fs::file_size(*job.result.outputPath)), job.result.outputSize.value_or(0));
    }
    EXPECT_EQ(HeldSpace::of(model->queue().countedTotals(), {}, {}).inCompressed, inFolder);
    EXPECT_EQ(HeldSpace::of(model->queue().jobs(), {}, {}).inCompressed, inFolder);
}


// The overview keeps its figures while another screen is shown. Drawn again once the photos it counted
// as waiting in the queue were done and their originals moved to Recently Deleted, it offers none of
// them, from the moment it appears, however long the library takes to tell of the move.
TEST_F(EndToEnd, TheOverviewOffersNoPhotoWhoseOriginalWasMovedWhileItWasNotShown) {
    const auto photo = roomyPhoto();
    const auto other = huedPhoto();
    for (const auto* file : {&photo, &other}) SKIP_WITHOUT(*file);
    makeLibrary({{photo, "IMG_0003.JPG"}, {other, "IMG_0004.JPG"}});
    PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return true; });
    h.settings.setStartQueueAutomatically(false);
    startModel();
    scan();
    listPhotos(2);
    auto& store = model->overviewStore();
    const auto offered = [&] {
        int count = 0;
        for (const auto& line : store.figures()->data.photos) count += line.count;
        return count;
    };
    // Settles what waits on the virtual clock and the store's computation, then `done` holds.
    const auto settle = [&](auto done) {
        return pumpUntil(h.main, [&] {
            h.main.advance(OverviewStore::settleDelay);
            return store.figures() && done();
        });
    };

    std::vector<MediaItem> items;
    for (const auto& item : model->photoList().filteredPhotoItems()) items.push_back(*item);
    model->enqueuer().enqueue(items);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->queue().count(JobStatus::pending) == 2; }));
    store.setWatched(true);
    ASSERT_TRUE(settle([&] { return !store.figures()->data.photos.empty() && store.figures()->data.photos[0].queued == 2; }))
        << "both photos wait in the queue";
    store.setWatched(false);

    model->queue().start();
    ASSERT_TRUE(runToTheEnd(2)) << describeJobs();
    std::set<std::string> ids;
    for (const auto& job : model->queue().jobs()) ids.insert(job.id);
    bool moved = false;
    model->originalsDeletion().move(ids, {}, [&](const std::optional<std::string>& refusal) {
        EXPECT_EQ(refusal, std::nullopt);
        moved = true;
    });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return moved; }));

    store.setWatched(true);
    ASSERT_TRUE(store.figures());
    EXPECT_EQ(offered(), 0) << "as the page appears";
    const int before = store.computationsStarted();
    EXPECT_TRUE(settle([&] { return store.computationsStarted() > before; }));
    EXPECT_TRUE(settle([&] { return model->photoList().photoIndex().photos.empty(); })) << "the library told of the move";
    EXPECT_EQ(offered(), 0) << "once counted again";
    store.setWatched(false);
}
