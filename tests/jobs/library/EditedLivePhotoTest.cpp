// An edited Live Photo from a library in a temporary folder carried to its copy with the real tools:
// the copy imported as an edited Live Photo beside a file of the user's, the answers that fall back
// to a baked copy, the skips and the failed check with their messages, and a job cancelled at each step.
#include "jobs/library/EditedLivePhoto.h"

#include "jobs/CancellableAwait.h"
#include "library/ImportCopy.h"
#include "runtime/AtomicFile.h"
#include "runtime/Text.h"

#include "DiscoveredTools.h"
#include "EditedLibraryFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Each test here adds an asset with addLive, makes a job for its identifier and gives both to run,
// which sends them through EditedLivePhoto with the fixture's context. The attempt that comes back
// either finished with an outcome or names the reason for a fall-back, and the tests compare it
// with the journal and with the files in the Compressed and work folders. Reported stages go to
// the fixture's recorder, or to a callback that stops the job at a chosen one. The fixture lasts
// for a whole test, so loops that need an empty output folder, journal or context clear them at
// the start of a round.
constexpr const char* trainIdentifier = "E905E6C6-C747-4805-942F-9904A0281F02";

class EditedLivePhotoTest : public EditedLibraryTest {
protected:
    void SetUp() override {
        EditedLibraryTest::SetUp();
        // GTEST_SKIP in the base only returns from the base's own SetUp, so without this check the
        // rest would still run on media that is not there.
        if (IsSkipped()) return;
        auto found = discoveredTools();
        // The lookup gives either the tools or a text saying what is missing. The skip returns
        // here, so the std::get below finds the Toolchain.
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        if (video.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    }
    // The unedited still, its video, the render of the edit with its video, and the edit data.
    std::string addLive(std::vector<std::pair<int, fs::path>> files = {}) {
        // An empty list stands for the complete set of five. A test that needs a part missing or
        // replaced passes its own list, which is used as it is.
        if (files.empty()) files = {{1, photo}, {9, video}, {5, render}, {7, plist}, {10, video}};
        return addEdited(files);
    }
    // The asset is fetched anew on each call, and tools is read at the time of the call, so a test
    // may swap a tool after SetUp and before this.
    EditAttempt run(const std::string& identifier, const EncodeJob& theJob, const JobProcessing::UpdateFn& update,
                    std::stop_token stop = {}, LiveEdit liveEdit = LiveEdit::rendered) {
        PhotoCandidate candidate;
        candidate.liveEdit = liveEdit;
        return EditedLivePhoto{processor, tools}.run(theJob, libraryPhoto(fetch(identifier), identifier, candidate), context,
                                                    update, stop);
    }
    EditAttempt run(const std::string& identifier, const EncodeJob& theJob) { return run(identifier, theJob, recorder()); }
    EncodeJob liveJob(const std::string& identifier) const { return job(identifier, MediaKind::livePhoto); }
    // The video copy's name: the exported video's, which carries the asset's short key.
    static std::string stem(const std::string& identifier) {
        return "IMG_0007__" + PhotoLibraryService::shortKey(identifier) + "__Pressbloom";
    }
    // A picture that carries the real Live Photo's identifier in its maker note; empty without the fixture.
    fs::path pairedStill(const fs::path& from, const std::string& name) {
        // Without the shared folder the path stays empty and the function returns an empty path,
        // which callers must check before they use the still.
        const fs::path train = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/live_photo/train.jpg";
        if (train.empty() || !fs::exists(train)) return {};
        const fs::path still = dir / name;
        fs::copy_file(from, still);
        // Only the maker note is taken from the real photo; the picture stays that of the source.
        // The overwrite option keeps ExifTool from leaving a backup beside the still in the
        // folder.
        if (runCommand({tools.exiftool.string(), "-q", "-overwrite_original", "-TagsFromFile", train.string(), "-MakerNotes",
                        still.string()}) != 0)
            return {};
        return still;
    }

    // Filled in SetUp and left changeable, since one test puts a refusing script in ExifTool's
    // place.
    Toolchain tools;
    // A Live Photo's video at a high bit rate, which HEVC makes clearly smaller.
    fs::path video = generatedMedia("edited-live-video.mov",
                                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264", "-crf",
                                     "8", "-pix_fmt", "yuv420p", "-movflags", "use_metadata_tags", "-metadata",
                                     "com.apple.quicktime.content.identifier=5B1E7A4C-0000-4000-8000-000000000001"});
};

} // namespace

