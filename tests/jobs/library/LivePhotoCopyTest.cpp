// Live Photos of a library built in a temporary folder, run whole through the job processor: the
// pair compressed, marked, saved and imported as one Live Photo beside its original; the names
// beside the copy planned with it; a copy made from the edited pair; a cancel at each step; and
// the real phone pair, whose pairing must survive the import.
#include "jobs/library/LivePhotoCopy.h"

#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "library/ImportCopy.h"
#include "photo/PhotoEncoder.h"
#include "runtime/AtomicFile.h"
#include "runtime/NotPlaced.h"
#include "runtime/Text.h"
#include "video/live/LivePhotoPipeline.h"

#include "LibraryJobFixture.h"
#include "ReadOnlyFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

class LivePhotoCopyTest : public LibraryJobTest {
protected:
    void SetUp() override {
        LibraryJobTest::SetUp();
        if (IsSkipped()) return;
        if (still.empty() || video.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    }

    // A Live Photo of the generated pair, and any further resources (an edit's files).
    std::string addLive(const std::vector<std::pair<int, fs::path>>& more = {},
                        const std::function<void(photos::AssetCreation&)>& configure = {}) {
        std::vector<std::pair<int, fs::path>> files{{1, still}, {9, video}};
        files.insert(files.end(), more.begin(), more.end());
        return addAsset(*library, files, [&](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0100.JPG";
            c.resources[1].originalFilename = "IMG_0100.MOV";
            if (configure) configure(c);
        });
    }
    EncodeJob liveJob(const std::string& identifier) const { return job(identifier, MediaKind::livePhoto, "IMG_0100.JPG"); }
    // The copy's stem: the exported video's name, which carries the asset's short key.
    static std::string copyStem(const std::string& identifier) {
        return "IMG_0100__" + PhotoLibraryService::shortKey(identifier) + "__Pressbloom";
    }
    std::vector<std::string> partials() const {
        std::vector<std::string> found;
        for (const auto& name : entriesIn(root / "Compressed"))
            if (name.find(".partial.") != std::string::npos) found.push_back(name);
        return found;
    }

    fs::path still = generatedPhoto();
    fs::path video = roomyLiveVideo();
};

} // namespace

TEST(LivePhotoVideoQuality, TheVideoQualityFollowsThePhotoQuality) {
    EXPECT_EQ(LivePhotoCopy::videoQuality(0.85), 0.7);
    EXPECT_EQ(LivePhotoCopy::videoQuality(0.75), 0.65);
    EXPECT_EQ(LivePhotoCopy::videoQuality(0.6), 0.6);
    EXPECT_EQ(LivePhotoCopy::videoQuality(std::nullopt), 0.65);
    EXPECT_EQ(LivePhotoCopy::videoQuality(0.9), 0.65);
}

