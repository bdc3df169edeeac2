// The job processor's frame and entry without real encodes: the checks before a job, the dispatch,
// failures made outcomes with their journal lines, and the work files a failure removes.
#include "jobs/MediaJobProcessor.h"

#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "jobs/LocalVideoJob.h"
#include "jobs/OutputPlanner.h"
#include "jobs/ValidatedCopy.h"
#include "jobs/library/LibraryVideoJob.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/PhotoJob.h"
#include "model/settings/Workspace.h"
#include "photo/PhotoEncoderError.h"
#include "queue/Journal.h"
#include "queue/JournalLocks.h"
#include "queue/PlacedRun.h"
#include "queue/StartUpSweep.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/Disks.h"
#include "runtime/FileWrites.h"
#include "runtime/MadePaths.h"
#include "runtime/NotPlaced.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/UniqueFd.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"
#include "video/live/LivePhotoError.h"
#include "video/quality/AdaptiveQualityError.h"

#include "ReadOnlyFolder.h"
#include "WorkLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

// "failed: …", "skipped: …", "completed", "cancelled": what a failing comparison prints.
std::string describe(const JobOutcome& o) {
    if (auto* f = std::get_if<JobOutcome::Failed>(&o.value)) return "failed: " + f->message;
    if (auto* s = std::get_if<JobOutcome::Skipped>(&o.value)) return "skipped: " + s->reason;
    return std::holds_alternative<JobOutcome::Completed>(o.value) ? "completed" : "cancelled";
}

using test::script;

class JobFrame : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path source = dir / "media" / "Clip.mov";
    std::vector<JobUpdate> updates;
    JobProcessing::UpdateFn update = [this](const JobUpdate& u) { updates.push_back(u); };

    void SetUp() override {
        fs::create_directories(source.parent_path());
        test::writeFile(source, "not really a movie");
    }

    EncodeJob job(MediaSource from, std::optional<MediaKind> kind = MediaKind::video) const {
        EncodeJob j;
        j.id = "J";
        j.source = std::move(from);
        j.snapshot.filename = fs::path(j.source.value).filename().string();
        j.kind = kind;
        j.options.journalPath = (dir / "out" / "journal.jsonl").string();
        j.options.compressedDirectory = (dir / "out" / "Compressed").string();
        j.options.originalsDirectory = (dir / "out" / "Originals").string();
        return j;
    }
    EncodeJob fileJob() const { return job(MediaSource::file(source.string())); }
    // The same with its journal and Compressed folder in a folder of its own, `out`.
    EncodeJob fileJobIn(const fs::path& out) const {
        auto j = fileJob();
        j.options.journalPath = (out / "journal.jsonl").string();
        j.options.compressedDirectory = (out / "Compressed").string();
        return j;
    }

    // Tools whose ffprobe fails the way it does on a damaged file, memory address included.
    std::optional<Toolchain> brokenProbeTools() const {
        Toolchain t;
        t.ffmpeg = t.exiftool = script(dir / "true", "exit 0\n");
        t.ffprobe = script(dir / "ffprobe",
                           "echo '[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0c1a2b3c0] moov atom not found' >&2\nexit 1\n");
        return t;
    }

    MediaJobProcessor processor(std::optional<Toolchain> tools) const {
        return MediaJobProcessor([tools] { return tools; }, nullptr);
    }

    // A checked copy of the job moved to `name` in its Compressed folder, as a road puts it in place.
    fs::path placed(const EncodeJob& j, const std::string& name) const {
        const fs::path compressed = j.options.compressedDirectory;
        const fs::path partial = compressed / (fs::path(name).stem().string() + ".1a2b3c4d.partial.mov");
        test::writeFile(partial, "a checked copy");
        CopySteps::putInPlace(j, partial, compressed / name, CollisionPolicy::uniqueName, CopySteps::Placing::move);
        return compressed / name;
    }

    std::vector<Journal::Record> lines() const { return JournalCache::shared().records(dir / "out" / "journal.jsonl"); }

    static std::string failure(const JobOutcome& o) {
        auto* failed = std::get_if<JobOutcome::Failed>(&o.value);
        return failed ? failed->message : "(not failed)";
    }
    static std::string skipReason(const JobOutcome& o) {
        auto* skipped = std::get_if<JobOutcome::Skipped>(&o.value);
        return skipped ? skipped->reason : "(not skipped)";
    }
};

TEST_F(JobFrame, MissingToolsFailAVideoJobWithTheAdviceThatFits) {
    test::TempDir bundle;
    test::ScopedEnv folder("SHRINKWELL_TOOLS_BUNDLE", bundle.path().string());
    auto p = processor(std::nullopt);
    EXPECT_EQ(failure(p.process(fileJob(), update, {})),
              "ffmpeg, ffprobe or exiftool was not found. Install them with: sudo apt install ffmpeg libimage-exiftool-perl");
    test::writeFile(bundle / "Licenses" / "README.txt", "notices");
    EXPECT_EQ(failure(p.process(job(MediaSource::photos("V/L0/001")), update, {})),
              "ffmpeg, ffprobe or exiftool was not found. Reinstall Pressbloom to restore its built-in tools.");
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(JobFrame, PhotoJobsFromTheLibraryGoToThePhotoRoadWithoutTools) {
    auto noTools = processor(std::nullopt);
    for (auto kind : {MediaKind::photo, MediaKind::livePhoto})
        EXPECT_EQ(failure(noTools.process(job(MediaSource::photos("P/L0/001"), kind), update, {})), PhotoJob::notFound);
    EXPECT_TRUE(lines().empty());
}

TEST_F(JobFrame, AVideoGoneFromTheLibraryFailsBeforeAnyWork) {
    EXPECT_EQ(failure(processor(brokenProbeTools()).process(job(MediaSource::photos("V/L0/001"), std::nullopt), update, {})),
              LibraryVideoJob::notFound);
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(fs::exists(dir / "out" / "Compressed"));
}

TEST_F(JobFrame, ChecksBeforeALocalFileStopItWithoutAJournalLine) {
    auto p = processor(brokenProbeTools());
    // Gone since it was queued: said before the journal is read, and no output folder is made.
    auto gone = job(MediaSource::file((dir / "media" / "Gone.mov").string()));
    EXPECT_EQ(failure(p.process(gone, update, {})),
              "The source file \u201CGone.mov\u201D no longer exists in \u201C" + (dir / "media").string() +
                  "\u201D: it was moved, renamed or deleted after it was queued. Add it again from where it is now.");
    EXPECT_FALSE(fs::exists(dir / "out" / "Compressed"));

    // A FIFO with a video name would block the job for ever once opened.
    const fs::path fifo = dir / "media" / "fifo.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failure(p.process(job(MediaSource::file(fifo.string())), update, {})),
              "\u201cfifo.mov\u201d is not a regular file, so it cannot be compressed.");

    Journal::Record done;
    done.status = Journal::validated;
    done.assetIdentifier = "file:" + source.string();
    Journal(dir / "out" / "journal.jsonl").append(done);
    EXPECT_EQ(skipReason(p.process(fileJob(), update, {})), MediaJobProcessor::alreadyProcessed);

    auto copy = job(MediaSource::file((dir / "media" / "Clip__Pressbloom.mov").string()));
    test::writeFile(copy.source.value, "a copy");
    EXPECT_EQ(skipReason(p.process(copy, update, {})), MediaJobProcessor::alreadyACopy);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(updates.empty());

    // Retry passes both checks and reaches the probe, which finds the file damaged.
    for (auto again : {fileJob(), copy}) {
        again.ignoreJournal = true;
        const std::string message = failure(p.process(again, update, {}));
        EXPECT_EQ(message, JobProblems::unreadableSource(again.source.value));
        EXPECT_EQ(message.find("0x"), std::string::npos) << message;
    }
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front().stage, "Reading the file");
    EXPECT_EQ(lines().back().status, Journal::error);
}