TEST_F(EditedLivePhotoTest, TheCopyGoesToPhotosAsAnEditedLivePhotoBesideAFileOfTheUsers) {
    const auto identifier = addLive();
    fs::create_directories(root / "Compressed");
    // The user's file takes just one of the five names the copy needs. The whole set must still
    // move to the numbered stem, so that its files keep sharing one name.
    writeFile(root / "Compressed" / (stem(identifier) + ".edited.mov"), "the user's own");
    auto attempt = run(identifier, liveJob(identifier));

    auto* finished = std::get_if<EditAttempt::Finished>(&attempt.value);
    ASSERT_TRUE(finished);
    auto* completed = std::get_if<JobOutcome::Completed>(&finished->outcome.value);
    ASSERT_TRUE(completed) << "the edited Live Photo did not complete";
    const auto& result = completed->result;
    const std::string numbered = stem(identifier) + " 2";
    // The result's path is that of the video, not of the still, so the size comparison with the
    // source video further down uses the same path.
    EXPECT_EQ(fs::path(result.outputPath).filename(), numbered + ".mov");
    EXPECT_EQ(readFile(root / "Compressed" / (stem(identifier) + ".edited.mov")), "the user's own");
    // The comparison depends on order: a space sorts before a dot, so the five names with " 2"
    // come before the user's file.
    EXPECT_EQ(filesIn(root / "Compressed"),
              (std::vector<std::string>{numbered + ".AAE", numbered + ".edited.jpg", numbered + ".edited.mov", numbered + ".jpg",
                                        numbered + ".mov", stem(identifier) + ".edited.mov"}));
    EXPECT_FALSE(filesHaveSameContents(root / "Compressed" / (numbered + ".jpg"), photo)) << "the still is marked";
    EXPECT_LT(fs::file_size(result.outputPath), fs::file_size(video));
    EXPECT_EQ(result.importVerified, true);
    ASSERT_TRUE(result.pairSizes);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"archived", "imported", "validated"}));
    // The optional is asserted before it is read, here and for the pair sizes, because reading an
    // empty one would be undefined.
    ASSERT_TRUE(result.originalPaths);
    EXPECT_EQ(result.originalPaths->size(), 2u) << "the video and the still are saved";
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    // Neither the photo nor the render was given a maker note in this test, so the stage that
    // compresses the render's video must not appear at all.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "Compressing the edited Live Photo video"), 0)
        << "a render without the Live identifier is carried as exported";
}