TEST_F(LivePhotoCopyTest, APairBecomesOneLivePhotoBesideItsOriginalWithItsFacts) {
    const auto taken = fromUtc(2021, 3, 4, 5, 6, 7);
    const auto original = addLive({}, [&](photos::AssetCreation& c) {
        c.creationDate = taken;
        c.location = photos::Location{35.6586, 139.7454};
        c.isFavorite = true;
        c.title = "Platform";
        c.keywords = std::vector<std::string>{"Trains"};
    });
    const auto other = addAsset(*library, {{1, still}});
    const auto trip = makeAlbum("Trip", {original, other});
    const auto before = fetch(original);

    auto outcome = run(liveJob(original));
    const auto* result = completed(outcome);
    ASSERT_TRUE(result) << describe(outcome);
    ASSERT_TRUE(result->importedAssetIdentifier);
    const auto copy = fetch(*result->importedAssetIdentifier);
    EXPECT_EQ(membersOf(trip), (std::vector<std::string>{original, copy.localIdentifier, other}));
    EXPECT_EQ(copy.creationDate, taken);
    EXPECT_EQ(copy.location, (photos::Location{35.6586, 139.7454}));
    EXPECT_TRUE(copy.isFavorite);
    EXPECT_EQ(copy.title, "Platform");
    EXPECT_EQ(copy.keywords, (std::vector<std::string>{"Trains", "Compressed"}));
    EXPECT_TRUE(copy.mediaSubtypes & photos::Subtype::live) << "the still and its new video stay one Live Photo";
    const auto copyFiles = library->resources(copy.localIdentifier);
    EXPECT_TRUE(std::any_of(copyFiles.begin(), copyFiles.end(), [](const auto& r) { return r.type == 9; }));
    EXPECT_EQ(result->importVerified, true);
    EXPECT_EQ(result->fieldsCopied, true);
    EXPECT_EQ(result->warnings, std::vector<std::string>{});

    EXPECT_EQ(fs::path(result->outputPath).filename(), copyStem(original) + ".mov");
    EXPECT_EQ(entriesIn(root / "Compressed"), (std::vector<std::string>{copyStem(original) + ".jpg", copyStem(original) + ".mov"}));
    ASSERT_TRUE(result->originalPaths);
    EXPECT_EQ(result->originalPaths->size(), 2u) << "the video and the still";
    ASSERT_TRUE(result->pairSizes);
    ASSERT_EQ(result->pairSizes->parts.size(), 2u);
    EXPECT_LT(result->pairSizes->parts[1].after, result->pairSizes->parts[1].before);
    EXPECT_EQ(result->sourceSize - result->outputSize,
              *result->pairSizes->parts[1].before - *result->pairSizes->parts[1].after + *result->pairSizes->parts[0].before -
                  *result->pairSizes->parts[0].after);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "fields_copied", "validated"}));
    EXPECT_EQ(JournalCache::shared().records(root / "journal.jsonl").back().kind, "livePhoto");
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{}) << "nothing is left in the work folder";
    EXPECT_EQ(fetch(original), before) << "the original is untouched";
    EXPECT_EQ(membersOf(*PhotoLibraryService::findAlbum("Pressbloom")), std::vector<std::string>{original});
}

// The pair stays in the work folder when Originals cannot take it, and the failure names both files,
// so the user finds the still as well as the video.
TEST_F(LivePhotoCopyTest, AnOriginalThatCannotBeSavedNamesBothFilesItLeavesBehind) {
    const auto original = addLive();
    fs::create_directories(root);
    AtomicFile::write(root / "Originals", "a file where the folder should be");
    const auto outcome = run(liveJob(original));
    const auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value);
    ASSERT_TRUE(failed) << describe(outcome);
    std::vector<std::string> kept;
    for (const auto& entry : fs::recursive_directory_iterator(work))
        if (entry.is_regular_file()) kept.push_back(entry.path().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u) << "the exported still and video stay";
    EXPECT_NE(failed->message.find(" They are kept at "), std::string::npos) << failed->message;
    for (const auto& path : kept) EXPECT_NE(failed->message.find(path), std::string::npos) << path << " in " << failed->message;
}

// A Live Photo whose video the system refuses to move into the Compressed folder is told as a copy
// that could not be put there, never by our work files' names; nothing is imported, no file of the
// pair is left at its name and no line tells of a move.
TEST_F(LivePhotoCopyTest, APairTheSystemRefusesToMoveIntoPlaceIsToldAsThat) {
    const auto original = addLive();
    std::unique_ptr<ReadOnlyFolder> refusing;
    const auto outcome = run(liveJob(original), {}, [&](const std::string& stage) {
        if (stage == "Checking the Live Photo") refusing = std::make_unique<ReadOnlyFolder>(root / "Compressed");
    });
    ASSERT_TRUE(refusing);
    if (!refusing->made()) GTEST_SKIP() << refusing->reason();
    refusing.reset();
    const fs::path copy = root / "Compressed" / (copyStem(original) + ".mov");
    const NotPlaced refused(copy, ReadOnlyFolder::refusal());
    EXPECT_EQ(describe(outcome),
              "failed: " + JobProblems::copyNotPlaced("IMG_0100.JPG", root / "Compressed", refused, {}));
    EXPECT_EQ(assetCount(), 1);
    for (const auto* ending : {".mov", ".jpg"})
        EXPECT_FALSE(fs::exists(root / "Compressed" / (copyStem(original) + ending))) << ending;
    for (const auto& move : Journal(root / "journal.jsonl").unfinishedMoves())
        EXPECT_NE(move.line.compressedPath, copy.string()) << "a line tells of the move";
}