// A kill after the "validated" line but before the queue saved the end: the re-run ends with the
// result the line records, not "already processed"; a line of an earlier job still skips it.
TEST_F(JobFrame, AnInterruptedJobEndsWithTheResultItsValidatedLineRecords) {
    auto p = processor(brokenProbeTools());
    auto killed = fileJob();
    killed.addedAt = Clock::now() - std::chrono::hours(1);
    killed.run.wasInterrupted = true;
    Journal::Record line = JobJournal::record(killed, Journal::validated);
    line.compressedPath = (dir / "out" / "Compressed" / "Clip__Pressbloom.mov").string();
    line.originalPath = (dir / "out" / "Originals" / "Clip.mov").string();
    line.sourceSize = 1000;
    line.destinationSize = 400;
    line.warnings = std::vector<std::string>{"A warning."};
    Journal(dir / "out" / "journal.jsonl").append(line);

    const auto outcome = p.process(killed, update, {});
    auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->result.outputPath, *line.compressedPath);
    EXPECT_TRUE(done->result.outputKept);
    EXPECT_EQ(done->result.originalPath, line.originalPath);
    EXPECT_EQ(done->result.sourceSize, 1000);
    EXPECT_EQ(done->result.outputSize, 400);
    EXPECT_EQ(done->result.warnings, *line.warnings);

    auto later = killed;
    later.addedAt = Clock::now() + std::chrono::hours(1);
    EXPECT_EQ(skipReason(p.process(later, update, {})), MediaJobProcessor::alreadyProcessed);
    later.run.wasInterrupted = false;
    later.addedAt = killed.addedAt;
    EXPECT_EQ(skipReason(p.process(later, update, {})), MediaJobProcessor::alreadyProcessed);
    EXPECT_EQ(lines().size(), 1u);
}

// A kill between the move of a checked copy into place and the job's "validated" line leaves a
// final-named copy. The line filed before the move lets the re-run remove that very file, so its copy
// takes the same name again instead of "… 2"; whatever else is at such a name stays. A job stopped
// after its move leaves no copy either.
TEST_F(JobFrame, ACopyAnUnfinishedRunMovedIntoPlaceGoesBeforeTheJobRunsAgain) {
    auto p = processor(std::nullopt);
    const fs::path compressed = dir / "out" / "Compressed";
    const auto place = [this](const EncodeJob& j, const std::string& name) { return placed(j, name); };
    auto earlier = fileJob();
    const fs::path ofAnEarlierJob = place(earlier, "Earlier__Pressbloom.mov");
    auto killed = fileJob();
    killed.addedAt = Clock::now();
    killed.run.wasInterrupted = true;
    const fs::path unfinished = place(killed, "Clip__Pressbloom.mov");
    const fs::path replaced = place(killed, "Other__Pressbloom.mov");
    fs::remove(replaced);
    test::writeFile(replaced, "the user's");
    // A line naming a file of the user's, with that file's very identity, is no copy of ours.
    const fs::path notes = compressed / "notes.mov";
    const fs::path notesPartial = compressed / "notes.1a2b3c4d.partial.mov";
    test::writeFile(notesPartial, "the user's");
    JobJournal::recordPlacing(killed, notesPartial, notes);
    fs::rename(notesPartial, notes);
    // Nor is a copy-named file outside the job's Compressed folder, whatever the journal says of it.
    const fs::path outside = dir / "Documents" / "Budget__Pressbloom.mov";
    const fs::path outsidePartial = dir / "Documents" / "Budget.1a2b3c4d.partial.mov";
    test::writeFile(outsidePartial, "the user's");
    JobJournal::recordPlacing(killed, outsidePartial, outside);
    fs::rename(outsidePartial, outside);

    EXPECT_EQ(failure(p.process(killed, update, {})), MediaJobProcessor::missingTools());
    EXPECT_EQ(OutputPlanner::resolve(unfinished, CollisionPolicy::uniqueName, OutputPlanner::existsOnDisk).path, unfinished)
        << "the copy of this run takes the name again, not \"Clip__Pressbloom 2.mov\"";
    EXPECT_EQ(test::readFile(replaced), "the user's");
    EXPECT_EQ(test::readFile(notes), "the user's");
    EXPECT_EQ(test::readFile(outside), "the user's");
    EXPECT_EQ(test::readFile(ofAnEarlierJob), "a checked copy");

    MediaJobProcessor::Context context;
    const fs::path stopped = place(fileJob(), "Clip__Pressbloom.mov");
    EXPECT_EQ(describe(p.handle(std::make_exception_ptr(CancelledError()), fileJob(), context, {})), "cancelled");
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_EQ(test::readFile(ofAnEarlierJob), "a checked copy") << "placed before this run began";

    // The line comes first: a journal that cannot take it keeps the copy from taking the name.
    auto unjournaled = fileJob();
    unjournaled.options.journalPath = compressed.string();
    EXPECT_THROW(place(unjournaled, "Third__Pressbloom.mov"), std::exception);
    EXPECT_FALSE(fs::exists(compressed / "Third__Pressbloom.mov"));
}

// A run that failed or was killed after moving its copy and part of its original into place leaves
// both to the job's next run, which removes them so its own take the same names again (no "… 2"),
// whether or not the queue saw the kill. A file the user put at such a name since, or one outside the
// job's folders, stays.
TEST_F(JobFrame, TheNextRunOfAJobRemovesTheCopyAndArchiveItsUnfinishedRunMoved) {
    const fs::path compressed = dir / "out" / "Compressed", originals = dir / "out" / "Originals";
    auto failed = fileJob();
    failed.addedAt = Clock::now();
    const auto moved = [&](const fs::path& to, bool archive) {
        const fs::path file = to.parent_path() / ".moving";
        test::writeFile(file, "of the run");
        if (archive) JobJournal::recordArchiving(failed, file, to);
        else JobJournal::recordPlacing(failed, file, to);
        fs::rename(file, to);
        return to;
    };
    fs::create_directories(compressed);
    fs::create_directories(originals / "2024");
    const fs::path copy = moved(compressed / "Clip__Pressbloom.mov", false);
    const fs::path archive = moved(originals / "2024" / "Clip.mov", true);
    const fs::path replaced = moved(originals / "2024" / "Clip.aae", true);
    fs::remove(replaced);
    test::writeFile(replaced, "the user's");
    fs::create_directories(dir / "Documents");
    const fs::path outside = moved(dir / "Documents" / "Clip.mov", true);

    EXPECT_EQ(failure(processor(std::nullopt).process(failed, update, {})), MediaJobProcessor::missingTools());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(test::readFile(replaced), "the user's");
    EXPECT_EQ(test::readFile(outside), "of the run");
}

// Recovery takes only unfinished work. A "validated" line finishes every file its run moved into
// place, named in it or not (a Live Photo's moving part); and no line, even one with the file's
// very identity, removes a copy or archive that a finished run of any job moved or names.
TEST_F(JobFrame, RecoveryNeverRemovesAFinishedCopyOrArchive) {
    const fs::path compressed = dir / "out" / "Compressed", originals = dir / "out" / "Originals";
    fs::create_directories(compressed);
    fs::create_directories(originals);
    auto live = fileJob();
    live.addedAt = Clock::now();
    const auto moved = [&](const fs::path& to, bool archive) {
        const fs::path file = to.parent_path() / ".moving";
        test::writeFile(file, to.filename().string());
        if (archive) JobJournal::recordArchiving(live, file, to);
        else JobJournal::recordPlacing(live, file, to);
        fs::rename(file, to);
        return to;
    };
    std::vector<fs::path> finished = {moved(compressed / "Clip__Pressbloom.heic", false),
                                      moved(compressed / "Clip__Pressbloom.mov", false),
                                      moved(originals / "Clip.heic", true)};
    Journal::Record done = JobJournal::record(live, Journal::validated);
    done.compressedPath = finished[0].string();
    done.originalPath = finished[2].string();
    JobJournal::of(live).append(done);
    // An older job's copy, known only by its "validated" line.
    finished.push_back(compressed / "Older__Pressbloom.mov");
    test::writeFile(finished.back(), "older");
    done.assetIdentifier = "file:/elsewhere/Older.mov";
    done.compressedPath = finished.back().string();
    JobJournal::of(live).append(done);
    // Another item's lines, written later, name the same files with their identities.
    auto other = job(MediaSource::file((dir / "media" / "Other.mov").string()));
    other.addedAt = live.addedAt;
    for (auto line : lines()) {
        if (line.status != Journal::placing && line.status != Journal::archiving) continue;
        line.assetIdentifier = JobJournal::itemKey(other);
        JobJournal::of(other).append(line);
    }
    JobJournal::recordPlacing(other, finished.back(), finished.back());

    for (const auto& j : {live, other}) JobJournal::removeUnfinishedPlacings(j, j.addedAt);
    for (const auto& file : finished) EXPECT_TRUE(fs::exists(file)) << file;
}

