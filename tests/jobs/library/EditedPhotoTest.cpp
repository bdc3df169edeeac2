// An edited still from a library in a temporary folder carried to its copy: the copy imported with
// its edit beside a file of the user's, the answers that fall back to a baked copy, the skips with
// their messages, and a job cancelled at each step.
#include "jobs/library/EditedPhoto.h"

#include "jobs/AsyncMutex.h"
#include "jobs/CancellableAwait.h"
#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "library/ImportCopy.h"
#include "library/ImportReadBack.h"
#include "photo/PhotoEncoder.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/AtomicFile.h"

#include "EditedLibraryFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// These tests send edited stills through EditedPhoto::run, one whole job through
// MediaJobProcessor::process, and single renders through recompressRender. Most add an asset with
// addEdited, run a job for it and compare the outcome with the journal, the folders and what the
// library holds. The stage callback is also the way in for a test: at a named stage it stops the
// job or swaps a file that is already in place. The library outlives the root folder, so loops
// that remove root still see the assets of earlier rounds.
class EditedPhotoTest : public EditedLibraryTest {
protected:
    // The fixture's processor has a tool lookup that gives nothing, so this road has to work
    // without the command line tools.
    EditAttempt run(const std::string& identifier, const EncodeJob& theJob, std::stop_token stop = {}) {
        const auto asset = fetch(identifier);
        return EditedPhoto{processor}.run(theJob, libraryPhoto(asset, identifier), context, recorder(), stop);
    }
    // The name of the copy: the exported original's, which carries the asset's short key.
    static std::string stem(const std::string& identifier) {
        return "IMG_0007__" + PhotoLibraryService::shortKey(identifier) + "__Pressbloom";
    }
};

} // namespace

TEST_F(EditedPhotoTest, TheCopyGoesToPhotosWithItsEditBesideAFileOfTheUsers) {
    const auto identifier = addEdited();
    fs::create_directories(root / "Compressed");
    // Only the name of the edit data is taken, not that of the picture. The picture must be
    // numbered all the same, because the files of one copy share a stem.
    writeFile(root / "Compressed" / (stem(identifier) + ".AAE"), "the user's own");
    auto theJob = job(identifier);
    // The fixture's job asks for a quality of 0.5; here the option is left empty, so the run has
    // to choose the quality itself.
    theJob.options.photoQuality.reset();
    auto attempt = run(identifier, theJob);

    auto* finished = std::get_if<EditAttempt::Finished>(&attempt.value);
    ASSERT_TRUE(finished);
    auto* completed = std::get_if<JobOutcome::Completed>(&finished->outcome.value);
    ASSERT_TRUE(completed) << "the edited photo did not complete";
    const auto& result = completed->result;
    const std::string numbered = stem(identifier) + " 2";
    EXPECT_EQ(fs::path(result.outputPath).filename(), numbered + ".heic") << "the user's file takes the copy's first name";
    EXPECT_EQ(readFile(root / "Compressed" / (stem(identifier) + ".AAE")), "the user's own");
    EXPECT_EQ(filesIn(root / "Compressed"), (std::vector<std::string>{numbered + ".AAE", numbered + ".edited.heic", numbered + ".heic",
                                                                      stem(identifier) + ".AAE"}))
        << "a render that shrinks well is sent recompressed";
    EXPECT_EQ(result.importVerified, true);
    ASSERT_TRUE(result.importedAssetIdentifier);
    // Reads the edit back from the library by the new asset's identifier, so the comparison below
    // is with what was stored and not with what was sent.
    const auto stored = PhotoLibraryService::storedEdit(*result.importedAssetIdentifier, Seconds(1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->adjustment, PhotoEditTransfer::adjustment(adjustmentPlist()));
    // The copy, the render of its edit and the edit data make three.
    EXPECT_EQ(stored->resources.size(), 3u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "validated"}));
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    EXPECT_EQ(context.partial, std::nullopt);
    const std::vector<std::string> expectedStages = {"Copying the photo and its edits from the library", "Compressing to HEIC",
                                                     "Checking the copy", "Waiting for the library"};
    // Guards the range below, which takes the first four stages and would run past the end of a
    // shorter list. Stages reported after the wait are left out of the comparison.
    ASSERT_GE(stages.size(), expectedStages.size());
    EXPECT_EQ(std::vector<std::string>(stages.begin(), stages.begin() + 4), expectedStages);
}

