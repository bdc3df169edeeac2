// A still photo from a library built in a temporary folder, run through its whole road: the copy
// imported and the original saved and filed, a name taken under the skip policy, an original that
// cannot be saved, and a job cancelled before the download.
#include "jobs/library/StillPhotoCopy.h"

#include "jobs/JobProblems.h"
#include "library/ImportCopy.h"
#include "queue/Journal.h"
#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/NotPlaced.h"

#include "LibraryRoadFixture.h"
#include "ReadOnlyFolder.h"

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Each test builds a job with job(), adjusts the returned value if it needs to, and passes it to
// run(). Both read identifier, so a test that assigns another asset to it redirects the whole run.
// What the road did is then judged from the outcome, the stages, the journal statuses and the
// files on disk.
class StillPhotoCopyTest : public LibraryRoadTest {
protected:
    // The base SetUp comes first because addAsset needs the library it prepares. GTEST_SKIP here
    // also keeps the test body from running, so no test starts with an empty identifier.
    void SetUp() override {
        LibraryRoadTest::SetUp();
        if (photo.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        identifier = addAsset(*library, {{1, photo}}, [](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0007.JPG";
        });
    }

    EncodeJob job() const {
        JobOptions o = libraryOptions();
        o.copyTitles = false;
        o.photoQuality = 0.5;
        return libraryJob(identifier, "IMG_0007.JPG", MediaKind::photo, o);
    }
    // Calls the road directly, with nothing around it to catch errors: a failure or a cancel
    // reaches the test as an exception, not as a JobOutcome. The work folder is created here,
    // before the road starts, so its existence says nothing about how far the road got.
    JobOutcome run(const EncodeJob& theJob, std::stop_token stop = {}) {
        PhotoCandidate candidate;
        candidate.filename = "IMG_0007.JPG";
        candidate.uniformTypeIdentifier = "public.jpeg";
        auto asset = fetch(identifier);
        fs::create_directories(work);
        StillPhotoCopy road{processor};
        return road.run(theJob, {asset, identifier, PhotoLibraryService::resources(asset), candidate, work, std::nullopt},
                        context, [&](const JobUpdate& u) {
                            // Recorded before the hook runs, so the stage is in the list even if
                            // the hook changes files that make the road fail.
                            stages.push_back(u.stage);
                            if (onStage) onStage(u.stage);
                        }, stop);
    }
    // The copy is named after the downloaded original, which carries the asset's short key.
    std::string copyName() const { return "IMG_0007__" + PhotoLibraryService::shortKey(identifier) + "__Pressbloom.heic"; }
    fs::path photo = bestQualityPhoto();
    std::string identifier;
    std::function<void(const std::string&)> onStage; // runs beside the road at each stage
    // The toolchain lookup yields nullopt, so these tests also hold the photo road to working
    // without one.
    MediaJobProcessor processor{[] { return std::optional<Toolchain>{}; }, nullptr};
    // A member rather than a local of run(), so that after a throw the test can hand the same
    // context to cleanUp or handle.
    MediaJobProcessor::Context context;
};

} // namespace

TEST_F(StillPhotoCopyTest, AGoodCopyIsImportedTheOriginalSavedAndTheCompressedFileDropped) {
    auto theJob = job();
    theJob.options.keepCompressedCopies = false;
    auto outcome = run(theJob);

    auto* completed = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_TRUE(completed) << "the photo road did not complete";
    const auto& result = completed->result;
    EXPECT_EQ(fs::path(result.outputPath).filename(), copyName());
    EXPECT_FALSE(result.outputKept);
    // outputPath still names where the copy stood, although the file is gone; the journal's
    // compressedPath, checked below, is emptied instead.
    EXPECT_FALSE(fs::exists(result.outputPath)) << "a verified import lets the copy leave Compressed";
    ASSERT_TRUE(result.originalPath);
    EXPECT_TRUE(fs::exists(*result.originalPath));
    ASSERT_TRUE(result.importedAssetIdentifier);
    EXPECT_EQ(result.importVerified, true);
    EXPECT_LT(result.outputSize, result.sourceSize);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "validated"}));
    auto validated = JournalCache::shared().records(root / "journal.jsonl").back();
    EXPECT_EQ(validated.compressedPath, std::nullopt);
    EXPECT_EQ(validated.importedAssetIdentifier, result.importedAssetIdentifier);
    EXPECT_EQ(filesIn(work), std::vector<std::string>{}) << "nothing is left in the work folder";
    // The original plus the imported copy: importing does not remove the original from the
    // library. Hidden assets are counted so that neither can be missed.
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 2);
    auto album = PhotoLibraryService::findAlbum("Pressbloom");
    ASSERT_TRUE(album) << "the original goes into the album of processed items";
    // Comparing the whole list also proves that the imported copy was not put into this album.
    EXPECT_EQ(membersOf(*album), std::vector<std::string>{identifier});
    EXPECT_EQ(stages.front(), "Copying the original from the library");
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "Waiting for the library"), 1);
}

TEST_F(StillPhotoCopyTest, ANameTakenUnderTheSkipPolicySkipsAndRemovesTheDownload) {
    auto theJob = job();
    theJob.options.collisionPolicy = CollisionPolicy::skip;
    fs::create_directories(root / "Compressed");
    // The name can be taken in advance because it depends only on the file name and the asset's
    // short key, both known before the run. The content "mine" later shows whether the file was
    // overwritten.
    AtomicFile::write(root / "Compressed" / copyName(), "mine");
    auto outcome = run(theJob);
    EXPECT_EQ(outcome, JobOutcome::skipped(copyName() + " already exists in the output folder"));
    EXPECT_EQ(statuses(), std::vector<std::string>{"skipped"});
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    EXPECT_EQ(readFile(root / "Compressed" / copyName()), "mine");
}