// A forged or damaged line, even with the very identity of a user's file, reaches nothing outside
// the job's folders and nothing through a link, "..", or a second name; a true line of the same
// run still takes its file.
TEST_F(JobFrame, APlacingLineReachesOnlyTheFileItsRunMoved) {
    const fs::path compressed = dir / "out" / "Compressed", originals = dir / "out" / "Originals", docs = dir / "Documents";
    auto killed = fileJob();
    killed.addedAt = Clock::now();
    fs::create_directories(compressed);
    fs::create_directories(originals / "2024");
    fs::create_directory_symlink(docs, originals / "link");
    const auto users = [&](const fs::path& file) {
        test::writeFile(file, "the user's");
        return file;
    };
    struct Forged {
        const char* why;
        fs::path file; // whose identity the line carries
        fs::path to;
        bool archive = true;
    };
    const Forged forged[] = {
        {"a file through a link in Originals", users(docs / "V4.txt"), originals / "link" / "V4.txt"},
        {"an archive named through ..", users(originals / "V2.MOV"), originals / "2024" / ".." / "V2.MOV"},
        {"a copy named through ..", users(compressed / "Old__Pressbloom.mov"), compressed / "x" / ".." / "Old__Pressbloom.mov",
         false},
        {"a hard link to a user's file", users(docs / "letter.txt"), originals / "letter.txt"},
    };
    fs::create_hard_link(docs / "letter.txt", originals / "letter.txt");
    for (const auto& f : forged)
        (f.archive ? JobJournal::recordArchiving : JobJournal::recordPlacing)(killed, f.file, f.to);
    const auto moved = [&](const fs::path& to, bool archive) {
        const fs::path file = to.parent_path() / ".moving";
        test::writeFile(file, "of the run");
        (archive ? JobJournal::recordArchiving : JobJournal::recordPlacing)(killed, file, to);
        fs::rename(file, to);
        return to;
    };
    const fs::path copy = moved(compressed / "Clip__Pressbloom.mov", false), archive = moved(originals / "2024" / "Clip.mov", true);

    JobJournal::removeUnfinishedPlacings(killed, killed.addedAt);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(archive));
    for (const auto& f : forged) EXPECT_EQ(test::readFile(f.file), "the user's") << f.why;
    EXPECT_EQ(fs::hard_link_count(docs / "letter.txt"), 2u);
}

// Another run of the program shares the output root and runs a job of the same item, past the move
// of its copy: this run's job start and its Clear take nothing of that live run's, however old the
// line; once that run is gone, a start takes what it left.
TEST_F(JobFrame, AJobStartAndAClearTakeNothingOfAnotherLiveRun) {
    fs::create_directories(dir / "out" / "Compressed");
    auto ours = fileJob();
    ours.addedAt = Clock::now() - std::chrono::hours(1);
    auto theirs = fileJob();
    theirs.id = "THEIRS";
    auto theirLocks = std::make_unique<JournalLocks>();
    ASSERT_EQ(theirLocks->hold(theirs.options.journalPath), std::nullopt);
    const fs::path copy = placed(theirs, "Clip__Pressbloom.mov");

    MediaJobProcessor p([] { return std::nullopt; }, nullptr, {.journalLocks = std::make_shared<JournalLocks>()});
    EXPECT_EQ(failure(p.process(ours, update, {})), MediaJobProcessor::missingTools());
    EXPECT_TRUE(fs::exists(copy)) << "our job's start";
    p.left(test::boxed(ours));
    EXPECT_EQ(failure(p.process(ours, update, {})), MediaJobProcessor::missingTools()); // after the Clear's removal
    EXPECT_TRUE(fs::exists(copy)) << "our Clear";

    theirLocks.reset();
    EXPECT_EQ(failure(p.process(ours, update, {})), MediaJobProcessor::missingTools());
    EXPECT_FALSE(fs::exists(copy)) << "their run is gone";
}

// A removal judges only the lines written before it asked the lock: a run that took the lock after
// the question wrote the rest, and its line names that very lock file.
TEST_F(JobFrame, AJobStartAndAClearTakeNoLineWrittenAfterTheyAskedTheLock) {
    const fs::path compressed = dir / "out" / "Compressed", copy = compressed / "Clip__Pressbloom.mov";
    fs::create_directories(compressed);
    auto ours = fileJob();
    ours.addedAt = Clock::now() - std::chrono::hours(1);
    auto theirs = fileJob();
    theirs.id = "THEIRS";
    {
        JournalLocks theirLocks;
        ASSERT_EQ(theirLocks.hold(theirs.options.journalPath), std::nullopt);
        // Stamped as a run writes it once our questions below have been asked.
        Journal::Record line = JobJournal::record(theirs, Journal::placing, {}, Clock::now() + std::chrono::hours(1));
        test::writeFile(compressed / ".moving", "theirs");
        line.compressedPath = copy.string();
        line.placedFile = UnfinishedPlacings::identityOf(compressed / ".moving");
        line.lockFile = JournalLocks::lockIdentity(JournalLocks::fileFor(theirs.options.journalPath));
        JobJournal::of(theirs).append(line);
        fs::rename(compressed / ".moving", copy);
    }
    MediaJobProcessor p([] { return std::nullopt; }, nullptr, {.journalLocks = std::make_shared<JournalLocks>()});
    EXPECT_EQ(failure(p.process(ours, update, {})), MediaJobProcessor::missingTools());
    EXPECT_TRUE(fs::exists(copy)) << "our job's start";
    p.left(test::boxed(ours));
    EXPECT_EQ(failure(p.process(ours, update, {})), MediaJobProcessor::missingTools()); // after the Clear's removal
    EXPECT_TRUE(fs::exists(copy)) << "our Clear";
}

// Something other than a file put at the lock file's name while a run lives: whoever meets it first,
// the run keeps the lock it holds and moves nothing more without it, and its sentence names the lock
// file and says where the copy and the original are.
TEST_F(JobFrame, ARunWhoseLockFileBecameSomethingElseMovesNothingMore) {
    const auto j = fileJob();
    const fs::path lock = JournalLocks::fileFor(j.options.journalPath), elsewhere = dir / "elsewhere.lock";
    const fs::path copy = dir / "out" / "Compressed" / "Clip__Pressbloom.mov", archive = dir / "out" / "Originals" / "Clip.mov";
    test::writeFile(elsewhere, "");
    const std::string beside = "the lock file \u201Cjournal.jsonl.lock\u201D beside the job journal in \u201C" +
                               (dir / "out").string() + "\u201D is now ";
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* remedy;
    };
    const Row rows[] = {
        {"a folder", [&] { fs::create_directory(lock); }, "Move that folder away"},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "Move that pipe away"},
        {"a link", [&] { fs::create_symlink(elsewhere, lock); }, "Remove the link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(lock);
        JournalLocks locks;
        ASSERT_EQ(locks.hold(j.options.journalPath), std::nullopt);
        fs::remove(lock);
        row.make();
        EXPECT_EQ(locks.alone(j.options.journalPath), std::nullopt);
        const std::string why = beside + row.what + ", not a file";
        try {
            placed(j, copy.filename().string());
            ADD_FAILURE() << "the copy was moved without the lock";
        } catch (const JournalLocks::MoveRefused& e) {
            const std::string told = e.what();
            EXPECT_TRUE(told.starts_with("The job stopped before moving its copy into Compressed because " + why)) << told;
            EXPECT_NE(told.find("The original is untouched. " + std::string(row.remedy)), std::string::npos) << told;
        }
        EXPECT_FALSE(fs::exists(copy));
        // The archive step of a library job, whose exported original stays in the work folder.
        try {
            JobJournal::recordArchiving(j, source, archive);
            ADD_FAILURE() << "the original was moved without the lock";
        } catch (const std::exception& e) {
            const std::string told = MediaJobProcessor::OriginalNotSaved(source.string(), e).what();
            EXPECT_TRUE(told.starts_with("The copy passed validation and is in Compressed, but the original was not "
                                         "saved to Originals because " + why)) << told;
            EXPECT_TRUE(told.ends_with(", then use Retry. It is kept at " + source.string() + ".")) << told;
        }
    }
    EXPECT_TRUE(lines().empty()) << "no line of a move without the lock";
}

