// Photo jobs of a library built in a temporary folder, through the job processor's entry: the
// checks before any work in their order, an edit baked in when it is not to stay editable, a cancel
// at each step, four jobs at once taking turns at the library, the real phone photos, and damaged ones.
#include "jobs/library/PhotoJob.h"

#include "jobs/AsyncMutex.h"
#include "jobs/JobProblems.h"
#include "library/ImportCopy.h"
#include "library/OriginalExport.h"
#include "photo/PhotoEncoder.h"
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/Uuid.h"

#include "HugeClaim.h"
#include "LibraryJobFixture.h"
#include "WorkLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

class PhotoJobTest : public LibraryJobTest {
protected:
    void SetUp() override {
        LibraryJobTest::SetUp();
        if (IsSkipped()) return;
        if (photo.empty() || video.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    }

    std::string addPhoto(const std::vector<std::pair<int, fs::path>>& files, const std::string& name = "IMG_0007.JPG") {
        return addAsset(*library, files, [&](photos::AssetCreation& c) { c.resources[0].originalFilename = name; });
    }
    EncodeJob photoJob(const std::string& identifier, const std::string& filename = "IMG_0007.JPG") const {
        return job(identifier, MediaKind::photo, filename);
    }
    // Runs the job while a file stands in the Originals folder's place, so that its original cannot be
    // saved once its copy is in place; Originals takes files again afterwards.
    JobOutcome runWithOriginalsBlocked(const EncodeJob& theJob) {
        fs::create_directories(root);
        AtomicFile::write(root / "Originals", "a file where the folder should be");
        auto outcome = run(theJob);
        fs::remove(root / "Originals");
        return outcome;
    }
    // Ends the job with the outcome of its first run, as the queue does, and runs it again by Retry.
    JobOutcome retried(EncodeJob& theJob, const JobOutcome& first) {
        theJob.start();
        theJob.finish(first, Seconds(1), Clock::now(), [](const std::string&) { return true; });
        EXPECT_TRUE(theJob.retry());
        return run(theJob);
    }

    fs::path photo = bestQualityPhoto();
    fs::path video = generatedLiveVideo();
};

} // namespace