TEST_F(EditedLivePhotoTest, AnEditThatCannotBeCarriedFallsBackAndLeavesNothing) {
    struct Case {
        const char* label;
        std::vector<std::pair<int, fs::path>> files;
        const char* reason;
    };
    // The first three sets lack a part the edit needs and share one reason. The last has all of
    // those but two entries of type 8, so it gets past the edit data and is turned down by the
    // library's own check.
    const Case cases[] = {
        {"no edit data", {{1, photo}, {9, video}, {5, render}, {10, video}}, "its edit data could not be read"},
        {"no video", {{1, photo}, {5, render}, {7, plist}}, "its edit data could not be read"},
        {"no still", {{9, video}, {5, render}, {7, plist}}, "its edit data could not be read"},
        {"a set the library refuses", {{1, photo}, {9, video}, {5, render}, {7, plist}, {8, render}, {8, photo}},
         "the library does not accept its files for a new Live Photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto identifier = addLive(c.files);
        EXPECT_EQ(run(identifier, liveJob(identifier)), EditAttempt::fallBack(c.reason));
        expectNothingLeft();
    }
    // The journal is not cleared between the rounds, so one look at the end covers all four
    // fall-backs.
    EXPECT_EQ(statuses(), std::vector<std::string>{});
}

TEST_F(EditedLivePhotoTest, SkipsSayWhyAndLeaveOnlyTheUsersFiles) {
    // This file travels unchanged, so it weighs the same before and after. If the other files
    // shrank by 400,000 bytes together, that would be less than 5 percent of a set of more than
    // 8,000,000.
    writeFile(dir / "Penultimate.jpg", std::string(8'000'000, 'x'));
    struct Case {
        const char* label;
        std::vector<std::pair<int, fs::path>> files;
        CollisionPolicy policy;
        std::string beside; // a file of the user's beside the wanted copy
        std::string reasonStart;
    };
    std::vector<Case> cases = {
        {"the marked still's name taken under the skip policy", {}, CollisionPolicy::skip, ".jpg", ".jpg already exists in the output folder"},
        {"a set that saves too little", {{1, photo}, {9, video}, {5, render}, {7, plist}, {8, dir / "Penultimate.jpg"}},
         CollisionPolicy::uniqueName, "", "Kept as is: the Live Photo copy with its edits would not save space: the copy is only "},
    };
    // A real Dolby Vision clip, its video entry typed as the kind the road keeps as is.
    const fs::path dolbyVision = dir / "dolby-vision.mov";
    const fs::path clip = sharedDir().empty() ? fs::path() : sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    // The clip is optional: without it the test runs the two cases above and does not skip.
    if (!clip.empty() && fs::exists(clip)) {
        auto bytes = readFile(clip);
        // Both codes are four bytes long, so no offset inside the movie moves. The search resumes
        // at the place just changed, which no longer matches, and so the loop ends.
        for (auto at = bytes.find("hvc1"); at != std::string::npos; at = bytes.find("hvc1", at)) bytes.replace(at, 4, "dvh1");
        writeFile(dolbyVision, bytes);
        cases.push_back({"a Dolby Vision video", {{1, photo}, {9, dolbyVision}, {5, render}, {7, plist}}, CollisionPolicy::uniqueName,
                         "", "Live Photo with Dolby Vision video \u2014 kept as is"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the Compressed folder and the journal of the round before; expectSkip wants
        // exactly one line and an exact number of files.
        fs::remove_all(root);
        const auto identifier = addLive(c.files);
        auto theJob = liveJob(identifier);
        theJob.options.collisionPolicy = c.policy;
        if (!c.beside.empty()) writeFile(root / "Compressed" / (stem(identifier) + c.beside), "the user's own");
        // A reason about a taken name opens with the full file name, which holds the asset's key
        // and is known only now. The other reasons start with their own words.
        const std::string expectedStart = c.beside.empty() ? c.reasonStart : stem(identifier) + c.reasonStart;
        expectSkip(run(identifier, theJob), expectedStart, c.beside.empty() ? 0u : 1u);
    }
}

TEST_F(EditedLivePhotoTest, AVideoThatFailsItsCheckIsKeptAsTheOnlyRejectedFile) {
    // A still paired with the video that a generated clip cannot pair with: no key photo mark.
    const auto still = pairedStill(photo, "paired.jpg");
    if (still.empty()) GTEST_SKIP() << "the fixture live_photo/train.jpg is not there or ExifTool could not copy its maker note";
    // The still now names a video it belongs to, so the pair is really checked, and the generated
    // clip fails that check.
    const auto identifier = addLive({{1, still}, {9, video}, {5, render}, {7, plist}});
    fs::create_directories(root / "Compressed");
    // A rejected copy from an earlier run already has the name. It must be replaced, not numbered,
    // so that one rejected file remains.
    writeFile(root / "Compressed" / (stem(identifier) + ".FAILED.mov"), "an older rejected copy");
    auto attempt = run(identifier, liveJob(identifier));

    auto* finished = std::get_if<EditAttempt::Finished>(&attempt.value);
    ASSERT_TRUE(finished);
    auto* failed = std::get_if<JobOutcome::Failed>(&finished->outcome.value);
    ASSERT_TRUE(failed);
    const auto lines = journal();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].status, "validation_failed");
    ASSERT_TRUE(lines[0].errors);
    // The expected message is built from the errors in the journal line, so the test holds the two
    // together without fixing the wording of each error.
    EXPECT_EQ(failed->message, "Validation failed: " + joined(*lines[0].errors, "; ") +
                                   ". The original is untouched; the rejected video is kept as " + stem(identifier) +
                                   ".FAILED.mov for inspection.");
    EXPECT_TRUE(lines[0].elapsedSeconds);
    EXPECT_EQ(lines[0].sourceSize, std::nullopt);
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{stem(identifier) + ".FAILED.mov"});
    EXPECT_NE(readFile(root / "Compressed" / (stem(identifier) + ".FAILED.mov")), "an older rejected copy");
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
}