// A run that starts while the removal of what leaving jobs left is under way waits for it, so the
// leaver's copy is gone before the run looks at anything. The removal is held on the journal's
// reader until the run would have begun, so it cannot win by speed.
TEST_F(JobFrame, ARunWaitsForTheRemovalOfWhatLeavingJobsLeft) {
    fs::create_directories(dir / "out" / "Compressed");
    auto leaver = fileJob();
    leaver.addedAt = Clock::now() - std::chrono::hours(1);
    const fs::path copy = placed(leaver, "Clip__Pressbloom.mov");
    auto next = fileJob();
    next.id = "NEXT";
    next.addedAt = Clock::now();

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, begun = false, copyThereAtTheStart = false;
    MediaJobProcessor p([] { return std::nullopt; }, nullptr,
                        {.freeSpace = [&](const fs::path&) -> std::optional<DiskRoom> {
                            // The run's first step.
                            const std::lock_guard lock(mutex);
                            if (!std::exchange(begun, true)) copyThereAtTheStart = fs::exists(copy);
                            changed.notify_all();
                            return std::nullopt;
                        }});
    std::thread reader([&] {
        JournalCache::shared().read(leaver.options.journalPath, [&](const JournalDigest&) {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(1), [&] { return begun; });
        });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, test::workLimit, [&] { return holding; }));
    }
    p.left(test::boxed(leaver));
    EXPECT_EQ(failure(p.process(next, update, {})), MediaJobProcessor::missingTools());
    reader.join();
    EXPECT_TRUE(begun);
    EXPECT_FALSE(copyThereAtTheStart) << "the run began before the removal ended";
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(JobFrame, AnEmptySourceIsToldAsEmptyAndADamagedOneAsDamaged) {
    auto p = processor(brokenProbeTools());
    auto retried = fileJob();
    retried.ignoreJournal = true;
    EXPECT_NE(failure(p.process(retried, update, {})).find("is damaged or incomplete"), std::string::npos);
    test::writeFile(source, "");
    EXPECT_EQ(failure(p.process(retried, update, {})),
              "The source file \u201CClip.mov\u201D is empty (0 bytes), so there is nothing to compress. Check the file, "
              "or remove the job from the queue.");
}

// What the probe finds ends some jobs before anything is written.
TEST_F(JobFrame, ProbedFactsStopAJobBeforeItWrites) {
    const std::string phone = test::readFile(test::fixturesDir() / "ffprobe" / "iphone-dolby-vision-84.json");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = phone;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0) locked = "/proc/self"; // an administrator may write anywhere else
    struct Case {
        std::string name;
        std::string report;
        fs::path compressed;
        JobOutcome outcome;
        std::optional<std::string> status;
    };
    const std::vector<Case> cases = {
        {"no picture size", replaced("\"width\": 3840", "\"width\": 0"), dir / "out" / "Compressed",
         JobOutcome::failed("Could not determine the resolution of \u201CClip.mov\u201D: it has no video picture that "
                            "could be read. Check that it plays as a video, then use Retry."),
         std::nullopt},
        {"Dolby Vision that would be lost", replaced("\"dv_bl_signal_compatibility_id\": 4", "\"dv_bl_signal_compatibility_id\": 1"),
         dir / "out" / "Compressed",
         JobOutcome::skipped("Dolby Vision 8.1 cannot be kept and is excluded in Settings"), Journal::skipped},
        {"a folder we may not write", phone, locked, JobOutcome::failed(*JobProblems::unwritableFolder(locked)),
         Journal::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / "probe.json", c.report);
        auto tools = brokenProbeTools();
        tools->ffprobe = script(dir / "ffprobe", "cat '" + (dir / "probe.json").string() + "'\n");
        auto j = fileJob();
        j.ignoreJournal = true;
        j.options.compressedDirectory = c.compressed.string();
        const size_t before = lines().size();
        EXPECT_EQ(describe(processor(tools).process(j, update, {})), describe(c.outcome));
        EXPECT_FALSE(fs::exists(dir / "out" / "Compressed"));
        ASSERT_EQ(lines().size(), before + (c.status ? 1 : 0));
        if (c.status) {
            EXPECT_EQ(lines().back().status, *c.status);
        }
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST_F(JobFrame, FailuresBecomeOutcomesWithTheirJournalLines) {
    auto p = processor(std::nullopt);
    struct Case {
        std::string name;
        std::exception_ptr failure;
        bool stopped;
        JobOutcome outcome;
        std::optional<std::string> status;
        // Whether the line settles the item for good: only a file that cannot be read does.
        std::optional<bool> fileVerdict = std::nullopt;
    };
    const std::string measurement = AdaptiveQualityError::measurement("no score").what();
    const std::vector<Case> cases = {
        {"cancelled", std::make_exception_ptr(CancelledError()), false, JobOutcome::cancelled(), std::nullopt},
        {"any failure after a stop", std::make_exception_ptr(Error("ffmpeg exited with code 255")), true,
         JobOutcome::cancelled(), std::nullopt},
        {"every encoding larger", std::make_exception_ptr(AdaptiveQualityError::keepOriginal()), false,
         JobOutcome::skipped("Every tested encoding exceeded the original file size."), Journal::skipped},
        {"quality not measured", std::make_exception_ptr(AdaptiveQualityError::measurement("no score")), false,
         JobOutcome::failed(measurement), Journal::error},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), false, JobOutcome::failed("boom"),
         Journal::error},
        // A tool's log reaches the user without its addresses, our work paths and its line breaks.
        {"a tool failed", std::make_exception_ptr(ToolError::failed("ffprobe",
             "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0c8a1c2c0] moov atom not found\n"
             "/home/u/.cache/Shrinkwell/work/IMG_1__3f2a9c1e.MOV: Invalid data found when processing input")),
         false,
         JobOutcome::failed("ffprobe failed on \u201CClip.mov\u201D (moov atom not found; Invalid data found when "
                            "processing input). Check that the file plays, then use Retry."),
         Journal::error},
        {"a photo that cannot be read", std::make_exception_ptr(PhotoEncoderError::unreadable("Clip.mov")), false,
         JobOutcome::failed(JobProblems::unreadablePhoto("Clip.mov")), Journal::error, true},
        {"a Live Photo's still that cannot be read", std::make_exception_ptr(LivePhotoError::photoUnreadable()), false,
         JobOutcome::failed(JobProblems::unreadablePhoto("Clip.mov")), Journal::error, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = lines().size();
        std::stop_source stop;
        if (c.stopped) stop.request_stop();
        auto j = job(MediaSource::file(source.string()), std::nullopt);
        EXPECT_EQ(describe(p.handle(c.failure, j, {}, stop.get_token())), describe(c.outcome));
        auto after = lines();
        ASSERT_EQ(after.size(), before + (c.status ? 1 : 0));
        if (!c.status) continue;
        EXPECT_EQ(after.back().status, *c.status);
        EXPECT_EQ(after.back().fileVerdict, c.fileVerdict);
        EXPECT_EQ(after.back().kind, "video"); // a job without a kind is journalled as a video
        EXPECT_EQ(after.back().assetIdentifier, "file:" + source.string());
    }
}

TEST_F(JobFrame, AFailureRemovesTheWorkFilesButKeepsAnOriginalNotSaved) {
    auto p = processor(std::nullopt);
    const fs::path work = dir / "work";
    auto makeContext = [&] {
        fs::create_directories(work / "edit-1");
        test::writeFile(work / "Clip.partial.mov", "half");
        test::writeFile(work / "IMG_1.MOV", "original");
        test::writeFile(work / "IMG_1.JPG", "companion");
        return MediaJobProcessor::Context{work / "Clip.partial.mov", work / "IMG_1.MOV", work / "IMG_1.JPG",
                                          work / "edit-1"};
    };
    const MediaJobProcessor::OriginalNotSaved notSaved((work / "IMG_1.MOV").string(), "the disk is full");
    auto outcome = p.handle(std::make_exception_ptr(notSaved), fileJob(), makeContext(), {});
    EXPECT_EQ(failure(outcome), "The copy passed validation, but the original could not be saved to Originals (the "
                                "disk is full). It is kept at " + (work / "IMG_1.MOV").string() + ".");
    EXPECT_FALSE(fs::exists(work / "Clip.partial.mov"));
    for (auto kept : {"IMG_1.MOV", "IMG_1.JPG", "edit-1"}) EXPECT_TRUE(fs::exists(work / kept)) << kept;

    // Any other failure removes them all, also when one of them is already gone.
    auto context = makeContext();
    fs::remove(*context.temporaryOriginal);
    p.handle(std::make_exception_ptr(Error("boom")), fileJob(), context, {});
    EXPECT_TRUE(fs::is_empty(work));
}