// A portrait whose depth map no HEIC copy can carry is known before any encode: it is kept, not failed.
TEST_F(StillPhotoCopyTest, APortraitWhoseDepthCannotBeCarriedIsKeptAsItIs) {
    const fs::path portrait = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/jpeg_aux/image-with-matte.jpg";
    if (portrait.empty() || !fs::exists(portrait)) GTEST_SKIP() << "the shared fixture jpeg_aux/image-with-matte.jpg is not here";
    // Replaces the identifier from SetUp, so job() and run() now work on the portrait; the first
    // photo stays in the library unused.
    identifier = addAsset(*library, {{1, portrait}}, [](photos::AssetCreation& c) { c.resources[0].originalFilename = "IMG_0007.JPG"; });
    const std::string kept = "The depth (disparity) map cannot be carried into a smaller copy, so the photo is kept as it is.";
    EXPECT_EQ(run(job()), JobOutcome::keptForGood(kept)); // no retry of the same file changes this
    EXPECT_EQ(statuses(), std::vector<std::string>{"skipped"});
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{});
}

TEST_F(StillPhotoCopyTest, AFileThatTakesTheNameWhileTheCopyIsMadeIsNeverReplaced) {
    onStage = [&](const std::string& stage) {
        // The file appears only at this stage, when the job is well under way, so a check of the
        // name at the start cannot have seen it. The refusal has to come when the copy is put in
        // place.
        if (stage == "Checking the copy") AtomicFile::write(root / "Compressed" / copyName(), "mine");
    };
    EXPECT_THROW(run(job()), Error);
    MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove); // what the frame does with a failure
    EXPECT_EQ(readFile(root / "Compressed" / copyName()), "mine");
    // The exact list rules out both a leftover partial file and a copy saved under another name.
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{copyName()});
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 1);
}

// A good copy the system refuses to move into the Compressed folder is told as that, with the folder
// and the system's reason, never by the name of the partial file the user never saw; nothing is
// imported and no line tells of the move.
TEST_F(StillPhotoCopyTest, ACopyTheSystemRefusesToMoveIntoPlaceIsToldAsThat) {
    // Declared outside the hook so the folder goes on refusing after the hook returns, through the
    // move and the handling of the failure.
    std::unique_ptr<ReadOnlyFolder> refusing;
    onStage = [&](const std::string& stage) {
        if (stage == "Checking the copy") refusing = std::make_unique<ReadOnlyFolder>(root / "Compressed");
    };
    const auto theJob = job();
    std::exception_ptr failed;
    try {
        run(theJob);
        ADD_FAILURE() << "the copy was moved into a folder that refuses it";
    } catch (...) {
        // Kept as an exception_ptr because handle takes the failure in that form, after the catch
        // block has ended.
        failed = std::current_exception();
    }
    // Still null if the road failed before the checking stage; stopping here avoids the
    // dereference below and shows that the failure came too early.
    ASSERT_TRUE(refusing);
    if (!refusing->made()) GTEST_SKIP() << refusing->reason();
    const auto outcome = processor.handle(failed, theJob, context, {});
    refusing.reset();
    const fs::path copy = root / "Compressed" / copyName();
    const NotPlaced refused(copy, ReadOnlyFolder::refusal());
    // The expected text comes from the same JobProblems function, so this checks which problem is
    // reported and with what details, not its wording.
    EXPECT_EQ(outcome, JobOutcome::failed(JobProblems::copyNotPlaced("IMG_0007.JPG", root / "Compressed", refused, {})));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 1);
    for (const auto& move : Journal(root / "journal.jsonl").unfinishedMoves())
        EXPECT_NE(move.line.compressedPath, copy.string()) << "a line tells of the move";
}

TEST_F(StillPhotoCopyTest, AnOriginalThatCannotBeSavedKeepsTheCopyAndImportsNothing) {
    fs::create_directories(root);
    // A regular file under this name means the folder for originals cannot be created, which makes
    // saving fail without touching permissions.
    AtomicFile::write(root / "Originals", "a file where the folder should be");
    try {
        run(job());
        ADD_FAILURE() << "no failure";
    } catch (const MediaJobProcessor::OriginalNotSaved& e) {
        EXPECT_TRUE(fs::exists(e.path())) << "the downloaded original stays where the message says";
    }
    // The copy is already in place when saving the original fails, and the import has not happened
    // yet: the library still holds one asset.
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{copyName()});
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 1);
    EXPECT_EQ(statuses(), std::vector<std::string>{});
    // Matched by prefix, since only the start of the companion folder's name is relied on here.
    for (const auto& e : fs::directory_iterator(work))
        EXPECT_FALSE(e.path().filename().string().starts_with("originals-")) << "the companion folder is removed";
}

TEST_F(StillPhotoCopyTest, ACancelledJobStopsBeforeTheDownload) {
    std::stop_source stop;
    // Requested before run(), so the token is already stopped when the road first looks at it.
    stop.request_stop();
    EXPECT_THROW(run(job(), stop.get_token()), CancelledError);
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    // Even the output folder is missing, so the stop is noticed before anything is prepared for
    // the copy.
    EXPECT_FALSE(fs::exists(root / "Compressed"));
}