// A Live Photo that is also a RAW pair is three files. With RAW off it stays whole in the library
// like any RAW pair; with RAW on the copy leaves the RAW file out, so the archive holds all three.
TEST_F(LivePhotoCopyTest, ALivePhotoWithARawFileIsKeptWholeOrArchivedWhole) {
    struct Case {
        bool includeRAW;
        std::optional<std::string> skipped;
        std::vector<std::string> archived; // the extensions in Originals
    };
    const Case cases[] = {
        {false,
         "RAW + JPEG \u2014 kept as is. Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it.",
         {}},
        {true, std::nullopt, {".dng", ".jpg", ".mov"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.includeRAW ? "RAW on" : "RAW off");
        fs::remove_all(root);
        const auto original = addLive({{4, still}}, [](photos::AssetCreation& a) { a.resources[2].originalFilename = "IMG_0100.DNG"; });
        const auto before = assetCount();
        auto theJob = liveJob(original);
        theJob.options.includeRAW = c.includeRAW;

        const auto outcome = run(theJob);
        if (c.skipped) {
            EXPECT_EQ(describe(outcome), "skipped: " + *c.skipped);
            EXPECT_EQ(assetCount(), before) << "nothing was imported";
        } else {
            const auto* result = completed(outcome);
            ASSERT_TRUE(result) << describe(outcome);
            ASSERT_TRUE(result->originalPaths);
            EXPECT_EQ(result->originalPaths->size(), 3u);
        }
        std::vector<std::string> archived;
        for (const auto& name : filesIn(root / "Originals")) archived.push_back(lowercased(fs::path(name).extension().string()));
        std::sort(archived.begin(), archived.end());
        EXPECT_EQ(archived, c.archived);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
    }
}

TEST_F(LivePhotoCopyTest, TheNamesBesideTheCopyArePlannedWithIt) {
    const auto original = addLive();
    const auto stem = copyStem(original);
    fs::create_directories(root / "Compressed");
    AtomicFile::write(root / "Compressed" / (stem + ".jpg"), "the user's own file");

    // Only the still's name is taken: skipping must not write over it.
    auto theJob = liveJob(original);
    theJob.options.collisionPolicy = CollisionPolicy::skip;
    EXPECT_EQ(run(theJob), JobOutcome::skipped(stem + ".jpg already exists in the output folder"));
    EXPECT_EQ(entriesIn(root / "Compressed"), std::vector<std::string>{stem + ".jpg"});
    EXPECT_EQ(readFile(root / "Compressed" / (stem + ".jpg")), "the user's own file");
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});

    // A unique name moves the video and its still on together.
    theJob.options.collisionPolicy = CollisionPolicy::uniqueName;
    theJob.options.importIntoPhotos = false;
    const auto renamed = run(theJob);
    const auto* result = completed(renamed);
    ASSERT_TRUE(result);
    EXPECT_EQ(fs::path(result->outputPath).filename(), stem + " 2.mov");
    EXPECT_EQ(entriesIn(root / "Compressed"), (std::vector<std::string>{stem + " 2.jpg", stem + " 2.mov", stem + ".jpg"}));
    EXPECT_EQ(readFile(root / "Compressed" / (stem + ".jpg")), "the user's own file");
}