// The video copy is in place before the still is marked: a failed marking takes it away again, so
// a retry finds the names free instead of writing "… 2" beside a leftover.
TEST_F(EditedLivePhotoTest, AStillThatCannotBeMarkedTakesTheVideoCopyWithIt) {
    const auto identifier = addLive();
    const fs::path refusing = dir / "exiftool";
    // The script exits with 1 only when one argument is exactly the marking tag, and passes every
    // other call on to the real ExifTool with its arguments unchanged. Thus the job gets as far as
    // the marking.
    writeFile(refusing, "#!/bin/sh\nfor a; do [ \"$a\" = -XMP-shrinkwell:Copy=Pressbloom ] && exit 1; done\nexec '" +
                            tools.exiftool.string() + "' \"$@\"\n");
    fs::permissions(refusing, fs::perms::owner_all);
    // This must come after the script is written: the script holds the real tool's path, and would
    // otherwise call itself.
    tools.exiftool = refusing;
    const auto theJob = liveJob(identifier);
    // A failed marking may surface as an exception, which outcomeOf turns into the outcome the
    // processor would give.
    const auto outcome = outcomeOf(theJob, {}, [&] { return run(identifier, theJob); });
    ASSERT_TRUE(std::holds_alternative<JobOutcome::Failed>(outcome.value));
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{});
    EXPECT_EQ(filesIn(work), std::vector<std::string>{});
}

TEST_F(EditedLivePhotoTest, ACancelledJobLeavesTheLibraryWholeAndNoFileBehind) {
    // With the render paired to its video, the road compresses that video too.
    const auto pairedRender = pairedStill(render, "paired-render.jpg");
    // The video carries the same identifier as the maker note copied into the render; the two must
    // match for the render and its video to count as a pair.
    const auto pairedVideo = generatedMedia("edited-live-rendered.mov",
                                            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-c:v", "libx264",
                                             "-pix_fmt", "yuv420p", "-movflags", "use_metadata_tags", "-metadata",
                                             std::string("com.apple.quicktime.content.identifier=") + trainIdentifier});
    std::vector<std::string> steps = {"Copying the photo and its edits from the library", "Compressing the Live Photo video",
                                      "Checking the Live Photo", "Waiting for the library"};
    // The extra stage goes in at index 3, after the check and before the wait. The list then has
    // five entries, and that count tells the loop below which set to add.
    if (!pairedRender.empty() && !pairedVideo.empty()) steps.insert(steps.begin() + 3, "Compressing the edited Live Photo video");
    for (const auto& at : steps) {
        SCOPED_TRACE(at);
        fs::remove_all(root);
        context = {};
        const auto identifier = steps.size() == 5 ? addLive({{1, photo}, {9, video}, {5, pairedRender}, {7, plist}, {10, pairedVideo}})
                                                  : addLive();
        const auto before = library->countAssets({.includeHidden = true});
        // A stop request cannot be taken back, so each round needs a source of its own.
        std::stop_source stop;
        bool reached = false;
        const auto theJob = liveJob(identifier);
        const auto outcome = outcomeOf(theJob, stop.get_token(), [&] {
            return run(identifier, theJob, [&](const JobUpdate& u) {
                if (u.stage == at) {
                    reached = true;
                    stop.request_stop();
                }
            }, stop.get_token());
        });
        // A stage that is never reported would let the job run to its end, and the check below
        // accepts a completed job. This line makes sure the stop was really asked for.
        EXPECT_TRUE(reached);
        // Helpers may still be at work after a cancelled wait has returned, so the folders are
        // looked at only when they are done.
        ASSERT_TRUE(CancellableAwait::waitForHelpers(std::chrono::seconds(60)));
        expectCancelledCleanly(outcome, before);
    }
}