// What a library job exports lies in a folder of its own, noted before it is made and held while the
// job runs: a start-up sweep (of a relaunch in this run's folders, or of another process) passes it
// by in every pass, and takes it only once nobody holds it.
TEST_F(JobFrame, AJobsExportFolderIsHeldFromEveryStartUpSweep) {
    const fs::path work = dir / "work", root = dir / "root", temp = root / "Temp";
    auto j = fileJob();
    j.options.temporaryDirectory = temp.string();
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms(0755)); // the user's own Temp, open to others
    MediaJobProcessor::Context context;
    const fs::path record = dir / "storage/made-paths.jsonl";
    fs::path folder;
    {
        const MadePaths::Use killedRun(std::make_shared<MadePaths>(record, std::vector{root}, "killed-run"));
        folder = CopySteps::exportFolder(j, context);
    }
    const MadePaths::Use relaunch(std::make_shared<MadePaths>(record, std::vector{root}));
    EXPECT_EQ(CopySteps::exportFolder(j, context), folder) << "one folder for the whole job";
    EXPECT_EQ(folder.parent_path(), temp);
    EXPECT_EQ(fs::status(temp).permissions(), fs::perms(0755)) << "the user's folder is left as it was";
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700)) << "the export folder is private";
    test::writeFile(folder / "IMG_1__0fd66a56.HEIC", "an original");
    const StartUpSweep sweep{.workRoots = {work, temp}, .outputFolders = {root}, .leftoverAge = Seconds(0)};
    sweep.run(sweep.workFoldersNow(), {}, {});
    sweep.runAgainOnceAged({}, {});
    EXPECT_EQ(test::readFile(folder / "IMG_1__0fd66a56.HEIC"), "an original");

    context.exportFolderHold.reset(); // the job was killed
    sweep.run(sweep.workFoldersNow(), {}, {});
    EXPECT_FALSE(fs::exists(folder));
}

// A job that leaves the list takes the export its sentence says it kept, this run's or an earlier
// one's, with the note; a sentence read back from the queue file takes nothing else: not a folder the
// record does not know, not another kind of work item, none below the work folder's own folders, none
// that a job holds, and none that only a job of another work folder names.
TEST_F(JobFrame, ALeavingJobTakesOnlyTheNotedExportItsSentenceNames) {
    const fs::path root = dir / "root", temp = root / "Temp";
    const fs::path record = dir / "storage/made-paths.jsonl";
    const auto uuidFolder = [](const fs::path& in, const std::string& prefix) { return in / (prefix + makeUuid()); };
    enum class Note { thisRun, earlierRun, none };
    enum class Named { inError, inWarning, no };
    struct Case {
        const char* name;
        fs::path folder;
        Note note;
        Named named;
        bool goes;
        bool held = false;
        bool saidByAnotherFolder = false; // the sentence is a job's with another work folder
    };
    const Case cases[] = {
        {"this run's export, named in the failure", uuidFolder(temp, "export-"), Note::thisRun, Named::inError, true},
        {"an earlier run's export, named in a warning", uuidFolder(temp, "export-"), Note::earlierRun, Named::inWarning,
         true},
        {"an export no sentence names", uuidFolder(temp, "export-"), Note::thisRun, Named::no, false},
        {"a folder the record does not know", uuidFolder(temp, "export-"), Note::none, Named::inError, false},
        {"another kind of work item", uuidFolder(temp, "Estimate-"), Note::thisRun, Named::inError, false},
        {"an export below a folder of Temp", uuidFolder(temp / "Trip", "export-"), Note::thisRun, Named::inError,
         false},
        {"an export a running job holds", uuidFolder(temp, "export-"), Note::thisRun, Named::inError, false, true},
        {"an export named by a job of another work folder", uuidFolder(temp, "export-"), Note::thisRun, Named::inError,
         false, false, true},
    };
    std::vector<EncodeJob> jobs;
    std::vector<UniqueFd> holds;
    {
        const MadePaths::Use earlier(std::make_shared<MadePaths>(record, std::vector{root}, "earlier-run"));
        for (const auto& c : cases)
            if (c.note == Note::earlierRun) MadePaths::noteMade(c.folder, MadePaths::Kind::folder);
    }
    const MadePaths::Use now(std::make_shared<MadePaths>(record, std::vector{root}));
    for (const auto& c : cases) {
        if (c.note == Note::thisRun) MadePaths::noteMade(c.folder, MadePaths::Kind::folder);
        test::writeFile(c.folder / "IMG_1064.JPG", "the original");
        if (c.held) holds.push_back(TemporaryFiles::hold(c.folder));
        auto j = fileJob();
        j.options.temporaryDirectory = c.saidByAnotherFolder ? (root / "Elsewhere").string() : temp.string() + "/";
        const std::string sentence = "It is kept at " + (c.folder / "IMG_1064.JPG").string() + ".";
        if (c.named == Named::inError) j.run.error = sentence;
        if (c.named == Named::inWarning) j.result.warnings = {"Not every field was copied.", sentence};
        jobs.push_back(j);
    }
    CopySteps::removeKeptExports(jobs);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(c.folder), !c.goes) << c.name;
    holds.clear();
    const std::string notes = test::readFile(record);
    for (const auto& c : cases) {
        if (c.goes) {
            EXPECT_EQ(notes.find(c.folder.string()), std::string::npos) << "the note goes with it: " << c.name;
        }
    }
}