// A job of the photo leaves the list while a new job of it waits to import; its own run is over,
// and the copy it moved into place holds the first name, so the new copy and its edit files were
// placed under a numbered one. That old copy has no owner: it goes, and the new copy takes the
// first name back with every edit file beside it before it is imported; a file of the user's at
// one of those names, there before the moves or put there after a move's line and before the move,
// keeps every file of the copy where it is.
TEST_F(EditedPhotoTest, ACopyTakesTheFirstNameBackWithItsEditFilesFromAJobThatLeftDuringItsRun) {
    // Says when the user's file appears at the first edit name: not at all, before the new copy is
    // moved back, or in the middle of that move.
    enum class UsersFile { none, beforeTheMoves, afterTheLine };
    for (const auto usersFile : {UsersFile::none, UsersFile::beforeTheMoves, UsersFile::afterTheLine}) {
        SCOPED_TRACE(usersFile == UsersFile::none             ? "the first names freed"
                     : usersFile == UsersFile::beforeTheMoves ? "a file of the user's at the first edit name"
                                                              : "a file of the user's there after the edit file's line");
        const auto identifier = addEdited();
        const auto cleared = job(identifier);
        const fs::path folder = root / "Compressed", first = folder / (stem(identifier) + ".heic");
        const fs::path firstEditName = folder / (stem(identifier) + ".AAE");
        fs::create_directories(folder);
        // The file has to exist before the journal line is made, since the line records this very
        // file's identity.
        writeFile(first, "the copy of the cleared job's run");
        // The placing line ties the file to the cleared job's run. That is how the processor can
        // tell an old copy of its own from a file of the user's.
        Journal(root / "journal.jsonl")
            .append({.timestamp = Seconds(Clock::now().time_since_epoch()).count(),
                     .status = Journal::placing,
                     .assetIdentifier = JobJournal::itemKey(cleared),
                     .filename = "IMG_0007.JPG",
                     .compressedPath = first.string(),
                     .placedFile = UnfinishedPlacings::identityOf(first),
                     .run = cleared.id + "/1"});
        // This round has its own processor, because the hook must know the round's case and names.
        // It runs before a name is taken and writes the user's file only when that name is the
        // first edit name.
        MediaJobProcessor p{[] { return std::optional<Toolchain>{}; }, nullptr,
                            {.beforeTakingName = [&](const fs::path& name) {
                                if (usersFile == UsersFile::afterTheLine && name == firstEditName)
                                    writeFile(name, "the user's own");
                            }}};

        AsyncMutex& lock = p.libraryAccess();
        // Holding the library's lock stops the new job at its import, when its files are already
        // placed under the numbered name.
        lock.lock(); // the new job waits to import, its copy and edit files in place
        JobOutcome outcome = JobOutcome::cancelled();
        // The thread writes outcome and the test reads it only after the join, so the two do not
        // touch it at the same time.
        std::thread running([&] { outcome = p.process(job(identifier), {}, {}); });
        const auto deadline = std::chrono::steady_clock::now() + workLimit;
        // Waits until the job stands in line for the lock, for at most workLimit. Acting sooner
        // could change the names while the copy is still being placed.
        while (lock.waitingCount() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (usersFile == UsersFile::beforeTheMoves) writeFile(firstEditName, "the user's own");
        // The cleared job must be reported as gone before the lock is released; otherwise the
        // import could go ahead while the old copy still counts as owned.
        p.left(test::boxed(cleared));
        lock.unlock();
        running.join();

        const auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
        ASSERT_TRUE(done) << describe(outcome);
        // With no file of the user's the copy ends as the plain stem, and in the other two cases
        // it stays at the stem with " 2". The old copy's picture is in none of the expected lists,
        // since it goes either way.
        const std::string kept = usersFile == UsersFile::none ? stem(identifier) : stem(identifier) + " 2";
        EXPECT_EQ(done->result.outputPath, (folder / (kept + ".heic")).string());
        std::vector<std::string> expected{kept + ".AAE", kept + ".edited.heic", kept + ".heic"};
        if (usersFile != UsersFile::none) expected.push_back(stem(identifier) + ".AAE");
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> names;
        // The folder is not emptied between rounds, so the names are narrowed to this asset by its
        // stem, which holds its key.
        for (const auto& name : filesIn(folder))
            if (name.starts_with(stem(identifier))) names.push_back(name);
        EXPECT_EQ(names, expected);
        if (usersFile != UsersFile::none) {
            EXPECT_EQ(readFile(firstEditName), "the user's own");
        }
        EXPECT_EQ(done->result.importVerified, true) << "the library took the files where they are";
    }
}

TEST_F(EditedPhotoTest, AnEditThatCannotBeCarriedFallsBackAndLeavesNothing) {
    writeFile(dir / "broken.plist", "not a property list");
    // Ten characters, "adjustment", become "somethingE", so the key reads
    // somethingEFormatIdentifier. The length stays the same and the list can still be parsed, but
    // the format's key is gone.
    writeFile(dir / "other.plist", adjustmentPlist().replace(adjustmentPlist().find("adjustmentFormatIdentifier"), 10, "somethingE"));
    const auto video = generatedLiveVideo();
    SKIP_WITHOUT(video);
    struct Case {
        const char* label;
        std::vector<std::pair<int, fs::path>> files;
        const char* reason;
    };
    // Five sets fail on the edit data or on a part it needs. The last can be read but adds a type
    // 10 video to a still, and so gets the library's reason instead.
    const Case cases[] = {
        {"no edit data", {{1, photo}, {5, render}}, "its edit data could not be read"},
        {"edit data that is no property list", {{1, photo}, {5, render}, {7, dir / "broken.plist"}}, "its edit data could not be read"},
        {"edit data without a format", {{1, photo}, {5, render}, {7, dir / "other.plist"}}, "its edit data could not be read"},
        {"no render", {{1, photo}, {7, plist}}, "its edit data could not be read"},
        {"no original", {{5, render}, {7, plist}}, "its edit data could not be read"},
        {"a set the library refuses", {{1, photo}, {5, render}, {7, plist}, {10, video}},
         "the library does not accept its files for a new photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto identifier = addEdited(c.files);
        // The whole answer is compared, so a finished attempt or another reason fails the case.
        EXPECT_EQ(run(identifier, job(identifier)), EditAttempt::fallBack(c.reason));
        expectNothingLeft();
    }
    EXPECT_EQ(statuses(), std::vector<std::string>{}) << "a fall-back files no line: the baked copy files its own";
}

TEST_F(EditedPhotoTest, SkipsSayWhyAndLeaveNothing) {
    const fs::path animated = generatedMedia("edited-animated.gif", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=2:duration=1"});
    SKIP_WITHOUT(animated);
    // Unchanged files of the edit that outweigh what the photo saves.
    writeFile(dir / "Penultimate.jpg", std::string(8'000'000, 'x'));
    struct Case {
        const char* label;
        std::vector<std::pair<int, fs::path>> files;
        CollisionPolicy policy;
        std::string beside; // a file of the user's beside the wanted copy
        std::string reasonStart;
    };
    // The first case leaves its files empty, which addEdited takes as the usual three; it is the
    // user's file and the skip policy that stop it.
    const Case cases[] = {
        {"a file of the user's under the skip policy", {}, CollisionPolicy::skip, ".edited.heic", ".edited.heic already exists in the output folder"},
        {"an animated picture", {{1, animated}, {5, render}, {7, plist}}, CollisionPolicy::uniqueName, "", "Animated image ("},
        {"a set that saves too little", {{1, photo}, {5, render}, {7, plist}, {8, dir / "Penultimate.jpg"}}, CollisionPolicy::uniqueName,
         "", "Kept as is: the HEIC copy with its edits would not save space: the copy is only "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The journal and the Compressed folder go with root, so expectSkip counts this round's
        // line and files alone.
        fs::remove_all(root);
        const auto identifier = addEdited(c.files);
        auto theJob = job(identifier);
        theJob.options.collisionPolicy = c.policy;
        if (!c.beside.empty()) writeFile(root / "Compressed" / (stem(identifier) + c.beside), "the user's own");
        const std::string expectedStart = c.beside.empty() ? c.reasonStart : stem(identifier) + c.reasonStart;
        expectSkip(run(identifier, theJob), expectedStart, c.beside.empty() ? 0u : 1u);
        // Each round adds one asset and nothing empties the library, so the count is the case's
        // index plus one: 3 after the third. The index comes from the address of c, so the loop
        // must go by reference over the array.
        EXPECT_EQ(library->countAssets({.includeHidden = true}), std::int64_t(&c - cases + 1)) << "nothing imported";
    }
}

TEST_F(EditedPhotoTest, ACancelledJobLeavesTheLibraryWholeAndNoFileBehind) {
    // The last stage is reported when the library's turn has come. From there on the job may also
    // complete, and expectCancelledCleanly accepts either end as long as it is whole.
    for (const std::string at : {"Copying the photo and its edits from the library", "Compressing to HEIC", "Checking the copy",
                                 "Waiting for the library", "Importing the copy into the library"}) {
        SCOPED_TRACE(at);
        fs::remove_all(root);
        context = {};
        const auto identifier = addEdited();
        const auto before = library->countAssets({.includeHidden = true});
        // Counted before the run, so that the check at the end can show the source asset neither
        // gained nor lost a resource.
        const auto resourcesBefore = PhotoLibraryService::resources(fetch(identifier)).size();
        std::stop_source stop;
        const auto theJob = job(identifier);
        const auto outcome = outcomeOf(theJob, stop.get_token(), [&] {
            return EditedPhoto{processor}.run(theJob, libraryPhoto(fetch(identifier), identifier), context,
                                              [&](const JobUpdate& u) {
                                                  if (u.stage == at) stop.request_stop();
                                              },
                                              stop.get_token());
        });
        // Work started for a cancelled wait may go on for a while; the folders and the library are
        // compared only after it has ended.
        ASSERT_TRUE(CancellableAwait::waitForHelpers(std::chrono::seconds(60)));
        expectCancelledCleanly(outcome, before);
        if (auto* done = std::get_if<JobOutcome::Completed>(&outcome.value)) {
            EXPECT_EQ(done->result.importVerified, true);
        }
        EXPECT_EQ(PhotoLibraryService::resources(fetch(identifier)).size(), resourcesBefore) << "the original is untouched";
        // Holds for completed jobs as well: the folder may then have the copy's files, but none
        // with a partial name.
        for (const auto& name : filesIn(root / "Compressed")) EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
}

// Every file the run placed is checked to be the very file it placed before the library takes the
// copy: the copy or its edit's render replaced by another good picture fails the job with nothing
// imported and the original in no album.
TEST_F(EditedPhotoTest, AFileReplacedBeforeTheImportFailsTheJobWithNothingImported) {
    // The replacement is a valid picture, so the job cannot fail because the file is unreadable;
    // what gives it away is that it is another file.
    const fs::path other = dir / "other.heic";
    PhotoEncoder::encode(photo, other, 0.2, std::nullopt);
    for (const std::string replaced : {".heic", ".edited.heic"}) {
        SCOPED_TRACE(replaced);
        fs::remove_all(root);
        context = {};
        const auto identifier = addEdited();
        const auto before = library->countAssets({.includeHidden = true});
        // Root has just been removed and no file of the user's is there, so the copy gets the
        // plain stem and the path is known before the run.
        const fs::path file = root / "Compressed" / (stem(identifier) + replaced);
        const auto theJob = job(identifier);
        const auto outcome = outcomeOf(theJob, {}, [&] {
            return EditedPhoto{processor}.run(theJob, libraryPhoto(fetch(identifier), identifier), context,
                                              [&](const JobUpdate& u) {
                                                  // At this stage the files are in place and the
                                                  // import has not begun, which is the gap the test
                                                  // needs.
                                                  if (u.stage != "Waiting for the library") return;
                                                  // The copy below throws if its target exists, so the
                                                  // placed file goes first.
                                                  fs::remove(file);
                                                  fs::copy_file(other, file);
                                              },
                                              {});
        });
        const auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value);
        ASSERT_TRUE(failed) << "the job did not fail";
        EXPECT_EQ(failed->message, JobProblems::copyNotInPlace(file));
        EXPECT_EQ(library->countAssets({.includeHidden = true}), before) << "nothing imported";
        const auto album = PhotoLibraryService::findAlbum("Pressbloom");
        // No album at all is as good as an empty one, since the run may fail before an album is
        // made.
        EXPECT_TRUE(!album || membersOf(*album).empty()) << "the original went into no album";
    }
}

TEST_F(EditedPhotoTest, ARenderIsReplacedOnlyWhenItShrinksWell) {
    const fs::path lowQuality = dir / "low.heic";
    // Encoded at 0.2, this render is already small. Encoding it again at 0.9 cannot bring the
    // saving that is asked for, so it is to be left alone.
    PhotoEncoder::encode(render, lowQuality, 0.2, std::nullopt);
    writeFile(dir / "broken.jpg", "not a picture");
    struct Case {
        const char* label;
        fs::path render;
        double quality;
        bool kept;
    };
    const Case cases[] = {
        {"a camera JPEG at its best", render, 0.75, true},
        {"a render already smaller than its re-encoding", lowQuality, 0.9, false},
        {"no picture", dir / "broken.jpg", 0.75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path to = dir / "FullSizeRender.heic";
        const auto size = EditedPhoto::recompressRender(c.render, to, c.quality);
        // An empty result means that the render is to be sent as it is. A file that is no picture
        // gives the same answer and does not throw.
        EXPECT_EQ(size.has_value(), c.kept);
        EXPECT_EQ(fs::exists(to), c.kept) << "a render that is not kept leaves nothing";
        if (size) {
            EXPECT_EQ(*size, std::int64_t(fs::file_size(to)));
            // A kept render is at most nine tenths of its source: one of 100,000 bytes has to come
            // down to 90,000 or less.
            EXPECT_LE(double(*size), 0.9 * double(fs::file_size(c.render)));
        }
        // All the cases write to the same path, so a file left from one round would make the next
        // round's existence check wrong.
        fs::remove(to);
    }
}
