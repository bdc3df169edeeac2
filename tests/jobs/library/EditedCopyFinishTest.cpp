// The end of the roads that carry an edit: the edit files kept beside the copy (never over a file
// someone else made), the original saved, the copy imported with its edit under the library lock,
// the failures when the library did not keep the edit or the kind, and the Compressed-folder rule.
#include "jobs/library/EditedCopyFinish.h"

#include "library/ImportCopy.h"
#include "photo/PhotoEncoder.h"
#include "runtime/AtomicFile.h"
#include "video/transcode/VideoKindRules.h"

#include "EditedLibraryFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// SetUp builds the state in which a copy with an edit reaches the finish. A test changes the job's
// options or the copy, calls finish, and then compares the outcome with the folders, the journal
// and the library.
class EditedCopyFinishTest : public EditedLibraryTest {
protected:
    void SetUp() override {
        EditedLibraryTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // setup would go on without the media it needs.
        if (IsSkipped()) return;
        identifier = addEdited();
        // What a road leaves for the finish: the exported files in the edit folder, the copy in Compressed.
        const fs::path edit = work / "edit-test";
        fs::create_directories(edit);
        fs::create_directories(root / "Compressed");
        fs::copy_file(photo, edit / "IMG_0007.JPG");
        fs::copy_file(render, edit / "5-FullSizeRender.jpg");
        fs::copy_file(plist, edit / "7-Adjustments.plist");
        output = root / "Compressed" / "IMG_0007__Pressbloom.heic";
        PhotoEncoder::encode(photo, output, 0.5, std::nullopt);
        // The finish takes charge of this folder: once it has removed it, it clears the field,
        // which the tests read back from the same context.
        context.temporaryDirectory = edit;
        auto size = [](const fs::path& p) { return std::int64_t(fs::file_size(p)); };
        copy.main = copy.output = copy.wanted = output;
        // Each part ends with two sizes, that of the source file and that of the file sent. Only
        // the main photo is encoded again; the render and the adjustments travel unchanged and
        // have the same size twice, so the whole saving comes from the first part.
        copy.parts = {{1, output, "IMG_0007.HEIC", size(photo), size(output)},
                      {5, edit / "5-FullSizeRender.jpg", "FullSizeRender.jpg", size(render), size(render)},
                      {7, edit / "7-Adjustments.plist", "Adjustments.plist", size(plist), size(plist)}};
        copy.adjustment = *PhotoEditTransfer::adjustment(adjustmentPlist());
        copy.originals = {edit / "IMG_0007.JPG"};
        copy.elapsed = Seconds(2);
    }
    // The asset is fetched at the time of the call, while the copy and the context are the
    // fixture's own, so a test can prepare them before and inspect the context afterwards. The
    // virtual clock serves the waits for the library.
    JobOutcome finish(const EncodeJob& theJob) {
        return EditedCopyFinish{processor, &clock}.finishEdited(theJob, identifier, fetch(identifier), copy, context,
                                                                recorder(), {});
    }
    // A missing album and an empty one both give an empty list, so a test can check that nothing
    // was filed without caring whether the album was made.
    std::vector<std::string> albumOfOriginals() {
        auto album = PhotoLibraryService::findAlbum("Pressbloom");
        return album ? membersOf(*album) : std::vector<std::string>{};
    }

    std::string identifier;
    fs::path output;
    EditedCopyFinish::Copy copy;
    VirtualClock clock;
};

} // namespace

TEST_F(EditedCopyFinishTest, AVerifiedCopyLeavesTheCompressedFolderWithItsEditFiles) {
    auto theJob = job(identifier);
    // This allows the copy to be removed, but only a verified import makes it happen; the next
    // test sets the same option without an import and the copy stays.
    theJob.options.keepCompressedCopies = false;
    writeFile(root / "Compressed" / "IMG_0007__Pressbloom.jpg", "a companion");
    copy.companions = {root / "Compressed" / "IMG_0007__Pressbloom.jpg"};
    copy.encodingWarnings = {"an encoding warning"};
    auto outcome = finish(theJob);

    auto* completed = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_TRUE(completed) << "the edited copy did not complete";
    const auto& result = completed->result;
    EXPECT_EQ(result.outputPath, output.string()) << "the result names the copy even once it is gone";
    EXPECT_FALSE(result.outputKept);
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{}) << "copy, edit files and companions leave together";
    EXPECT_EQ(result.importVerified, true);
    ASSERT_TRUE(result.importedAssetIdentifier);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"an encoding warning"});
    // The totals run over all three parts, so the sizes reported include the edit files and not
    // just the encoded photo.
    const auto totals = PhotoEditTransfer::totals(copy.parts);
    EXPECT_EQ(result.sourceSize, totals.source);
    EXPECT_EQ(result.outputSize, totals.copy);
    EXPECT_EQ(result.pairSizes, std::nullopt) << "sizes of a pair only for Live Photos";
    ASSERT_TRUE(result.originalPaths);
    EXPECT_EQ(result.originalPaths->size(), 1u);
    // The file first lay in the edit folder, which is gone by now, so this path must lead to the
    // place it was saved to.
    EXPECT_TRUE(fs::exists(*result.originalPath));

    // The order is part of the check: the original is archived before anything goes into the
    // library, and "validated" comes last, once the copy has passed.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "validated"}));
    const auto validated = journal().back();
    // The journal names no compressed file because none is left, although the result above still
    // gives its path.
    EXPECT_EQ(validated.compressedPath, std::nullopt);
    EXPECT_EQ(validated.savingBytes, totals.source - totals.copy);
    EXPECT_EQ(validated.elapsedSeconds, Seconds(2));
    EXPECT_EQ(filesIn(work), std::vector<std::string>{}) << "the edit folder is removed";
    EXPECT_EQ(context.temporaryDirectory, std::nullopt);
    EXPECT_EQ(albumOfOriginals(), std::vector<std::string>{identifier});
    // The two are the original and its copy, so the import neither replaced the original nor went
    // in twice.
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 2);
    EXPECT_FALSE(processor.libraryAccess().isLocked());
}