TEST_F(PhotoJobTest, TheChecksBeforeWorkEndTheJobInTheirOrder) {
    const auto plain = addPhoto({{1, photo}});
    const auto png = addPhoto({{1, generatedScreenshot()}}, "Screenshot.png");
    const auto noPhoto = addPhoto({{5, photo}});
    const auto adjustments = dir / "Adjustments.plist";
    writeFile(adjustments, "<plist/>");
    const auto editWithoutPicture = addPhoto({{1, photo}, {7, adjustments}});
    const auto liveOff = addPhoto({{1, photo}, {9, video}, {5, photo}});
    library->performChanges([&](photos::LibraryChanges& c) { c.changeAsset(liveOff).liveVisibilityState = 1; });

    Journal::Record importedCopy;
    importedCopy.status = Journal::imported;
    importedCopy.assetIdentifier = "P/L0/001";
    importedCopy.importedAssetIdentifier = plain;
    Journal::Record validated;
    validated.status = Journal::validated;
    validated.assetIdentifier = plain;

    Journal::Record validatedByTheKilledRun = validated;
    validatedByTheKilledRun.originalPath = "/out/Originals/IMG_0007.HEIC";
    validatedByTheKilledRun.importedAssetIdentifier = "COPY/L0/001";
    validatedByTheKilledRun.importVerified = true;
    validatedByTheKilledRun.fieldsCopied = true;
    validatedByTheKilledRun.sourceSize = 3000;
    validatedByTheKilledRun.destinationSize = 1000;
    JobOutcome::Result rebuilt{.originalPath = "/out/Originals/IMG_0007.HEIC", .sourceSize = 3000, .outputSize = 1000,
                               .importedAssetIdentifier = "COPY/L0/001", .importVerified = true, .fieldsCopied = true};

    struct Case {
        const char* label;
        std::string identifier;
        std::vector<Journal::Record> journal;
        std::function<void(EncodeJob&)> configure;
        JobOutcome expected;
        std::vector<std::string> lines; // statuses written
    };
    const auto retry = [](EncodeJob& j) { j.ignoreJournal = true; };
    const std::vector<Case> cases = {
        {"a copy imported earlier, even on retry", plain, {importedCopy}, retry, JobOutcome::skipped(PhotoJob::importedEarlier), {}},
        {"already processed", plain, {validated}, {}, JobOutcome::skipped(MediaJobProcessor::alreadyProcessed), {}},
        {"killed after its validated line", plain, {validatedByTheKilledRun},
         [](EncodeJob& j) {
             j.run.wasInterrupted = true;
             j.addedAt = TimePoint{}; // before the line
         }, JobOutcome::completed(rebuilt), {}},
        {"a copy by its name", plain, {}, [](EncodeJob& j) { j.snapshot.filename = "IMG_0007__Pressbloom.heic"; },
         JobOutcome::skipped(PhotoJob::alreadyACopy), {}},
        {"not in the library", "00000000-0000-4000-8000-000000000000/L0/001", {}, {}, JobOutcome::failed(PhotoJob::notFound), {}},
        {"no photo resource", noPhoto, {}, {}, JobOutcome::failed(PhotoJob::resourcesMissing), {}},
        {"a RAW pair no longer whole", plain, {}, [](EncodeJob& j) { j.snapshot.hasRAWPair = true; },
         JobOutcome::failed(PhotoJob::resourcesMissing), {}},
        {"not eligible", png, {}, {}, JobOutcome::skipped("PNG and screenshots are kept as is. Turn on \u201cInclude screenshots and PNG\u201d in Settings \u2192 Photos."), {"skipped"}},
        {"an edit Photos has not rendered", editWithoutPicture, {}, {},
         JobOutcome::skipped("Edited photo \u2014 kept as is: the library has no edited picture for it yet."), {"skipped"}},
        {"an edited Live Photo with Live off", liveOff, {}, {},
         JobOutcome::skipped("Edited Live Photo with Live turned off \u2014 kept as is: the library has no edit data for it."),
         {"skipped"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        auto theJob = photoJob(c.identifier);
        theJob.options.journalPath = (root / ("journal-" + std::to_string(i) + ".jsonl")).string();
        for (const auto& line : c.journal) Journal(theJob.options.journalPath).append(line);
        if (c.configure) c.configure(theJob);
        stages.clear();
        const auto outcome = run(theJob);
        EXPECT_EQ(outcome, c.expected) << describe(outcome);
        std::vector<std::string> lines;
        for (const auto& r : JournalCache::shared().records(theJob.options.journalPath)) lines.push_back(r.status);
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(c.journal.size()));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(stages, std::vector<std::string>{}) << "no work began";
    }
    EXPECT_FALSE(fs::exists(root / "Compressed"));
    EXPECT_EQ(entriesIn(work), std::vector<std::string>{});

    // On retry, an item already processed and a name with the copy marker go to work again.
    auto again = photoJob(plain, "IMG_0007__Pressbloom.heic");
    again.options.journalPath = (root / "journal-1.jsonl").string();
    again.ignoreJournal = true;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(run(again, stop.get_token()), JobOutcome::cancelled());
    EXPECT_EQ(stages, std::vector<std::string>{"Copying the original from the library"});
}

TEST_F(PhotoJobTest, AnEditThatIsNotToStayEditableIsBakedIntoTheCopy) {
    const auto adjustments = dir / "Adjustments.plist";
    writeFile(adjustments, "<plist/>");
    const auto edited = addPhoto({{1, photo}, {5, photo}, {7, adjustments}});
    auto theJob = photoJob(edited);
    theJob.options.keepEditsEditable = false;
    theJob.options.importIntoPhotos = false;

    const auto outcome = run(theJob);
    const auto* result = completed(outcome);
    ASSERT_TRUE(result) << describe(outcome);
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings.front(),
              "Edited photo (\u201cKeep edits editable\u201d is off in Settings \u2192 Photos): the copy is made from the "
              "edited version, so the edits are baked in and cannot be reverted in the library.");
}