// A still photo needs none of the tools, but a Live Photo's pairing is read and written with them.
TEST_F(LivePhotoCopyTest, WithoutTheToolsALivePhotoFailsBeforeAnyWork) {
    const auto original = addLive();
    MediaJobProcessor withoutTools{[] { return std::optional<Toolchain>{}; }, nullptr};
    const auto outcome = withoutTools.process(liveJob(original), {}, {});
    EXPECT_EQ(outcome, JobOutcome::failed(MediaJobProcessor::missingTools()));
    EXPECT_EQ(statuses(), std::vector<std::string>{});
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

// The library pairs an edited still with its video only through the still's identifier.
TEST_F(LivePhotoCopyTest, AnEditedPairWhoseStillHasNoIdentifierIsKeptAsIsWithNothingWritten) {
    const auto adjustments = dir / "Adjustments.plist";
    writeFile(adjustments, "<plist/>");
    const auto original = addLive({{5, still}, {10, video}, {7, adjustments}});
    auto theJob = liveJob(original);
    theJob.options.keepEditsEditable = false;

    const auto outcome = run(theJob);
    const std::string reason =
        "Edited Live Photo \u2014 kept as is: the edited photo has no Live Photo identifier, so the library would not pair it with the video.";
    EXPECT_EQ(outcome, JobOutcome::skipped(reason));
    EXPECT_EQ(statuses(), std::vector<std::string>{"skipped"});
    EXPECT_EQ(JournalCache::shared().records(root / "journal.jsonl").back().message, reason);
    EXPECT_EQ(stages, std::vector<std::string>{"Copying the Live Photo from the library"});
    EXPECT_EQ(entriesIn(root / "Compressed"), std::vector<std::string>{});
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
    EXPECT_EQ(assetCount(), 1);
}

TEST_F(LivePhotoCopyTest, ACancelAtEachStepLeavesTheLibraryConsistentAndNoWorkFiles) {
    const auto original = addLive();
    const auto before = fetch(original);
    const auto beforeFiles = library->resources(original);
    struct Case {
        const char* stage;
        bool imports; // a started import runs to its end, so the job completes
    };
    const Case cases[] = {{"Copying the Live Photo from the library", false},
                          {"Compressing the Live Photo video", false},
                          {"Checking the Live Photo", false},
                          {"Waiting for the library", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        std::stop_source stop;
        auto outcome = run(liveJob(original), stop.get_token(), [&](const std::string& stage) {
            if (stage == c.stage) stop.request_stop();
        });
        if (c.imports) {
            ASSERT_TRUE(completed(outcome)) << describe(outcome);
            EXPECT_EQ(assetCount(), 2);
        } else {
            EXPECT_EQ(outcome, JobOutcome::cancelled());
            EXPECT_EQ(assetCount(), 1) << "nothing was imported";
            EXPECT_EQ(entriesIn(root / "Compressed"), std::vector<std::string>{});
        }
        EXPECT_EQ(partials(), std::vector<std::string>{});
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        EXPECT_EQ(fetch(original), before);
        EXPECT_EQ(library->resources(original), beforeFiles);
        EXPECT_EQ(library->verifyIntegrity(), std::vector<std::string>{});
    }
}

// The phone's pair carries its identifier, timed metadata and key photo mark through the encode,
// and at Balanced its H.264 video comes out smaller, so the pair is replaced.
TEST_F(LivePhotoCopyTest, TheRealPhonePairPassesEveryPairingCheckAndComesOutSmaller) {
    const auto trainStill = sharedFixture("live_photo/train.jpg"), trainVideo = sharedFixture("live_photo/train.mov");
    if (trainStill.empty() || trainVideo.empty())
        GTEST_SKIP() << "the shared fixtures live_photo/train.jpg and train.mov are not there";
    if (!tools.mp4box) GTEST_SKIP() << "no movie assembler (MP4Box or shrinkwell-mp4box) was found";
    const auto original = addAsset(*library, {{1, trainStill}, {9, trainVideo}});
    ASSERT_FALSE(fetch(original).contentIdentifier.empty()) << "the phone pair carries its identifier";

    const auto outcome = run(job(original, MediaKind::livePhoto, "train.jpg"));
    const auto* result = completed(outcome);
    ASSERT_TRUE(result) << describe(outcome);
    ASSERT_TRUE(result->pairSizes);
    ASSERT_EQ(result->pairSizes->parts.size(), 2u);
    EXPECT_LT(result->pairSizes->parts[1].after, result->pairSizes->parts[1].before) << "the video shrinks";
    ASSERT_TRUE(result->importedAssetIdentifier);
    EXPECT_TRUE(fetch(*result->importedAssetIdentifier).mediaSubtypes & photos::Subtype::live);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "fields_copied", "validated"}));
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
    EXPECT_EQ(assetCount(), 2);
}