TEST_F(EditedCopyFinishTest, WithoutImportTheEditFilesStayBesideTheCopyAndTheOriginalIsFiled) {
    auto theJob = job(identifier);
    // An unset option counts as no import, the same as the explicit false used further down.
    theJob.options.importIntoPhotos.reset();
    theJob.options.keepOriginals = false;
    theJob.options.keepCompressedCopies = false;
    copy.adjustment.formatIdentifier = "com.example.editor";
    auto outcome = finish(theJob);

    auto* completed = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_TRUE(completed);
    const auto& result = completed->result;
    EXPECT_TRUE(result.outputKept) << "a copy that was not imported stays";
    // The edit files take the stem of the copy: part 5 becomes ".edited.jpg" and part 7 becomes
    // ".AAE", whatever they were called in the edit folder.
    EXPECT_EQ(filesIn(root / "Compressed"), (std::vector<std::string>{"IMG_0007__Pressbloom.AAE", "IMG_0007__Pressbloom.edited.jpg",
                                                                      "IMG_0007__Pressbloom.heic"}));
    EXPECT_TRUE(filesHaveSameContents(root / "Compressed" / "IMG_0007__Pressbloom.edited.jpg", render));
    EXPECT_EQ(result.originalPath, std::nullopt);
    EXPECT_EQ(result.originalPaths, std::nullopt);
    EXPECT_EQ(result.importedAssetIdentifier, std::nullopt);
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_EQ(result.warnings.front(), *PhotoEditTransfer::foreignEditorNote(copy.adjustment));
    EXPECT_EQ(statuses(), std::vector<std::string>{"validated"});
    EXPECT_EQ(journal().back().compressedPath, output.string());
    // Filing the original in the album changes the library as well, so the job waits its turn even
    // when it imports nothing.
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Waiting for the library"), stages.end());
    EXPECT_EQ(albumOfOriginals(), std::vector<std::string>{identifier}) << "the original is filed without an import too";
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 1);
}

TEST_F(EditedCopyFinishTest, AnEditOrKindTheLibraryDidNotKeepFailsTheJobAndKeepsEveryFile) {
    copy.parts[1].bytes -= 1; // the library then holds another render than the one sent
    auto outcome = finish(job(identifier));
    // The recorded size is now one byte below that of the real file, so adding 1 gives the size
    // the library stored and the plain value gives the size it was expected to store.
    const std::string expected = "The copy in the library did not keep the edits: the library stored a " +
                                 std::to_string(copy.parts[1].bytes + 1) + "-byte edited photo instead of the " +
                                 std::to_string(copy.parts[1].bytes) +
                                 "-byte one. The original is untouched. Delete the copy from the library; its files stay in the "
                                 "Compressed folder.";
    ASSERT_TRUE(std::holds_alternative<JobOutcome::Failed>(outcome.value));
    EXPECT_EQ(std::get<JobOutcome::Failed>(outcome.value).message, expected);
    // The "imported" line stays in front of the rejection, so the journal still records that the
    // library holds a copy.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "import_rejected", "error"}));
    EXPECT_EQ(journal().back().message, expected);
    EXPECT_EQ(filesIn(root / "Compressed").size(), 3u) << "the copy and its edit files stay for the user";
    // The edit folder is removed after this failure too; what the user needs lies in Compressed.
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    EXPECT_EQ(albumOfOriginals(), std::vector<std::string>{}) << "the original stays out of the album";
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 2) << "the copy stays in the library for the user to delete";
    EXPECT_FALSE(processor.libraryAccess().isLocked());
}

