// Edited Slo-mo clips of a library built in a temporary folder (the unedited clip, the rendering of
// the edit and the edit's data), run through the processor's entry: the copy imported with its edit
// and its kind, the byte-for-byte and as-is fallbacks, the ends kept as is, and a cancel at each step.
#include "jobs/library/EditedVideo.h"

#include "jobs/VideoEncode.h"
#include "library/OriginalExport.h"
#include "runtime/AtomicFile.h"

#include "EditedLibraryFixture.h"
#include "LibraryVideoFixture.h"

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Adds to the shared video run what an edited Slo-mo item needs: the edit data file, a way to put
// the three-file asset into the library, and the name its copy should get. The clips, the job and
// the run with its cancel come from the base.
class EditedVideoTest : public LibraryVideoRun {
protected:
    void SetUp() override {
        LibraryVideoRun::SetUp();
        // GTEST_SKIP only returns from the base SetUp, so without this check the rest would still
        // run, although the base skips before its own library setup.
        if (IsSkipped()) return;
        writeFile(plist, adjustmentPlist());
    }

    // A Slo-mo clip as the library keeps it once edited: the 120 fps clip, its 30 fps rendering, the edit.
    std::string addEditedSloMo(const fs::path& unedited, const fs::path& rendered, const fs::path& data) {
        // The numbers are resource types: 2 the unedited clip, 6 the rendering, 7 the edit data.
        // The callback names the resources by position, so its indexes must follow the order of
        // this list.
        auto id = addAsset(*library, {{2, unedited}, {6, rendered}, {7, data}}, [](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0002.MOV";
            c.resources[1].originalFilename = "FullSizeRender.mov";
            c.resources[2].originalFilename = "Adjustments.plist";
        });
        // An ASSERT cannot be used in a function that returns a value, so a clip not recognised as
        // Slo-mo is reported here and the test goes on.
        EXPECT_TRUE(fetch(id).mediaSubtypes & photos::Subtype::highFrameRate);
        return id;
    }
    // The copy's name in the Compressed folder: the exported unedited clip's stem, marked.
    std::string copyName(const std::string& identifier) {
        // The name starts from the resource's own file name, IMG_0002.MOV, not from the
        // IMG_0001.MOV the job is queued under, and the asset's identifier goes into it as well.
        return VideoEncode::outputName(PhotoLibraryService::exportFileName("IMG_0002.MOV", "com.apple.quicktime-movie", identifier));
    }
    std::vector<std::string> compressedFiles() { return entriesIn(root / "Compressed"); }

    // Built from the base's folder, which is initialised first; the file itself exists only once
    // SetUp has written it.
    fs::path plist = dir / "Adjustments.plist";
};

} // namespace

TEST_F(EditedVideoTest, AnEditedSloMoClipIsImportedWithItsEditAndStaysSloMo) {
    const auto original = addEditedSloMo(slomo, clip, plist);
    const auto before = digests(original);
    // The result below is a reference into this outcome, so the outcome must stay a named local
    // for as long as the result is read.
    const auto outcome = run(job(original));
    const auto& result = completed(outcome);
    ASSERT_TRUE(result.importedAssetIdentifier) << testing::PrintToString(result.warnings);

    const auto copy = fetch(*result.importedAssetIdentifier);
    EXPECT_TRUE(copy.mediaSubtypes & photos::Subtype::highFrameRate) << "the copy is still Slo-mo";
    EXPECT_TRUE(copy.hasAdjustments) << "the copy can still be reverted";
    std::vector<int> types;
    for (const auto& r : PhotoLibraryService::resources(copy)) types.push_back(r.type);
    // All three resource types must be on the copy: without 6 and 7 it would be a plain clip with
    // no edit to revert.
    EXPECT_EQ(types, (std::vector<int>{2, 6, 7}));
    EXPECT_EQ(result.importVerified, true);
    EXPECT_LT(result.outputSize, result.sourceSize);
    // The source size is the sum of all three files, so the saving checked above is for the whole
    // item, not for the unedited clip alone.
    EXPECT_EQ(result.sourceSize, fs::file_size(slomo) + fs::file_size(clip) + fs::file_size(plist));

    const std::string stem = fs::path(copyName(original)).stem().string();
    // The listing is sorted by byte value, so the capital A of .AAE comes before .edited.mov and
    // .mov. The files are still there after a verified import because the job keeps its compressed
    // copies.
    EXPECT_EQ(compressedFiles(), (std::vector<std::string>{stem + ".AAE", stem + ".edited.mov", stem + ".mov"}));
    ASSERT_TRUE(result.originalPath);
    EXPECT_TRUE(fs::exists(*result.originalPath));
    EXPECT_EQ(digests(original), before);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "fields_copied", "validated"}));
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{}) << "the edit work folder is gone";

    EXPECT_NE(std::find(stages.begin(), stages.end(), "Encoding the Slo-mo original"), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Encoding the edited version"), stages.end());
    // Only the start is compared, because the text after the prefix changes with the step being
    // reported.
    EXPECT_TRUE(std::any_of(stages.begin(), stages.end(), [](const auto& s) { return s.starts_with("Edited version: "); }));
}