// Little room is no proof: only a write that ran out of space is told as a full disk, and it names
// the folder whose disk has least room.
TEST_F(JobFrame, AFailureOnAFullDiskSaysWhichDiskIsFull) {
    const fs::path compressed = dir / "out" / "Compressed";
    const fs::path originals = dir / "out" / "Originals";
    fs::create_directories(compressed);
    MediaJobProcessor::Options options;
    options.freeSpace = [&](const fs::path& p) -> std::optional<DiskRoom> {
        return DiskRoom{p == originals ? 4000u : 1'000'000'000u};
    };
    MediaJobProcessor p([] { return std::nullopt; }, nullptr, options);
    auto j = fileJob();
    j.snapshot.sizeBytes = 50'000; // more than Originals' disk has: still no proof of a full disk
    const std::string full = "The disk \u201C" + diskOf(originals).string() +
                             "\u201D is full: Pressbloom could not write into \u201C" + originals.string() +
                             "\u201D (4 KB free). Free some space on that disk, then use Retry.";
    struct Case { const char* failure; std::string told; };
    const Case cases[] = {
        {"ffmpeg exited with code 1", "ffmpeg exited with code 1"},
        {"The source file could not be read as a video.", "The source file could not be read as a video."},
        {"Could not write \u201Cx\u201D: No space left on device.", full},
        {"Could not write \u201Cx\u201D: Disk quota exceeded.", full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(failure(p.handle(std::make_exception_ptr(Error(c.failure)), j, {}, {})), c.told);
        EXPECT_EQ(lines().back().message, c.told);
    }
    // The photo road's encoder tells the system's reason for a write that failed.
    EXPECT_EQ(failure(p.handle(std::make_exception_ptr(PhotoEncoderError::finalizeFailed(std::strerror(ENOSPC))), j, {}, {})),
              full);
    // A job without a work folder of its own writes into the shared one, which may be the full disk;
    // a disk out of file entries fails every new file as a full one does with bytes to spare, so it is
    // the one named, before any disk with fewer bytes.
    struct Disks {
        const char* name;
        std::function<std::optional<DiskRoom>(const fs::path&)> room;
        std::string told;
    };
    const Disks disks[] = {
        {"the shared work folder",
         [](const fs::path& p) { return DiskRoom{p == WorkFolder::location() ? 4000u : 1'000'000'000u}; },
         "The disk \u201C" + diskOf(WorkFolder::location()).string() + "\u201D is full: Pressbloom could not write into \u201C" +
             WorkFolder::location().string() + "\u201D (4 KB free). Free some space on that disk, then use Retry."},
        {"no file entries left",
         [&](const fs::path& p) {
             if (p == compressed) return DiskRoom{2'150'000'000u, false};
             return DiskRoom{p == originals ? 4000u : 1'000'000'000u};
         },
         "The disk \u201C" + diskOf(compressed).string() + "\u201D has no room for new files: Pressbloom could not write "
             "into \u201C" + compressed.string() + "\u201D (2.15 GB free, but the disk holds as many files as it can). "
             "Delete files you no longer need from that disk, then use Retry."},
    };
    for (const auto& d : disks) {
        SCOPED_TRACE(d.name);
        options.freeSpace = d.room;
        MediaJobProcessor shared([] { return std::nullopt; }, nullptr, options);
        EXPECT_EQ(failure(shared.handle(std::make_exception_ptr(Error("No space left on device")), j, {}, {})), d.told);
    }
}

// A job whose result cannot be recorded never ends as a success: a journal that cannot take a line
// (something other than a file in its place, a read-only journal, too little room on its own disk)
// stops it before it does anything, with a sentence naming the journal's disk; a failure at its
// "validated" line keeps the good copy's result for a retry.
TEST_F(JobFrame, AJobThatCannotRecordItsResultFailsWithTheReason) {
    const fs::path journal = dir / "out" / "journal.jsonl";
    const fs::path folder = journal.parent_path();
    fs::create_directories(folder);
    test::writeFile(journal, "");
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> arrange; // a reason to skip, if any
        std::string told;
        std::uint64_t journalRoom = 1'000'000'000;
    };
    std::unique_ptr<test::ReadOnlyFolder> readOnly;
    const std::vector<Case> cases{
        {"a folder in its place",
         [&]() -> std::optional<std::string> {
             fs::remove(journal);
             fs::create_directories(journal);
             return std::nullopt;
         },
         "The job journal \u201Cjournal.jsonl\u201D is a folder, a pipe or a device instead of a file, so the "
         "job's result cannot be recorded. Move it away and try again."},
        {"a read-only journal",
         [&]() -> std::optional<std::string> {
             readOnly = std::make_unique<test::ReadOnlyFolder>(journal);
             if (!readOnly->made()) return readOnly->reason();
             return std::nullopt;
         },
         JobProblems::journalNotWritable(journal, ::geteuid() == 0 ? EPERM : EACCES)},
        {"too little room on its disk", [] { return std::optional<std::string>(); },
         Journal(journal).fullDiskSentence({4000}), 4000},
        {"a link into a folder that is not there",
         [&]() -> std::optional<std::string> {
             fs::remove(journal);
             fs::create_symlink(dir / "gone" / "journal.jsonl", journal);
             return std::nullopt;
         },
         JobProblems::journalNotWritable(journal, ENOENT)},
    };
    std::optional<std::string> notMade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (auto reason = c.arrange()) {
            notMade = std::string(c.name) + ": " + *reason;
            continue;
        }
        MediaJobProcessor::Options options;
        options.freeSpace = [&](const fs::path& p) -> std::optional<DiskRoom> {
            return DiskRoom{p == journal ? c.journalRoom : 1'000'000'000u};
        };
        updates.clear();
        const auto stopped = MediaJobProcessor([this] { return brokenProbeTools(); }, nullptr, options).process(fileJob(), update, {});
        EXPECT_EQ(failure(stopped), c.told);
        EXPECT_TRUE(updates.empty()) << "the job did nothing";
        readOnly.reset();
        fs::remove_all(journal);
        test::writeFile(journal, "");
    }
    EXPECT_NE(Journal(journal).fullDiskSentence({4000}).find("The disk \u201C" + diskOf(folder).string() +
                                                           "\u201D that holds the job journal"),
              std::string::npos);

    std::exception_ptr thrown;
    const TimePoint began = Clock::now();
    const fs::path copy = placed(fileJob(), "Clip__Pressbloom.mov");
    {
        FileWrites::ScopedFailure full(ENOSPC);
        try {
            ValidatedCopy::finish(fileJob(), {copy, 100, 50}, {}, began);
            ADD_FAILURE() << "finished without its line";
        } catch (const ValidatedCopy::NotRecorded&) {
            thrown = std::current_exception();
        }
    }
    const auto ended = processor(std::nullopt).handle(thrown, fileJob(), {}, {});
    EXPECT_EQ(failure(ended), JobProblems::resultNotRecorded(journal, "Clip.mov", ENOSPC));
    const auto* failed = std::get_if<JobOutcome::Failed>(&ended.value);
    ASSERT_TRUE(failed && failed->unrecorded) << "the good copy's result is kept for a retry";
    EXPECT_EQ(failed->unrecorded->outputPath, copy.string());
    if (notMade) GTEST_SKIP() << *notMade;
}

// The journal says "validated" only of the very files the run moved into place: a copy, or a Live
// Photo's second file, taken away or replaced since fails the job with a sentence and leaves its
// item to be queued again; a file an earlier run placed and lost does not count. A retry takes over
// an unrecorded copy only while every file its run placed is still that file, and then that run's
// files are finished work.
TEST_F(JobFrame, AJobRecordsAsValidatedOnlyTheFilesItsRunPlaced) {
    enum class Lost { none, copy, second };
    struct Case {
        const char* why;
        std::function<void(const fs::path& copy, const fs::path& second)> meanwhile;
        Lost lost;
    };
    const auto replace = [](const fs::path& file) {
        fs::remove(file);
        test::writeFile(file, "another file");
    };
    const Case cases[] = {
        {"both in place", [](const fs::path&, const fs::path&) {}, Lost::none},
        {"the copy removed", [](const fs::path& copy, const fs::path&) { fs::remove(copy); }, Lost::copy},
        {"the copy replaced", [&](const fs::path& copy, const fs::path&) { replace(copy); }, Lost::copy},
        {"the second file removed", [](const fs::path&, const fs::path& second) { fs::remove(second); }, Lost::second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string name = c.why;
        std::replace(name.begin(), name.end(), ' ', '-');
        const auto j = job(MediaSource::file((dir / "media" / (name + ".mov")).string()));
        fs::remove(placed(j, name + " earlier__Pressbloom.mov")); // an earlier run's, lost before this run began
        const TimePoint began = Clock::now();
        const fs::path copy = placed(j, name + "__Pressbloom.heic"), second = placed(j, name + "__Pressbloom.mov");
        c.meanwhile(copy, second);
        JobOutcome outcome = JobOutcome::cancelled();
        try {
            outcome = JobOutcome::completed(ValidatedCopy::finish(j, {copy, 100, 50}, {}, began));
        } catch (...) {
            outcome = processor(std::nullopt).handle(std::current_exception(), j, {}, {});
        }
        const bool done = JobJournal::of(j).completedAssetIdentifiers().contains(JobJournal::itemKey(j));
        EXPECT_EQ(done, c.lost == Lost::none);
        if (c.lost == Lost::none) EXPECT_EQ(describe(outcome), "completed");
        else EXPECT_EQ(failure(outcome), JobProblems::copyNotInPlace(c.lost == Lost::copy ? copy : second));
    }

    // A Live pair placed by run 1, whose line went unwritten, taken over by run 2.
    const Case retries[] = {
        {"both kept", [](const fs::path&, const fs::path&) {}, Lost::none},
        {"the kept copy replaced", [&](const fs::path& copy, const fs::path&) { replace(copy); }, Lost::copy},
        {"the kept still removed", [](const fs::path&, const fs::path& second) { fs::remove(second); }, Lost::second},
        {"the kept still replaced", [&](const fs::path&, const fs::path& second) { replace(second); }, Lost::second},
    };
    for (const auto& c : retries) {
        SCOPED_TRACE(c.why);
        std::string name = c.why;
        std::replace(name.begin(), name.end(), ' ', '-');
        auto first = job(MediaSource::photos(name), MediaKind::livePhoto);
        first.addedAt = Clock::now();
        first.attempts = 1;
        JobOutcome::Result kept;
        kept.outputPath = placed(first, name + "__Pressbloom.mov").string();
        kept.outputKept = true;
        const fs::path still = placed(first, name + "__Pressbloom.jpg");
        auto retried = first;
        retried.attempts = 2;
        retried.unrecordedResult = kept;
        c.meanwhile(kept.outputPath, still);
        EXPECT_EQ(ValidatedCopy::adopt(retried).has_value(), c.lost == Lost::none);
        if (c.lost != Lost::none) continue;
        // The job leaves the list (Clear): what it took over is finished work, and stays.
        JobJournal::removeUnfinishedPlacings(std::vector{retried});
        EXPECT_TRUE(fs::exists(kept.outputPath));
        EXPECT_TRUE(fs::exists(still)) << "the still of the pair taken over was removed as unfinished";
    }
}

// A copy placed under a second name takes its first names back only where nothing took them: a file
// of the user's that appears at one of them after its move's line, before the move, refuses that
// move; a lock file that became a folder refuses the line of the next one. Either way every file of
// the copy is back under its second name, no line tells of a move that did not stay, and the copy
// is recorded there; only the lock's refusal fails the job, with the lock's own sentence.
TEST_F(JobFrame, ACopyWhoseFirstNameIsTakenBeforeItsMoveStaysWholeUnderItsSecondName) {
    struct Row {
        const char* what;
        std::vector<std::string> endings; // the copy's own file first, then the files beside it
        std::size_t at;                   // the file whose move meets the user's file, or loses the lock after its line
        bool lockLost = false;
    };
    const std::vector<std::string> photo{".heic"}, video{".mov"}, live{".mov", ".jpg"},
        edited{".heic", ".edited.heic", ".AAE"};
    const Row rows[] = {
        {"a photo", photo, 0},
        {"a library video", video, 0},
        {"a Live Photo at its video", live, 0},
        {"a Live Photo at its still", live, 1},
        {"an edited copy at its photo", edited, 0},
        {"an edited copy at its render", edited, 1},
        {"an edited copy at its edit data", edited, 2},
        {"a Live Photo losing the lock after its video's line", live, 0, true},
        {"an edited copy losing the lock after its render's line", edited, 1, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto j = fileJobIn(dir / ("out" + std::to_string(++n)));
        const fs::path compressed = j.options.compressedDirectory;
        const TimePoint started = Clock::now();
        std::vector<fs::path> second, first;
        for (const auto& ending : row.endings) {
            second.push_back(placed(j, "Clip__Pressbloom 2" + ending));
            first.push_back(compressed / ("Clip__Pressbloom" + ending));
        }
        JournalLocks locks;
        ASSERT_EQ(locks.hold(j.options.journalPath), std::nullopt);
        const fs::path lock = JournalLocks::fileFor(j.options.journalPath);
        MediaJobProcessor p([] { return std::nullopt; }, nullptr, {.beforeTakingName = [&](const fs::path& name) {
            if (name != first[row.at]) return;
            if (row.lockLost) {
                fs::remove(lock);
                fs::create_directory(lock);
            } else {
                test::writeFile(name, "the user's own");
            }
        }});

        fs::path kept;
        try {
            kept = p.takeFreedName(j, second[0], first[0], {second.begin() + 1, second.end()});
            EXPECT_FALSE(row.lockLost) << "the lock's refusal was not told";
        } catch (const JournalLocks::MoveRefused& e) {
            EXPECT_TRUE(row.lockLost) << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with("The job stopped before moving its copy into Compressed "
                                                          "because the lock file"))
                << e.what();
            EXPECT_NE(std::string(e.what()).find("is now a folder, not a file"), std::string::npos) << e.what();
            kept = second[0];
        }
        EXPECT_EQ(kept, second[0]);
        for (std::size_t i = 0; i < second.size(); ++i) {
            EXPECT_EQ(test::readFile(second[i]), "a checked copy") << second[i];
            EXPECT_EQ(fs::exists(first[i]), i == row.at && !row.lockLost) << first[i];
        }
        if (!row.lockLost) {
            EXPECT_EQ(test::readFile(first[row.at]), "the user's own");
        }
        // What a start or a Clear would remove: the copy under its second name, nothing at a first one.
        std::set<std::string> unfinished;
        for (const auto& move : JobJournal::of(j).unfinishedMoves()) unfinished.insert(*move.line.compressedPath);
        EXPECT_EQ(unfinished, std::set<std::string>(second.begin(), second.end()));
        fs::remove_all(lock);
        // The check before the library takes the copy, its record and the queue's check at the job's end.
        ASSERT_NO_THROW(ValidatedCopy::finish(j, {kept, 100, 50}, {}, started));
        const PlacedRun run(j.options.journalPath, JobJournal::itemKey(j), Seconds(started.time_since_epoch()).count(),
                        j.options.compressedDirectory);
        EXPECT_EQ(run.firstLost(kept), std::nullopt);
    }
}

// A move's line that no move followed and no voiding line withdrew (a kill came between, or the
// voiding line could not be written) is read as no move while the file is still at the name it had:
// the copy there is the run's, and a file of the user's at the name the line gave is no lost copy.
// When a file of the copy cannot take its first name, the files that did go back to their second
// names. A move back that fails too leaves the copy parted: the job fails, and the library never takes
// a file at the second name for the copy, be it a stranger's that took the name meanwhile or nothing
// at all. A move back the system refused is told as the copy that could not be put in Compressed.
TEST_F(JobFrame, AMoveBackThatFailsTooFailsTheJobAndTakesNoFileForTheCopy) {
    enum class Back { stranger, refused };
    struct Row {
        const char* what;
        Back back;
    };
    const Row rows[] = {
        {"a stranger's file takes the video's second name during the move back", Back::stranger},
        {"the still's move and the video's move back both refused by the system", Back::refused},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto j = fileJobIn(dir / ("back" + std::to_string(++n)));
        const fs::path compressed = j.options.compressedDirectory;
        const fs::path video = placed(j, "Clip__Pressbloom 2.mov"), still = placed(j, "Clip__Pressbloom 2.jpg");
        const fs::path firstVideo = compressed / "Clip__Pressbloom.mov", firstStill = compressed / "Clip__Pressbloom.jpg";
        JournalLocks locks;
        ASSERT_EQ(locks.hold(j.options.journalPath), std::nullopt);
        std::unique_ptr<test::ReadOnlyFolder> refusing;
        MediaJobProcessor p([] { return std::nullopt; }, nullptr, {.beforeTakingName = [&](const fs::path& name) {
            if (name != firstStill) return;
            if (row.back == Back::refused) {
                refusing = std::make_unique<test::ReadOnlyFolder>(compressed);
                return;
            }
            test::writeFile(firstStill, "the user's own"); // the still stays where it is
            test::writeFile(video, "a stranger's");        // and the video cannot go back
        }});
        std::exception_ptr failed;
        try {
            const fs::path kept = p.takeFreedName(j, video, firstVideo, {still});
            ADD_FAILURE() << "the copy was kept at " << kept << ", which holds " << test::readFile(kept);
        } catch (...) {
            failed = std::current_exception();
        }
        if (refusing && !refusing->made()) GTEST_SKIP() << refusing->reason();
        refusing.reset();
        const std::string told = failure(p.handle(failed, j, {}, {}));
        if (row.back == Back::stranger) {
            EXPECT_EQ(told, JobProblems::copyNotInPlace(video));
            EXPECT_EQ(test::readFile(video), "a stranger's");
        } else {
            const NotPlaced refused(video, test::ReadOnlyFolder::refusal());
            EXPECT_EQ(told, JobProblems::copyNotPlaced("Clip.mov", compressed, refused, {}));
            EXPECT_EQ(test::readFile(still), "a checked copy");
        }
        EXPECT_EQ(test::readFile(firstVideo), "a checked copy") << "the video stays where its move left it";
    }
}

// The measured route encodes into a scratch folder of its own in the Compressed folder and moves the
// encode it keeps to the copy's name; a first encode set aside for a better second one is gone by
// then. Neither was ever the copy: the check before the copy is recorded asks only for the copy.
TEST_F(JobFrame, TheCheckBeforeACopyIsRecordedPassesOverTheMeasuredRoutesSetAsideEncode) {
    const auto j = fileJob();
    const fs::path compressed = j.options.compressedDirectory, scratch = compressed / ".Pressbloom-Measured-1a2b3c";
    const fs::path copy = compressed / "Clip__Pressbloom.mov";
    const TimePoint started = Clock::now();
    for (const char* name : {"full.mov", "retry.mov"}) {
        const fs::path partial = scratch / (fs::path(name).stem().string() + ".1a2b3c4d.partial.mov");
        test::writeFile(partial, name);
        JobJournal::place(j, partial, scratch / name);
    }
    fs::remove(scratch / "full.mov"); // the retry measured better
    JobJournal::place(j, scratch / "retry.mov", copy);
    fs::remove_all(scratch);
    JobOutcome outcome = JobOutcome::cancelled();
    try {
        outcome = JobOutcome::completed(ValidatedCopy::finish(j, {copy, 100, 50}, {}, started));
    } catch (...) {
        outcome = processor(std::nullopt).handle(std::current_exception(), j, {}, {});
    }
    EXPECT_EQ(describe(outcome), "completed");
}

// A full disk is told with what ran out on it, bytes or room for new files (a disk with gigabytes
// free may hold no more files), on every step: the Originals folder that could not be made, the copy
// that could not be put in Compressed, the local original that could not be copied, any other write.
TEST_F(JobFrame, AFullDiskIsToldWithWhatRanOutOnItAtEveryStep) {
    const fs::path compressed = dir / "out" / "Compressed", originals = dir / "out" / "Originals";
    const fs::path kept = dir / "work" / "IMG_1.MOV", copy = compressed / "Clip__Pressbloom.mov";
    fs::create_directories(compressed);
    auto j = fileJob();
    j.options.copyLocalOriginals = true;
    const auto fileFailure = [](const std::string& action, const fs::path& path) {
        try {
            throwFileError(action, path, ENOSPC);
        } catch (const FileError& e) {
            return e;
        }
        throw std::logic_error("not thrown");
    };
    struct Disk {
        const char* name;
        DiskRoom room;
        std::string said, remedy;
    };
    const Disk disks[] = {
        {"out of room for new files", {2'150'000'000u, false},
         " has no room for new files (2.15 GB free, but it holds as many files as it can)",
         "Delete files you no longer need from that disk"},
        {"out of bytes", {4000u}, " is full (4 KB free)", "Free some space on that disk"},
    };
    for (const auto& d : disks) {
        SCOPED_TRACE(d.name);
        MediaJobProcessor::Options options;
        options.freeSpace = [&](const fs::path& p) -> std::optional<DiskRoom> {
            if (p == compressed || p.native().starts_with(originals.native())) return d.room;
            return DiskRoom{1'000'000'000u};
        };
        MediaJobProcessor p([] { return std::nullopt; }, nullptr, options);
        const std::string disk = "the disk \u201C" + diskOf(originals).string() + "\u201D" + d.said;

        const MediaJobProcessor::OriginalNotSaved notSaved(kept.string(), fileFailure("create the folder", originals));
        EXPECT_EQ(failure(p.handle(std::make_exception_ptr(notSaved), j, {}, {})),
                  "The copy passed validation, but the original could not be saved to Originals (Could not create the "
                  "folder \u201COriginals\u201D: " + disk + ". " + d.remedy + ", then try again.). It is kept at " +
                      kept.string() + ".");

        const NotPlaced notPlaced(copy, fileFailure("move", compressed / "Clip__Pressbloom.1a2b3c4d.partial.mov"));
        EXPECT_EQ(failure(p.handle(std::make_exception_ptr(notPlaced), j, {}, {})),
                  "The copy of \u201CClip.mov\u201D could not be put in the Compressed folder \u201C" +
                      compressed.string() + "\u201D: " + disk + ". The original is untouched. " + d.remedy +
                      ", then use Retry.");

        fs::remove_all(originals);
        FileWrites::ScopedFailure full(ENOSPC);
        EXPECT_EQ(LocalVideoJob::saveOriginal(j, source, options.freeSpace).warnings,
                  std::vector<std::string>{"The original \u201CClip.mov\u201D was not copied to Originals, so it stays "
                                           "only where it is. Could not copy \u201CClip.mov\u201D into \u201C" +
                                           originals.string() + "\u201D: " + disk + ". " + d.remedy + ", then try again."});
    }
}

TEST_F(JobFrame, AMoveWhoseLineWasFiledButNotMadeIsNoMove) {
    const auto j = fileJob();
    const TimePoint started = Clock::now();
    const fs::path copy = placed(j, "Clip__Pressbloom 2.mov"), first = copy.parent_path() / "Clip__Pressbloom.mov";
    JobJournal::recordPlacing(j, copy, first);
    test::writeFile(first, "the user's own");
    EXPECT_NO_THROW(ValidatedCopy::finish(j, {copy, 100, 50}, {}, started));
    const PlacedRun run(j.options.journalPath, JobJournal::itemKey(j), Seconds(started.time_since_epoch()).count(),
                        j.options.compressedDirectory);
    EXPECT_EQ(run.firstLost(copy), std::nullopt);
}

// An original that could not be archived leaves a good copy: the job completes with a sentence
// that names the original and the reason, never the hidden temporary the copy went through.
TEST_F(JobFrame, AnOriginalThatCouldNotBeArchivedIsOneSentenceNamingIt) {
    auto j = fileJob();
    j.options.copyLocalOriginals = true;
    fs::create_directories(j.options.originalsDirectory);
    FileWrites::ScopedFailure full(ENOSPC);
    // Where the room cannot be read, the system's own words stand.
    const auto extras = LocalVideoJob::saveOriginal(j, source, [](const fs::path&) { return std::nullopt; });
    EXPECT_EQ(extras.originalPath, std::nullopt);
    EXPECT_EQ(extras.warnings, std::vector<std::string>{
                                   "The original \u201CClip.mov\u201D was not copied to Originals, so it stays only where "
                                   "it is. Could not copy \u201CClip.mov\u201D into \u201C" + j.options.originalsDirectory +
                                   "\u201D: No space left on device. Free some disk space and try again."});
}

// A stop that comes once the copy is good ends the job before its original is archived: nothing of
// the stopped job stays in Originals.
TEST_F(JobFrame, AStopAfterAGoodCopyArchivesNoOriginal) {
    auto j = fileJob();
    j.options.copyLocalOriginals = true;
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(LocalVideoJob::afterGoodCopy(j, source, stopped.get_token()), CancelledError);
    EXPECT_FALSE(fs::exists(j.options.originalsDirectory) && !fs::is_empty(j.options.originalsDirectory))
        << "the stopped job archived its original";
    EXPECT_TRUE(LocalVideoJob::afterGoodCopy(j, source, {}).originalPath.has_value()) << "a job that runs on archives it";
}

// A file reached through a link lies on the disk the link leads to, not on its folder's: its room and
// the disk a sentence names are that disk's, whether the file is made already or not yet.
TEST_F(JobFrame, ALinkedFileIsMeasuredAndNamedOnTheDiskItLeadsTo) {
    const fs::path other = "/dev/shm";
    struct stat here{}, there{};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second disk at /dev/shm to link to";
    std::string name = (other / "shrinkwell-disk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const fs::path away = name;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeAway(&away, [](const fs::path* p) {
        std::error_code ec;
        fs::remove_all(*p, ec);
    });
    test::writeFile(away / "made.jsonl", "");
    fs::create_symlink(away / "made.jsonl", dir / "made.jsonl");
    fs::create_symlink(away / "later.jsonl", dir / "later.jsonl");
    struct statvfs room{};
    ASSERT_EQ(::statvfs(other.c_str(), &room), 0);
    for (const char* link : {"made.jsonl", "later.jsonl"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(diskOf(dir / link), other);
        const auto free = roomOn(dir / link);
        ASSERT_TRUE(free.has_value());
        // Other programs may use some of that disk meanwhile.
        EXPECT_NEAR(double(free->bytes), double(room.f_bavail) * double(room.f_frsize), 64e6);
        EXPECT_NE(Journal(dir / link).fullDiskSentence({4000}).find("The disk \u201C/dev/shm\u201D"), std::string::npos);
    }
}

TEST_F(JobFrame, DisksAndWritableFolders) {
    EXPECT_EQ(diskOf(dir / "not" / "made" / "yet"), diskOf(dir.path()));
    EXPECT_TRUE(roomOn(dir / "not" / "made").has_value());
    EXPECT_EQ(JobProblems::unwritableFolder(dir.path()), std::nullopt);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".shrinkwell"), std::string::npos); // the probe is gone
    // A folder we may not write: by its permissions, or (for an administrator) a system folder.
    fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0) locked = "/proc/self";
    EXPECT_EQ(JobProblems::unwritableFolder(locked),
              "Pressbloom may not write into the folder \u201C" + locked.string() +
                  "\u201D. Check the folder's permissions, or choose another output folder in Settings, then use Retry.");
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

} // namespace
} // namespace shrinkwell
