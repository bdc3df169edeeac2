// Video jobs of a library built in a temporary folder, run through the processor's entry with the real
// tools: the copy imported after its original with its facts, the edited rendering and the camera
// original both saved, a Slo-mo clip that stays one, the checks before any work, an original that
// cannot be saved, a download cut short, a copy replaced before the import, the import waiting for the
// library's lock, and a job cancelled at each step.
#include "jobs/library/LibraryVideoJob.h"

#include "jobs/JobProblems.h"
#include "library/ImportCopy.h"
#include "library/OriginalExport.h"
#include "model/settings/TranscodeConfig.h"
#include "runtime/AtomicFile.h"

#include "LibraryVideoFixture.h"
#include "ReadOnlyFolder.h"
#include "TestSupport.h"
#include "WorkLimit.h"

#include <cstring>
#include <future>
#include <optional>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

using LibraryVideoJobTest = LibraryVideoRun;

} // namespace

TEST_F(LibraryVideoJobTest, AnEditedClipIsImportedAfterItsOriginalAndBothOfItsFilesAreSaved) {
    const auto original = addEditedClip();
    const auto before = digests(original);
    auto theJob = job(original);
    theJob.options.keepCompressedCopies = false;
    const auto outcome = run(theJob);
    const auto& result = completed(outcome);
    ASSERT_TRUE(result.importedAssetIdentifier) << testing::PrintToString(result.warnings);
    const auto copy = fetch(*result.importedAssetIdentifier);

    EXPECT_EQ(membersOf(trip), (std::vector<std::string>{original, copy.localIdentifier, neighbour}));
    const auto source = fetch(original);
    EXPECT_EQ(copy.creationDate, source.creationDate);
    EXPECT_EQ(copy.location, source.location);
    EXPECT_TRUE(copy.isFavorite);
    EXPECT_EQ(copy.title, "Lake");
    EXPECT_EQ(copy.keywords, (std::vector<std::string>{"Summer", "Compressed"}));
    EXPECT_EQ(result.importVerified, true);
    EXPECT_FALSE(result.outputKept);
    EXPECT_FALSE(fs::exists(result.outputPath)) << "a verified import lets the copy leave Compressed";

    // The rendering that was compressed is saved under its edited name, the camera's file under its own.
    ASSERT_TRUE(result.originalPaths);
    ASSERT_EQ(result.originalPaths->size(), 2u);
    EXPECT_EQ(result.originalPath, result.originalPaths->front());
    EXPECT_NE(fs::path(result.originalPaths->at(0)).filename().string().find(".edited."), std::string::npos);
    EXPECT_EQ(fs::path(result.originalPaths->at(1)).filename().string().find(".edited."), std::string::npos);
    for (const auto& path : *result.originalPaths) EXPECT_TRUE(fs::exists(path)) << path;

    EXPECT_EQ(digests(original), before) << "the original in the library is untouched";
    EXPECT_FALSE(fetch(original).isTrashed());
    auto album = PhotoLibraryService::findAlbum("Pressbloom");
    ASSERT_TRUE(album);
    EXPECT_EQ(membersOf(*album), std::vector<std::string>{original}) << "the original, not the copy, awaits deletion";
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "fields_copied", "validated"}));
    const auto validated = JournalCache::shared().records(root / "journal.jsonl").back();
    EXPECT_EQ(validated.originalPaths, result.originalPaths);
    EXPECT_EQ(validated.importedAssetIdentifier, result.importedAssetIdentifier);
    EXPECT_EQ(validated.compressedPath, std::nullopt);
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{}) << "nothing is left in the work folder";
    EXPECT_EQ(stages.front(), "Copying the original from the library");
}