TEST_F(PhotoJobTest, ACancelAtEachStepLeavesTheLibraryConsistentAndNoWorkFiles) {
    const auto plain = addPhoto({{1, photo}});
    const auto before = fetch(plain);
    struct Case {
        const char* stage;
        bool imports; // a started import runs to its end, so the job completes
    };
    const Case cases[] = {{"Copying the original from the library", false},
                          {"Compressing to HEIC", false},
                          {"Checking the copy", false},
                          {"Waiting for the library", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        std::stop_source stop;
        const auto outcome = run(photoJob(plain), stop.get_token(), [&](const std::string& stage) {
            if (stage == c.stage) stop.request_stop();
        });
        if (c.imports) {
            EXPECT_TRUE(completed(outcome)) << describe(outcome);
            EXPECT_EQ(assetCount(), 2);
        } else {
            EXPECT_EQ(outcome, JobOutcome::cancelled());
            EXPECT_EQ(assetCount(), 1) << "nothing was imported";
        }
        for (const auto& name : entriesIn(root / "Compressed")) EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        EXPECT_EQ(fetch(plain), before);
        EXPECT_EQ(library->verifyIntegrity(), std::vector<std::string>{});
    }
}

// A photo's copy is written under a partial name into Compressed, which may be the user's folder:
// the name is noted before the encode writes it, so the start after a kill removes what it left.
TEST_F(PhotoJobTest, APartialCopyLeftByAKillGoesAtTheNextStart) {
    const auto plain = addPhoto({{1, photo}});
    const auto record = MadePaths::fileIn(dir / "storage");
    std::stop_source stop;
    fs::path partial;
    {
        const MadePaths::Use killedRun(std::make_shared<MadePaths>(record, std::vector{root}, "killed-run"));
        const auto outcome = processor.process(photoJob(plain), [&](const JobUpdate& u) {
            if (u.stage != "Compressing to HEIC" || !u.partialPath) return;
            partial = *u.partialPath;
            stop.request_stop();
        }, stop.get_token());
        EXPECT_EQ(outcome, JobOutcome::cancelled());
    }
    ASSERT_EQ(partial.parent_path(), root / "Compressed");
    writeFile(partial, "half a copy"); // what a kill during the encode leaves
    EXPECT_EQ(MadePaths(record, {root}).sweep({.folders = {root / "Compressed"}}), 1);
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(PhotoJobTest, ADownloadCutShortLeavesNothingInTheWorkFolder) {
    const auto adjustments = dir / "Adjustments.plist";
    writeFile(adjustments, "<plist/>");
    struct Case {
        const char* name;
        std::vector<std::pair<int, fs::path>> files;
        MediaKind kind;
        const char* download; // the stage whose download is cut short
    };
    const Case cases[] = {{"photo", {{1, photo}}, MediaKind::photo, "Copying the original from the library"},
                          {"Live Photo", {{1, photo}, {9, video}}, MediaKind::livePhoto, "Copying the Live Photo from the library"},
                          {"edited photo", {{1, photo}, {5, photo}, {7, adjustments}}, MediaKind::photo,
                           "Copying the photo and its edits from the library"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = addPhoto(c.files);
        library->faults().shortenNextWrite();
        auto theJob = job(original, c.kind, "IMG_0007.JPG");
        theJob.ignoreJournal = true;
        stages.clear();
        const auto outcome = run(theJob);
        EXPECT_NE(describe(outcome).find(PhotoLibraryService::incompleteResource), std::string::npos) << describe(outcome);
        EXPECT_EQ(stages.back(), c.download);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
        EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{});
    }
}

// The job's own work folder may be the user's: it is left as the user keeps it (the job's export
// folder inside it is private by itself), and it is never a link that would send the download elsewhere.
TEST_F(PhotoJobTest, TheJobsOwnWorkFolderIsLeftAsItIsAndNeverFollowedThroughALink) {
    const auto original = addPhoto({{1, photo}});
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    library->faults().shortenNextWrite(); // the job ends at its download: the folder is what counts here
    auto theJob = photoJob(original);
    theJob.ignoreJournal = true;
    run(theJob);
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms(0755));

    const auto elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(work);
    fs::create_directory_symlink(elsewhere, work);
    const auto outcome = run(theJob);
    EXPECT_TRUE(describe(outcome).starts_with("failed: The work folder \u201c") ||
                describe(outcome).starts_with("failed: The work folder \u201C"))
        << describe(outcome);
    EXPECT_EQ(entriesIn(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(assetCount(), 1);
}

// The test holds the library lock while all four reach it, so none can import; once it lets go,
// each import runs alone under the lock while the rest still wait their turn.
TEST_F(PhotoJobTest, FourPhotoJobsAtOnceImportOneAtATimeThroughTheLibraryLock) {
    std::vector<EncodeJob> jobs;
    for (int i = 0; i < 4; ++i) {
        auto theJob = photoJob(addPhoto({{1, photo}}));
        theJob.options.copyTitles = false;
        jobs.push_back(theJob);
    }
    AsyncMutex& lock = processor.libraryAccess();
    std::mutex seen;
    std::vector<std::size_t> waitingAtImport;
    std::vector<JobOutcome> outcomes(4);
    std::vector<std::thread> running;

    lock.lock();
    for (int i = 0; i < 4; ++i)
        running.emplace_back([&, i] {
            outcomes[std::size_t(i)] = processor.process(jobs[std::size_t(i)], [&](const JobUpdate& u) {
                if (u.stage != "Importing the copy into the library") return;
                std::lock_guard guard(seen);
                EXPECT_TRUE(lock.isLocked());
                waitingAtImport.push_back(lock.waitingCount());
            }, {});
        });
    const auto deadline = std::chrono::steady_clock::now() + test::workLimit;
    while (lock.waitingCount() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto reached = lock.waitingCount();
    const auto assetsWhileHeld = assetCount();
    lock.unlock();
    for (auto& t : running) t.join();
    ASSERT_EQ(reached, 4u) << "every job reached the lock";
    EXPECT_EQ(assetsWhileHeld, 4) << "no job imports while another holds the lock";

    for (const auto& outcome : outcomes) EXPECT_TRUE(completed(outcome)) << describe(outcome);
    EXPECT_EQ(waitingAtImport, (std::vector<std::size_t>{3, 2, 1, 0}));
    EXPECT_EQ(assetCount(), 8);
    EXPECT_FALSE(lock.isLocked());
}

// The journal fails after the copy was imported (here something other than a file takes its place):
// the job fails but keeps its result, and Retry takes that copy over instead of importing another.
TEST_F(PhotoJobTest, ACopyWhoseResultCouldNotBeRecordedIsTakenOverByTheRetry) {
    auto theJob = photoJob(addPhoto({{1, photo}}));
    theJob.options.copyTitles = false;
    const fs::path journalFile = root / "journal.jsonl";
    const auto first = run(theJob, {}, [&](const std::string& stage) {
        if (stage != "Importing the copy into the library") return;
        fs::remove(journalFile);
        fs::create_directories(journalFile);
    });
    const auto* failed = std::get_if<JobOutcome::Failed>(&first.value);
    ASSERT_TRUE(failed) << describe(first);
    ASSERT_TRUE(failed->unrecorded) << failed->message;
    ASSERT_TRUE(failed->unrecorded->importedAssetIdentifier);
    EXPECT_EQ(assetCount(), 2);

    fs::remove_all(journalFile);
    const auto again = retried(theJob, first);
    const auto* done = completed(again);
    ASSERT_TRUE(done) << describe(again);
    EXPECT_EQ(done->importedAssetIdentifier, failed->unrecorded->importedAssetIdentifier);
    EXPECT_EQ(assetCount(), 2) << "no second copy in the library";
    EXPECT_EQ(filesIn(root / "Compressed").size(), 1u) << "no \u201C\u2026 2\u201D copy";
    ASSERT_FALSE(journal().empty());
    EXPECT_EQ(journal().back().status, Journal::validated);
    EXPECT_EQ(journal().back().importedAssetIdentifier, done->importedAssetIdentifier);
}

// A copy the library took that is gone from Compressed when the job's end is recorded fails the job,
// and the sentence says what the library keeps: the original's album too when the job put it there,
// also when the job's end is recorded from its journal after the process was killed.
TEST_F(PhotoJobTest, ACopyGoneWhenItsEndIsRecordedSaysWhatTheLibraryKeeps) {
    const std::string gone = "The copy was gone from its folder when the job ended, so the job was not counted as "
                             "done. This job had already imported its copy into the library beside the original";
    const std::string deleteFirst =
        " Delete that copy in the library before you queue the item again, so that the new copy is imported.";
    const std::string both = " and put the original into the album \u201CPressbloom\u201D; the library keeps both.";
    const struct {
        const char* why;
        bool addToAlbum;
        bool killedBeforeItsEnd; // the next start takes the job's result from its journal
        std::string kept;
    } cases[] = {
        {"with the album", true, false, both},
        {"without the album", false, false, "; the library keeps it."},
        {"with the album, from the journal", true, true, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto theJob = photoJob(addPhoto({{1, photo}}));
        theJob.options.addToAlbum = c.addToAlbum;
        theJob.start();
        auto outcome = run(theJob);
        if (c.killedBeforeItsEnd) {
            theJob.run.wasInterrupted = true;
            theJob.start();
            outcome = run(theJob);
        }
        const auto* done = completed(outcome);
        ASSERT_TRUE(done) << describe(outcome);
        ASSERT_TRUE(done->outputKept);
        fs::remove(done->outputPath);
        theJob.finish(outcome, Seconds(1), Clock::now(), [](const std::string& path) { return fs::exists(path); });
        EXPECT_EQ(theJob.run.status, JobStatus::failed);
        EXPECT_EQ(theJob.run.error, gone + c.kept + deleteFirst);
    }
}

// A job whose original cannot be saved fails with its copy in place, the job's own by its line; once
// Originals takes files again, Retry ends with that one copy's name and the original archived, and
// nothing else left over.
TEST_F(PhotoJobTest, AfterAFailureInOriginalsRetryLeavesOneCopyUnderItsFirstName) {
    auto theJob = photoJob(addPhoto({{1, photo}}));
    const auto first = runWithOriginalsBlocked(theJob);
    const auto* failed = std::get_if<JobOutcome::Failed>(&first.value);
    ASSERT_TRUE(failed) << describe(first);
    EXPECT_TRUE(failed->message.starts_with("The copy passed validation, but the original could not be saved")) << failed->message;
    const auto copies = filesIn(root / "Compressed");
    ASSERT_EQ(copies.size(), 1u);

    const auto again = retried(theJob, first);
    const auto* done = completed(again);
    ASSERT_TRUE(done) << describe(again);
    EXPECT_EQ(filesIn(root / "Compressed"), copies) << "no \u201C\u2026 2\u201D copy beside the first";
    EXPECT_EQ(fs::path(done->outputPath).filename(), copies.front());
    EXPECT_EQ(filesIn(root / "Originals").size(), 1u);
    EXPECT_EQ(assetCount(), 2);
}

// The same failure, but the job is cleared instead of retried: the copy its run placed goes with it,
// the photo is not settled by a failure outside the file, and the job made when it is added again
// leaves one copy under the same name.
TEST_F(PhotoJobTest, AfterAFailureInOriginalsAClearedJobTakesItsCopyAndTheNextJobMakesOne) {
    const auto identifier = addPhoto({{1, photo}});
    const auto failedJob = photoJob(identifier);
    const auto first = runWithOriginalsBlocked(failedJob);
    ASSERT_TRUE(std::get_if<JobOutcome::Failed>(&first.value)) << describe(first);
    const auto copies = filesIn(root / "Compressed");
    ASSERT_EQ(copies.size(), 1u);
    const auto lines = JournalCache::shared().records(root / "journal.jsonl");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().status, Journal::error);
    EXPECT_EQ(lines.back().fileVerdict, std::nullopt) << "a full Originals says nothing about the photo";

    processor.left(test::boxed(failedJob)); // what the queue does as the cleared job leaves the list
    for (int i = 0; i < 2000 && !filesIn(root / "Compressed").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{}) << "the cleared job's copy is nobody's";

    const auto again = run(photoJob(identifier));
    const auto* done = completed(again);
    ASSERT_TRUE(done) << describe(again);
    EXPECT_EQ(filesIn(root / "Compressed"), copies) << "one copy, under the first name";
    EXPECT_EQ(filesIn(root / "Originals").size(), 1u);
}

// A job leaves the list while another job of its item runs, past the move of its copy into place:
// that copy and archive are the running job's own and stay for it to finish with, while what a
// job of another item left goes as before (and shows when the removals handed over have run).
TEST_F(PhotoJobTest, AJobThatLeavesWhileAJobOfItsItemRunsLeavesThatRunsCopy) {
    const auto identifier = addPhoto({{1, photo}});
    const auto cleared = photoJob(identifier);
    const auto other = photoJob(addPhoto({{1, photo}}, "IMG_0008.JPG"), "IMG_0008.JPG");
    const auto failed = runWithOriginalsBlocked(other);
    ASSERT_TRUE(std::get_if<JobOutcome::Failed>(&failed.value)) << describe(failed);
    const auto otherCopy = filesIn(root / "Compressed");
    ASSERT_EQ(otherCopy.size(), 1u);

    AsyncMutex& lock = processor.libraryAccess();
    lock.lock(); // the running job waits to import, its copy in place and its original archived
    JobOutcome outcome = JobOutcome::cancelled();
    std::thread running([&] { outcome = processor.process(photoJob(identifier), {}, {}); });
    const auto deadline = std::chrono::steady_clock::now() + test::workLimit;
    while (lock.waitingCount() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto reached = lock.waitingCount();
    processor.left(test::boxed(cleared));
    processor.left(test::boxed(other));
    const auto otherCopyGone = [&] {
        const auto names = filesIn(root / "Compressed");
        return std::ranges::find(names, otherCopy.front()) == names.end();
    };
    while (!otherCopyGone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto whileRunning = filesIn(root / "Compressed");
    lock.unlock();
    running.join();
    ASSERT_EQ(reached, 1u) << "the job reached the library";
    EXPECT_EQ(whileRunning.size(), 1u) << "only the other item's copy went";
    const auto* done = completed(outcome);
    ASSERT_TRUE(done) << describe(outcome);
    EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{fs::path(done->outputPath).filename().string()});
    EXPECT_EQ(filesIn(root / "Originals").size(), 1u);
}

TEST_F(PhotoJobTest, TheRealPhonePhotosReachTheirOutcomes) {
    struct Case {
        const char* fixture;
        bool includeRAW;
        std::string expected; // "completed", or the outcome in words
    };
    const Case cases[] = {
        {"jpeg/IMG_1064.jpeg", false, "completed"},
        {"heic_aux/pug.heic", false, "completed"},
        {"dng/colorchart.dng", true, "completed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto file = sharedFixture(c.fixture);
        if (file.empty()) {
            std::cout << "the shared fixture " << c.fixture << " is not there; its case is left out\n";
            continue;
        }
        const auto identifier = addPhoto({{1, file}}, file.filename().string());
        auto theJob = photoJob(identifier, file.filename().string());
        theJob.options.includeRAW = c.includeRAW;
        theJob.options.copyTitles = false;
        theJob.options.photoMaxPixels = 1'000'000; // phone pictures are scaled down, which keeps the encode small
        const auto outcome = run(theJob);
        EXPECT_EQ(describe(outcome), c.expected);
        if (const auto* result = completed(outcome)) {
            EXPECT_EQ(result->importVerified, true) << ::testing::PrintToString(result->warnings);
            EXPECT_LT(result->outputSize, result->sourceSize);
        }
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
    }
}

// Two processes sharing an output root may copy one photo at once: neither may write into, or
// remove, the file the other is writing. The one that comes second finds the name taken.
TEST_F(PhotoJobTest, TwoRunsOfOnePhotoAtOnceWriteTheirOwnPartialFiles) {
    const auto plain = addPhoto({{1, photo}});
    auto first = photoJob(plain);
    first.options.copyTitles = false;
    auto second = first;
    second.id = makeUuid();
    std::promise<void> checking, goOn;
    auto resumed = goOn.get_future().share();
    JobOutcome firstOutcome;
    std::thread running([&] {
        firstOutcome = processor.process(first, [&](const JobUpdate& u) {
            if (u.stage != "Checking the copy") return;
            checking.set_value();
            resumed.wait_for(std::chrono::seconds(60));
        }, {});
    });
    const bool firstChecks = checking.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto secondOutcome = firstChecks ? processor.process(second, {}, {}) : JobOutcome{};
    goOn.set_value();
    running.join();
    ASSERT_TRUE(firstChecks) << describe(firstOutcome);

    const auto* done = completed(secondOutcome);
    ASSERT_TRUE(done) << describe(secondOutcome);
    EXPECT_TRUE(fs::exists(done->outputPath));
    const auto* failed = std::get_if<JobOutcome::Failed>(&firstOutcome.value);
    ASSERT_TRUE(failed) << describe(firstOutcome);
    EXPECT_NE(failed->message.find("was put in the folder by another run while this copy was made"), std::string::npos)
        << failed->message;
    EXPECT_EQ(failed->message.find(".partial."), std::string::npos) << "the sentence names our partial file";
    for (const auto& name : entriesIn(root / "Compressed")) EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
}

// A photo whose file in the library was damaged after it was added is told by the name the user
// knows, never by the name of our exported work copy, with what to do about it.
TEST_F(PhotoJobTest, ADamagedPhotoIsToldByItsNameInTheLibrary) {
    const fs::path heic = dir / "made.heic";
    PhotoEncoder::encode(photo, heic, 0.5, std::nullopt);
    const std::string bytes = readFile(heic);
    const auto overwrittenFrom = [&](std::size_t at, char with) {
        std::string out = bytes;
        std::fill(out.begin() + std::ptrdiff_t(at), out.end(), with);
        return out;
    };
    std::string hugeClaim = readFile(hugeClaimJpeg(dir.path()));
    hugeClaim.resize(bytes.size(), '\0'); // the library's size check passes; the header claims 60000 × 60000
    const std::string unreadable = JobProblems::unreadablePhoto("IMG_0042.HEIC");
    struct Case {
        const char* label;
        std::string content;
        bool live;
        JobOutcome expected;
    };
    const Case cases[] = {
        {"no picture at all", overwrittenFrom(0, 'x'), false, JobOutcome::failed(unreadable)},
        {"damaged after its first bytes", overwrittenFrom(100, '\0'), false, JobOutcome::failed(unreadable)},
        {"a Live Photo's still with no picture", overwrittenFrom(0, 'x'), true, JobOutcome::failed(unreadable)},
        {"cut short", bytes.substr(0, bytes.size() / 2), false,
         JobOutcome::failed("Could not export IMG_0042.HEIC: " + std::string(PhotoLibraryService::incompleteResource))},
        {"claiming a huge size", hugeClaim, false, // the same file claims it again on every run: no Retry
         JobOutcome::keptForGood("\u201CIMG_0042.HEIC\u201D says it is 60000 \u00D7 60000 pixels (3600 megapixels), more than the "
                             "200 megapixels Pressbloom opens, so it is left as it is. If the picture is real, save a smaller "
                             "copy of it with a photo editor.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto identifier = c.live ? addPhoto({{1, heic}, {9, video}}, "IMG_0042.HEIC") : addPhoto({{1, heic}}, "IMG_0042.HEIC");
        for (const auto& resource : PhotoLibraryService::resources(PhotoLibraryService::assets({identifier}).at(identifier)))
            if (resource.type == 1) {
                fs::permissions(*resource.localFile(), fs::perms::owner_write, fs::perm_options::add);
                writeFile(*resource.localFile(), c.content);
            }
        auto theJob = job(identifier, c.live ? MediaKind::livePhoto : MediaKind::photo, "IMG_0042.HEIC");
        theJob.options.copyTitles = false;
        const auto outcome = run(theJob);
        EXPECT_EQ(outcome, c.expected) << describe(outcome);
        EXPECT_EQ(entriesIn(work), std::vector<std::string>{});
    }
}