// `Compressed` may be a link to another disk than the work folder: the still marked in the work
// folder then crosses disks on its way into place, and the journal names the very file that took the
// name, so a photo and a Live Photo each complete with one copy under its first name.
TEST_F(LivePhotoCopyTest, APhotoAndALivePhotoCompleteWithCompressedOnAnotherDisk) {
    const auto away = tempDirOnAnotherDisk(dir.path());
    if (!away) GTEST_SKIP() << "no second file system (/dev/shm) to put the Compressed folder on";
    fs::create_directories(root);
    fs::create_directory_symlink(away->path(), root / "Compressed");
    const auto live = addLive();
    const auto photo = addAsset(*library, {{1, still}},
                                [](photos::AssetCreation& c) { c.resources[0].originalFilename = "IMG_0200.JPG"; });

    for (const auto& [identifier, kind, filename] : {std::tuple{live, MediaKind::livePhoto, "IMG_0100.JPG"},
                                                     std::tuple{photo, MediaKind::photo, "IMG_0200.JPG"}}) {
        SCOPED_TRACE(filename);
        const auto outcome = run(job(identifier, kind, filename));
        const auto* result = completed(outcome);
        ASSERT_TRUE(result) << describe(outcome);
        EXPECT_EQ(result->importVerified, true);
    }
    EXPECT_EQ(entriesIn(away->path()),
              (std::vector<std::string>{"IMG_0100__" + PhotoLibraryService::shortKey(live) + "__Pressbloom.jpg",
                                        "IMG_0100__" + PhotoLibraryService::shortKey(live) + "__Pressbloom.mov",
                                        "IMG_0200__" + PhotoLibraryService::shortKey(photo) + "__Pressbloom.heic"}));
    EXPECT_EQ(assetCount(), 4) << "each copy imported once";
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

// Every file a run placed is checked before the library takes the copy: one found gone or replaced
// fails the job with nothing imported and the original in no album. Lost after the import, the
// failure says what stays in the library.
TEST_F(LivePhotoCopyTest, APlacedFileLostBeforeItsRecordFailsTheJobAndSaysWhatTheLibraryHolds) {
    enum class Lost { still, video, photo };
    struct Case {
        const char* why;
        Lost lost;
        bool replaced; // by a good file of its kind, which the library would take as readily
        const char* stage; // when it is lost
        bool imported;
    };
    const Case cases[] = {
        {"a Live Photo's still removed before the import", Lost::still, false, "Waiting for the library", false},
        {"a Live Photo's video replaced before the import", Lost::video, true, "Waiting for the library", false},
        {"a photo's copy removed before the import", Lost::photo, false, "Waiting for the library", false},
        {"a photo's copy replaced before the import", Lost::photo, true, "Waiting for the library", false},
        {"a Live Photo's still removed after the import", Lost::still, false, "Checking the imported copy", true},
    };
    const fs::path otherPhoto = dir / "other.heic";
    PhotoEncoder::encode(still, otherPhoto, 0.2, std::nullopt);
    const std::map<Lost, fs::path> goodFileOf{{Lost::still, still}, {Lost::video, video}, {Lost::photo, otherPhoto}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto before = assetCount();
        const bool isPhoto = c.lost == Lost::photo;
        const auto original = isPhoto ? addAsset(*library, {{1, still}}, [](photos::AssetCreation& a) {
            a.resources[0].originalFilename = "IMG_0100.JPG";
        })
                                      : addLive();
        const auto stem = root / "Compressed" / copyStem(original);
        const fs::path file = stem.string() + (c.lost == Lost::video ? ".mov" : isPhoto ? ".heic" : ".jpg");
        const auto outcome = run(job(original, isPhoto ? MediaKind::photo : MediaKind::livePhoto, "IMG_0100.JPG"), {},
                                 [&](const std::string& stage) {
                                     if (stage != c.stage) return;
                                     fs::remove(file);
                                     if (c.replaced) fs::copy_file(goodFileOf.at(c.lost), file);
                                 });
        const std::string lost = JobProblems::copyNotInPlace(file);
        EXPECT_EQ(describe(outcome),
                  "failed: " + (c.imported ? lost + " " + leftInLibrary(true, "Pressbloom") : lost));
        EXPECT_EQ(assetCount(), before + (c.imported ? 2 : 1));
        const auto album = PhotoLibraryService::findAlbum("Pressbloom");
        const auto members = album ? membersOf(*album) : std::vector<std::string>{};
        EXPECT_EQ(std::count(members.begin(), members.end(), original), c.imported ? 1 : 0);
        EXPECT_FALSE(JobJournal::of(job(original, MediaKind::photo, "IMG_0100.JPG")).completedAssetIdentifiers().contains(original));
    }
}