TEST_F(LibraryVideoJobTest, AnUneditedSloMoClipStaysSloMoInTheLibrary) {
    const auto original = addAsset(*library, {{2, slomo}});
    ASSERT_TRUE(fetch(original).mediaSubtypes & photos::Subtype::highFrameRate);
    auto theJob = job(original);
    theJob.options.keepOriginals = false;
    theJob.options.addToAlbum = false;
    const auto outcome = run(theJob);
    const auto& result = completed(outcome);
    ASSERT_TRUE(result.importedAssetIdentifier);
    EXPECT_TRUE(fetch(*result.importedAssetIdentifier).mediaSubtypes & photos::Subtype::highFrameRate);
    EXPECT_EQ(result.originalPath, std::nullopt);
    EXPECT_FALSE(fs::exists(root / "Originals"));
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

TEST_F(LibraryVideoJobTest, ChecksBeforeAnyWorkStopTheJob) {
    const auto plain = addAsset(*library, {{2, clip}});
    const auto unfinishedEdit = addAsset(*library, {{2, slomo}, {6, slomo}});
    const auto noOriginal = addAsset(*library, {{6, slomo}});
    writeFile(dir / "Adjustments.plist", "edit data");
    const auto extraFiles = addAsset(*library, {{2, slomo}, {6, slomo}, {7, dir / "Adjustments.plist"}, {11, slomo}});
    Journal journal(root / "journal.jsonl");
    Journal::Record ours;
    ours.status = Journal::imported;
    ours.assetIdentifier = "X/L0/001";
    ours.importedAssetIdentifier = plain;
    journal.append(ours);
    Journal::Record done;
    done.status = Journal::validated;
    done.assetIdentifier = "DONE/L0/001";
    journal.append(done);

    struct Case {
        const char* name;
        std::string identifier;
        IgnoreJournal ignore;
        std::string filename;
        JobOutcome expected;
        bool skippedLine;
    };
    const std::vector<Case> cases{
        {"a copy of ours, whatever the journal setting", plain, IgnoreJournal::yes, "IMG_0001.MOV",
         JobOutcome::skipped(LibraryVideoJob::importedEarlier), false},
        {"processed earlier", "DONE/L0/001", IgnoreJournal::no, "IMG_0001.MOV",
         JobOutcome::skipped(MediaJobProcessor::alreadyProcessed), false},
        {"a name with the copy marker", unfinishedEdit, IgnoreJournal::no, "IMG_0001__Pressbloom.mov",
         JobOutcome::skipped(MediaJobProcessor::alreadyACopy), false},
        {"gone from the library", "GONE/L0/001", IgnoreJournal::no, "IMG_0001.MOV",
         JobOutcome::failed(LibraryVideoJob::notFound), false},
        {"a Slo-mo edit still being prepared", unfinishedEdit, IgnoreJournal::no, "IMG_0001.MOV",
         JobOutcome::skipped("Slo-mo — kept as is: the library has not finished preparing its edit yet."), true},
        {"a Slo-mo clip without its original", noOriginal, IgnoreJournal::no, "IMG_0001.MOV",
         JobOutcome::skipped("Slo-mo — kept as is: the library has no original video for it."), true},
        {"a Slo-mo edit with files that cannot travel", extraFiles, IgnoreJournal::no, "IMG_0001.MOV",
         JobOutcome::skipped("Slo-mo — kept as is: the library keeps extra files for it that cannot be copied."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto theJob = job(c.identifier);
        theJob.ignoreJournal = c.ignore == IgnoreJournal::yes;
        theJob.snapshot.filename = c.filename;
        const auto lines = statuses().size();
        EXPECT_EQ(run(theJob), c.expected);
        EXPECT_EQ(statuses().size(), lines + (c.skippedLine ? 1 : 0));
    }
    EXPECT_FALSE(fs::exists(root / "Compressed"));
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

TEST_F(LibraryVideoJobTest, ADownloadCutShortLeavesNothingInTheWorkFolder) {
    const auto original = addAsset(*library, {{2, clip}});
    library->faults().shortenNextWrite();
    const auto message = sentence(run(job(original)));
    EXPECT_NE(message.find(PhotoLibraryService::incompleteResource), std::string::npos) << message;
    EXPECT_EQ(statuses(), std::vector<std::string>{"error"});
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

TEST_F(LibraryVideoJobTest, AnOriginalThatCannotBeSavedKeepsItsDownloadAndImportsNothing) {
    const auto original = addEditedClip();
    fs::create_directories(root);
    AtomicFile::write(root / "Originals", "a file where the folder should be");
    const std::string message = sentence(run(job(original)));
    EXPECT_TRUE(message.starts_with("The copy passed validation, but the original could not be saved to Originals (")) << message;
    EXPECT_EQ(assetCount(), 2) << "nothing is imported";
    EXPECT_EQ(statuses(), std::vector<std::string>{"error"});
    // The download keeps the name the export gave it, the one the message names, in the job's export
    // folder; the camera's folder is gone.
    const auto left = filesIn(work);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(entriesIn(work).size(), 2u) << "the export folder and the download in it";
    EXPECT_EQ(left.front().find(".edited."), std::string::npos);
    EXPECT_NE(message.find(left.front()), std::string::npos);
    EXPECT_EQ(entriesIn(root / "Compressed").size(), 1u) << "the good copy stays";
}

// The copy is checked to be the file the run placed before the library takes it: one replaced while
// the camera's original is saved fails the job with nothing imported.
TEST_F(LibraryVideoJobTest, ACopyReplacedBeforeTheImportFailsTheJobWithNothingImported) {
    const auto original = addEditedClip();
    const auto assets = assetCount();
    fs::path copy;
    const auto outcome = run(job(original), "", [&](const std::string& stage) {
        if (stage != "Copying the camera original from the library") return;
        const auto names = entriesIn(root / "Compressed");
        ASSERT_EQ(names.size(), 1u);
        copy = root / "Compressed" / names.front();
        fs::remove(copy);
        fs::copy_file(clip, copy); // another file, which the library would take as readily
    });
    ASSERT_FALSE(copy.empty()) << "the job never saved the camera's original";
    EXPECT_EQ(sentence(outcome), JobProblems::copyNotInPlace(copy));
    EXPECT_EQ(assetCount(), assets);
    const auto album = PhotoLibraryService::findAlbum("Pressbloom");
    EXPECT_TRUE(!album || membersOf(*album).empty()) << "the original went into no album";
}

// The measured route's last move, from its scratch folder to the copy's name, refused by the system:
// the encode did not fail, so the job says the copy could not be put in Compressed, in the user's
// words for the item and the folder, and imports and archives nothing.
TEST_F(LibraryVideoJobTest, ACopyTheSystemRefusesToMoveIntoPlaceIsToldAsThat) {
    const auto original = addAsset(*library, {{2, clip}});
    const auto assets = assetCount();
    auto theJob = job(original);
    theJob.profile.encoder = Encoder::hardware; // as the application queues it, on a computer without one
    theJob.profile.usesMeasuredQuality = true;
    theJob.profile.qualityLevel = QualityLevel::standard;
    HardwareEncoder::setCheck([] { return false; });
    std::unique_ptr<ReadOnlyFolder> refusing;
    const auto outcome = run(theJob, "", [&](const std::string& stage) {
        if (stage == "Checking quality throughout the video" && !refusing)
            refusing = std::make_unique<ReadOnlyFolder>(root / "Compressed");
    });
    HardwareEncoder::setCheck({});
    ASSERT_TRUE(refusing) << "the job never checked a full encode";
    if (!refusing->made()) GTEST_SKIP() << refusing->reason();
    refusing.reset();
    EXPECT_EQ(sentence(outcome), "The copy of \u201CIMG_0001.MOV\u201D could not be put in the Compressed folder \u201C" +
                                     (root / "Compressed").string() + "\u201D (" +
                                     std::strerror(ReadOnlyFolder::refusal()) +
                                     "). The original is untouched. Check that Pressbloom may write into that folder, "
                                     "then use Retry.");
    EXPECT_EQ(assetCount(), assets);
    EXPECT_FALSE(fs::exists(root / "Originals") && !fs::is_empty(root / "Originals")) << "an original was archived";
}

// The library is written only under the lock the jobs share: while the test holds it the job waits
// with its copy made and imports nothing, and it imports once the lock is let go. A job that does
// not wait ends on its own, so a broken rule fails as soon as that job is done.
TEST_F(LibraryVideoJobTest, TheImportWaitsForTheLibraryLock) {
    const auto original = addAsset(*library, {{2, clip}});
    const auto assets = assetCount();
    auto p = processor();
    AsyncMutex& lock = p.libraryAccess();
    std::optional<AsyncMutex::Held> held(std::in_place, lock);
    auto running = std::async(std::launch::async, [&] { return p.process(job(original), {}, {}); });
    const bool ended = test::waitUntil(
        [&] { return lock.waitingCount() > 0 || running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        test::workLimit);
    const auto waiting = lock.waitingCount();
    const auto assetsWhileHeld = assetCount();
    held.reset();
    ASSERT_TRUE(ended) << "the job neither waited nor ended";
    const auto outcome = running.get();
    EXPECT_EQ(waiting, 1u) << "the job went on while the library was held";
    EXPECT_EQ(assetsWhileHeld, assets) << "nothing is imported while another holds the library";
    EXPECT_TRUE(completed(outcome).importedAssetIdentifier);
    EXPECT_EQ(assetCount(), assets + 1);
    EXPECT_FALSE(lock.isLocked());
}

TEST_F(LibraryVideoJobTest, ACancelAtAnyStepLeavesTheLibraryWholeAndTheWorkFolderEmpty) {
    const auto original = addEditedClip();
    const auto before = digests(original);
    // Up to the import a cancelled job leaves no trace in the library; once the import began it runs
    // to its end, and so does the job.
    const std::vector<std::pair<std::string, bool>> steps{
        {"Copying the original from the library", false}, {"Reading the original", false}, {"Encoding", false},
        {"Copying the camera original from the library", false}, {"Importing the copy into the library", true}};
    for (const auto& [stage, completes] : steps) {
        SCOPED_TRACE(stage);
        auto theJob = job(original);
        theJob.ignoreJournal = true;
        stages.clear();
        const auto assets = assetCount();
        auto outcome = run(theJob, stage);
        ASSERT_NE(std::find(stages.begin(), stages.end(), stage), stages.end()) << "the job never reached the step";
        if (completes) {
            EXPECT_TRUE(std::holds_alternative<JobOutcome::Completed>(outcome.value));
            EXPECT_EQ(assetCount(), assets + 1);
        } else {
            EXPECT_EQ(outcome, JobOutcome::cancelled());
            EXPECT_EQ(assetCount(), assets);
        }
        EXPECT_EQ(digests(original), before);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        for (const auto& name : entriesIn(root / "Compressed")) EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
}