TEST_F(EditedVideoTest, CopiesThatWouldNotBeSmallerFallBackToTheFilesAsTheyAre) {
    // Clips squeezed hard by x264: the fast x265 copies of both come out larger.
    const fs::path tight = generatedMedia("library-tight-120fps.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=120:duration=1",
                                                                       "-c:v", "libx264", "-crf", "45", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(tight.empty());
    const auto original = addEditedSloMo(tight, generatedVideo(), plist);
    auto theJob = job(original);
    theJob.options.keepOriginals = false;
    theJob.options.copyTitles = false;
    const auto outcome = run(theJob);
    const auto& result = completed(outcome);
    ASSERT_TRUE(result.importedAssetIdentifier) << testing::PrintToString(result.warnings);
    // Stops the test before the first warning is read from a list that may be empty.
    ASSERT_GE(result.warnings.size(), 2u) << testing::PrintToString(result.warnings);
    EXPECT_EQ(result.warnings[0], "Saved a separate byte-for-byte copy of the Slo-mo source. Re-encoding would not make "
                                  "it smaller. The edited version is processed separately.");
    EXPECT_TRUE(std::count(result.warnings.begin(), result.warnings.end(),
                           "The edited version is kept as is: result exceeds the original file size"));
    // Equal totals show that the edit data too was carried over without growing or shrinking.
    EXPECT_EQ(result.outputSize, result.sourceSize) << "every file went as it was";
    // The output path names the copy of the unedited clip, not that of the rendering.
    EXPECT_EQ(sha256Hex(readFile(result.outputPath)), sha256Hex(readFile(tight)));
    for (const auto& name : compressedFiles()) EXPECT_EQ(name.find("FAILED"), std::string::npos) << name;
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
}

TEST_F(EditedVideoTest, ClipsKeptAsIsLeaveNothingBehind) {
    writeFile(dir / "Broken.plist", "not an edit");
    const auto unreadable = addEditedSloMo(slomo, clip, dir / "Broken.plist");
    const auto taken = addEditedSloMo(slomo, clip, plist);
    // Only the edit data's name beside the copy is taken: the copy and all its files are named together.
    const std::string takenEditData = fs::path(copyName(taken)).stem().string() + ".AAE";
    fs::create_directories(root / "Compressed");
    // Written before the loop, so both cases expect this one file in the folder, including the one
    // whose edit data is unreadable.
    AtomicFile::write(root / "Compressed" / takenEditData, "the user's own file");

    struct Case {
        const char* name;
        std::string identifier;
        std::string message;
    };
    const std::vector<Case> cases{
        {"edit data that cannot be read", unreadable, "Slo-mo \u2014 kept as is: its edit data could not be read."},
        {"a name beside the copy taken under the skip policy", taken, takenEditData + " already exists in the output folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto theJob = job(c.identifier);
        theJob.options.collisionPolicy = CollisionPolicy::skip;
        EXPECT_EQ(run(theJob), JobOutcome::skipped(c.message));
        ASSERT_FALSE(JournalCache::shared().records(root / "journal.jsonl").empty());
        // The journal is shared by both cases, so the last line is the one to look at; a line left
        // from the previous case would fail on its message.
        const auto line = JournalCache::shared().records(root / "journal.jsonl").back();
        EXPECT_EQ(line.status, Journal::skipped);
        EXPECT_EQ(line.message, c.message);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        EXPECT_EQ(compressedFiles(), std::vector<std::string>{takenEditData});
    }
    EXPECT_EQ(readFile(root / "Compressed" / takenEditData), "the user's own file");
}

TEST_F(EditedVideoTest, ACancelAtAnyStepLeavesTheLibraryWholeAndTheWorkFolderEmpty) {
    const auto original = addEditedSloMo(slomo, clip, plist);
    const auto before = digests(original);
    // The list holds plain literals, and each pass makes a string from one for the trace, the run
    // and the search.
    for (const std::string stage : {"Copying the clip and its edits from the library", "Encoding the Slo-mo original",
                                    "Encoding the edited version"}) {
        SCOPED_TRACE(stage);
        // Stages pile up over the runs of one test; clearing them makes the search below speak for
        // this run alone.
        stages.clear();
        auto theJob = job(original);
        theJob.ignoreJournal = true;
        // The stop is requested from inside the progress callback, as the named stage is
        // announced, so the job has to notice it during that step or after it.
        EXPECT_EQ(run(theJob, stage), JobOutcome::cancelled());
        EXPECT_NE(std::find(stages.begin(), stages.end(), stage), stages.end()) << "the job never reached the step";
        // The count includes hidden and trashed assets, so a copy imported and then deleted would
        // show up too.
        EXPECT_EQ(assetCount(), 1);
        EXPECT_EQ(digests(original), before);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        EXPECT_EQ(compressedFiles(), std::vector<std::string>{}) << "nothing of an unfinished copy stays";
    }
    EXPECT_EQ(statuses(), std::vector<std::string>{}) << "a cancelled job writes no line";
}