TEST_F(EditedCopyFinishTest, AKindTheCopyDidNotKeepFailsOnlyWhenTheKindWasAsked) {
    // The copy is a photo, so the library can never show it as Slo-mo and the wait has to run out.
    copy.kind = VideoKind::slomo;
    auto outcome = finish(job(identifier));
    ASSERT_TRUE(std::holds_alternative<JobOutcome::Failed>(outcome.value));
    // The value 0 stands for an asset without any subtype, which is what the library holds here.
    // The expected message is built from the same rule the job applies, so the two cannot drift
    // apart in wording.
    const auto issue = VideoKindTransfer::subtypeIssue(VideoKind::slomo, 0);
    ASSERT_TRUE(issue);
    EXPECT_EQ(std::get<JobOutcome::Failed>(outcome.value).message, VideoKindTransfer::failureMessage(VideoKind::slomo, {*issue}));
    EXPECT_EQ(statuses().back(), "error");
    EXPECT_GT(clock.elapsed(), 0) << "the library was given its time to show the kind";
}

TEST_F(EditedCopyFinishTest, EditFilesNeverReplaceAFileTheJobDidNotMake) {
    struct Case {
        CollisionPolicy policy;
        bool replaced;
    };
    // Overwrite has to stay last: a finish that completes removes the edit folder, while the two
    // policies before it throw and leave the files that the next pass copies.
    for (const auto& c : {Case{CollisionPolicy::skip, false}, Case{CollisionPolicy::uniqueName, false},
                          Case{CollisionPolicy::overwrite, true}}) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        const fs::path users = root / "Compressed" / "IMG_0007__Pressbloom.AAE";
        writeFile(users, "the user's own");
        auto theJob = job(identifier);
        theJob.options.collisionPolicy = c.policy;
        theJob.options.importIntoPhotos = false;
        // With importing and saving both off, the file beside the copy is the one obstacle left,
        // so the error can be tied to it.
        theJob.options.keepOriginals = false;
        if (c.replaced) {
            EXPECT_TRUE(std::holds_alternative<JobOutcome::Completed>(finish(theJob).value));
            EXPECT_TRUE(filesHaveSameContents(users, plist)) << "the overwrite policy replaces it";
        } else {
            try {
                finish(theJob);
                // This records a failure without throwing, so the handler below does not mistake
                // it for the expected error.
                ADD_FAILURE() << "no failure";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "Could not copy to \u201cIMG_0007__Pressbloom.AAE\u201d: File exists. Choose another "
                                                 "name or move the existing file away.");
            }
            EXPECT_EQ(readFile(users), "the user's own");
            // The two are the copy and the user's .AAE. The name ending in ".edited.jpg" was free
            // and part 5 comes before part 7, so copying part by part without first testing both
            // names would have left three files.
            EXPECT_EQ(filesIn(root / "Compressed").size(), 2u) << "no edit file is written before every name is free";
            EXPECT_EQ(statuses(), std::vector<std::string>{}) << "nothing saved, imported or filed";
        }
    }
}

TEST_F(EditedCopyFinishTest, AnOriginalThatCannotBeSavedStopsBeforeTheLibrary) {
    // A plain file under the folder's name makes creating the folder fail whatever rights the test
    // runs with, which changed permissions would not do for a superuser.
    AtomicFile::write(root / "Originals", "a file where the folder should be");
    try {
        finish(job(identifier));
        ADD_FAILURE() << "no failure";
    } catch (const MediaJobProcessor::OriginalNotSaved& e) {
        // The path still points into the edit folder, so that folder must survive this failure,
        // unlike the rejected import above: it holds the file the message names.
        EXPECT_EQ(e.path(), copy.originals.front().string());
        EXPECT_TRUE(fs::exists(e.path())) << "the original stays where the message says";
    }
    EXPECT_EQ(library->countAssets({.includeHidden = true}), 1);
    EXPECT_FALSE(processor.libraryAccess().isLocked());
    // The three are the copy and its two edit files, so those are written before the original is
    // saved, and the library comes after both.
    EXPECT_EQ(filesIn(root / "Compressed").size(), 3u);
}

// No fixture is needed, since the name is worked out from the paths and the type alone and none of
// these files exist.
TEST(EditedCopyFinishNames, EditFilesAreNamedAfterTheCopy) {
    const fs::path output = "/out/IMG 2.mov";
    EXPECT_EQ(EditedCopyFinish::editFileName(output, 6, "/e/FullSizeRender.MOV"), fs::path("/out/IMG 2.edited.mov"));
    EXPECT_EQ(EditedCopyFinish::editFileName(output, 10, "/e/x.mov"), fs::path("/out/IMG 2.edited.mov"));
    EXPECT_EQ(EditedCopyFinish::editFileName(output, 5, "/e/FullSizeRender.HEIC"), fs::path("/out/IMG 2.edited.heic"));
    EXPECT_EQ(EditedCopyFinish::editFileName(output, 7, "/e/Adjustments.plist"), fs::path("/out/IMG 2.AAE"));
    // Types that are not part of an edit get no name, which keeps them from being put beside the
    // copy.
    for (int type : {1, 2, 8, 9, 11, 12, 16, 110}) EXPECT_EQ(EditedCopyFinish::editFileName(output, type, "/e/a.jpg"), std::nullopt) << type;
}
