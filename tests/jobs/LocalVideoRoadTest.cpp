// Whole jobs of local video files with the real ffmpeg, ffprobe and ExifTool, run by the queue:
// validated copies with their metadata and timed-metadata tracks, saved originals, the journal and
// the report, a second run skipped through the journal, the collision policy and the quality search.
#include "JobTestSupport.h"

#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "jobs/VideoEncode.h"
#include "model/settings/TranscodeConfig.h"
#include "platform/mp4/MovieStructure.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/NotPlaced.h"
#include "tools/MediaProbe.h"

#include "ReadOnlyFolder.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

size_t metadataTracks(const fs::path& movie) {
    size_t n = 0;
    for (const auto& track : MovieStructure::tracks(movie)) n += track.handlerType == "meta";
    return n;
}

std::vector<std::string> statuses(const std::vector<Journal::Record>& lines, const std::string& key) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.assetIdentifier == key) found.push_back(line.status);
    return found;
}

class LocalVideoRoad : public test::JobRun {
protected:
    // Clips with room to shrink: an x265 copy of a lightly compressed test pattern would be larger.
    fs::path phoneClip() {
        return clip("jobs-phone.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi",
                                       "-i", "sine=frequency=440:duration=1", "-c:v", "libx264", "-crf", "8",
                                       "-pix_fmt", "yuv420p",
                                       "-c:a", "aac", "-shortest", "-movflags", "use_metadata_tags", "-metadata",
                                       "com.apple.quicktime.creationdate=2023-07-01T10:00:00+0200", "-metadata",
                                       "com.apple.quicktime.make=Apple", "-metadata",
                                       "com.apple.quicktime.model=iPhone 15 Pro"});
    }
    fs::path silentClip() {
        return clip("jobs-silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=256x144:rate=25:duration=1", "-c:v",
                                        "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    }

    // Runs the jobs through a queue to their ends and returns them as the queue recorded them.
    std::vector<EncodeJob> run(const std::vector<EncodeJob>& jobs, MediaJobProcessor& processor) {
        QueueManager q(store(), processor, nullptr, main, queueOptions());
        q.enqueue(jobs);
        q.start();
        EXPECT_TRUE(pumpUntil([&] { return !q.isActive(); }));
        q.flush();
        std::vector<EncodeJob> ended;
        for (const auto& j : jobs) ended.push_back(byId(q, j.id));
        return ended;
    }
};

TEST_F(LocalVideoRoad, QueuedFilesBecomeValidatedCopiesWithOriginalsJournalAndReport) {
    std::vector<fs::path> sources;
    for (const auto& [from, name] : {std::pair{phoneClip(), "Phone.mov"}, std::pair{silentClip(), "Silent.mp4"}}) {
        if (from.empty()) return;
        sources.push_back(placed(from, name));
    }
    const fs::path meta = test::sharedDir() / "fixtures" / "mov" / "meta.mov";
    if (fs::exists(meta)) sources.push_back(placed(meta, "IMG_0001.MOV"));
    else std::cout << "Skipping the phone fixture: " << meta << " is absent.\n";
    std::vector<EncodeJob> jobs;
    std::vector<std::string> before;
    for (const auto& s : sources) {
        jobs.push_back(job(s));
        before.push_back(digest(s));
    }

    auto p = processor();
    const auto ended = run(jobs, p);
    const auto lines = journal();
    const std::string report = test::readFile(root / "report.csv");
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].filename().string());
        const EncodeJob& j = ended[i];
        ASSERT_EQ(j.run.status, JobStatus::completed) << j.run.error.value_or("");
        const fs::path copy = root / "Compressed" / VideoEncode::outputName(sources[i]);
        EXPECT_EQ(j.result.outputPath, copy.string());
        EXPECT_EQ(MediaProbe{tools}.probe(copy, {}).videoCodec, "hevc");
        EXPECT_EQ(digest(sources[i]), before[i]); // the local original is never changed
        ASSERT_TRUE(j.result.originalPath);
        EXPECT_EQ(fs::path(*j.result.originalPath).filename(), sources[i].filename());
        EXPECT_EQ(fs::relative(*j.result.originalPath, root / "Originals").begin()->string().find(".."), std::string::npos);
        EXPECT_EQ(digest(*j.result.originalPath), before[i]);
        EXPECT_EQ(statuses(lines, "file:" + sources[i].string()), std::vector<std::string>{Journal::validated});
        EXPECT_NE(report.find(sources[i].filename().string()), std::string::npos);
        EXPECT_EQ(metadataTracks(copy), metadataTracks(sources[i]));
    }
    const auto carried = MediaProbe{tools}.metadata(root / "Compressed" / "Phone__Pressbloom.mov", {});
    EXPECT_EQ(carried.model, "iPhone 15 Pro");
    EXPECT_TRUE(carried.hasDate());
    // Before each move into place the job files the file about to take the name: the copy, then the
    // original's copy in Originals; its "validated" line comes only after both.
    std::vector<std::string> moves;
    for (const auto& r : JournalCache::shared().records(root / "journal.jsonl"))
        if (r.assetIdentifier == "file:" + sources[0].string() && (r.placedFile || r.status == Journal::validated))
            moves.push_back(r.status + " " + r.compressedPath.value_or(r.originalPath.value_or("")));
    EXPECT_EQ(moves, (std::vector<std::string>{"placing " + ended[0].result.outputPath.value_or(""),
                                               "archiving " + ended[0].result.originalPath.value_or(""),
                                               "validated " + ended[0].result.outputPath.value_or("")}));
    const auto& validated = lines.front();
    EXPECT_EQ(validated.savingBytes, *validated.sourceSize - *validated.destinationSize);
    EXPECT_EQ(validated.compressedPath, ended.front().result.outputPath);
    EXPECT_EQ(validated.originalPath, ended.front().result.originalPath);

    // Queued again, every file is skipped through the journal and nothing new is written.
    std::vector<EncodeJob> again;
    for (const auto& s : sources) again.push_back(job(s));
    for (const auto& j : run(again, p)) {
        EXPECT_EQ(j.run.status, JobStatus::skipped);
        EXPECT_EQ(j.run.error, MediaJobProcessor::alreadyProcessed);
    }
    EXPECT_EQ(journal().size(), lines.size());
}

TEST_F(LocalVideoRoad, ATakenOutputNameFollowsTheCollisionPolicy) {
    const fs::path from = silentClip();
    if (from.empty()) return;
    const fs::path source = placed(from, "Taken.mp4");
    fs::create_directories(root / "Compressed");
    test::writeFile(root / "Compressed" / "Taken__Pressbloom.mov", "the user's own file");

    auto skipping = job(source);
    skipping.options.collisionPolicy = CollisionPolicy::skip;
    auto numbering = job(source);
    numbering.ignoreJournal = true;
    auto p = processor();
    // One after the other: a request queues an item once.
    const auto skipped = run({skipping}, p).front();
    const auto numbered = run({numbering}, p).front();
    EXPECT_EQ(skipped.run.status, JobStatus::skipped);
    EXPECT_EQ(skipped.run.error, "Taken__Pressbloom.mov already exists in the output folder");
    EXPECT_EQ(journal().front().status, Journal::skipped);
    EXPECT_EQ(journal().front().message, "Taken__Pressbloom.mov already exists in the output folder");
    ASSERT_EQ(numbered.run.status, JobStatus::completed) << numbered.run.error.value_or("");
    EXPECT_EQ(numbered.result.outputPath, (root / "Compressed" / "Taken__Pressbloom 2.mov").string());
    EXPECT_EQ(test::readFile(root / "Compressed" / "Taken__Pressbloom.mov"), "the user's own file");
}

// A job of the file leaves the list while a new job of it runs; its own run is over, and the copy
// it moved into place holds the first name, so the new copy is placed under a numbered one. That
// old copy has no owner: it goes, and the new copy takes the first name before its job records it.
TEST_F(LocalVideoRoad, ACopyTakesTheFirstNameBackFromAJobThatLeftDuringItsRun) {
    const fs::path from = silentClip();
    if (from.empty()) return;
    const fs::path source = placed(from, "Rerun.mp4");
    const fs::path first = root / "Compressed" / "Rerun__Pressbloom.mov";
    const auto cleared = job(source);
    fs::create_directories(first.parent_path());
    test::writeFile(first, "the copy of the cleared job's run");
    Journal(root / "journal.jsonl")
        .append({.timestamp = Seconds(Clock::now().time_since_epoch()).count(),
                 .status = Journal::placing,
                 .assetIdentifier = JobJournal::itemKey(cleared),
                 .filename = "Rerun.mp4",
                 .compressedPath = first.string(),
                 .placedFile = UnfinishedPlacings::identityOf(first),
                 .run = cleared.id + "/1"});

    // The new run waits once its copy's name is planned.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> planned;
    bool released = false, ended = false;
    const auto update = [&](const JobUpdate& u) {
        if (!u.outputPath) return;
        std::unique_lock lock(mutex);
        planned = *u.outputPath;
        changed.notify_all();
        changed.wait_for(lock, test::workLimit, [&] { return released; });
    };
    auto p = processor();
    JobOutcome outcome = JobOutcome::cancelled();
    std::thread running([&] {
        outcome = p.process(job(source), update, {});
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, test::workLimit, [&] { return planned || ended; });
    }
    p.left(test::boxed(cleared));
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    running.join();

    EXPECT_EQ(planned, (root / "Compressed" / "Rerun__Pressbloom 2.mov").string());
    const auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->result.outputPath, first.string());
    std::vector<fs::path> copies{fs::directory_iterator(root / "Compressed"), fs::directory_iterator()};
    EXPECT_EQ(copies, std::vector<fs::path>{first});
    EXPECT_NE(test::readFile(first), "the copy of the cleared job's run");
}

TEST_F(LocalVideoRoad, ARejectedCopyStaysForInspectionAndTheJobFails) {
    // A plain test pattern at x264's usual setting: the fast x265 copy comes out larger.
    const fs::path from = clip("jobs-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                  "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (from.empty()) return;
    auto p = processor();
    const auto ended = run({job(placed(from, "Plain.mp4"))}, p);
    EXPECT_EQ(ended[0].run.status, JobStatus::failed);
    EXPECT_EQ(ended[0].run.error, "Validation failed: result exceeds the original file size. The rejected result is "
                                  "kept as Plain__Pressbloom.FAILED.mov for inspection.");
    EXPECT_TRUE(fs::exists(root / "Compressed" / "Plain__Pressbloom.FAILED.mov"));
    EXPECT_FALSE(fs::exists(root / "Compressed" / "Plain__Pressbloom.mov"));
    EXPECT_FALSE(fs::exists(root / "Originals"));
    const auto lines = journal();
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines.front();
    EXPECT_EQ(line.status, Journal::validationFailed);
    EXPECT_EQ(line.errors, std::vector<std::string>{"result exceeds the original file size"});
    EXPECT_GT(line.destinationSize.value_or(0), line.sourceSize.value_or(0));
    EXPECT_EQ(line.kind, std::nullopt);
    EXPECT_EQ(line.savingBytes, std::nullopt);
}

TEST_F(LocalVideoRoad, AnEmptyOrCutSourceIsToldInPlainWords) {
    const fs::path from = silentClip();
    if (from.empty()) return;
    const fs::path cut = placed(from, "Cut.mp4");
    fs::resize_file(cut, fs::file_size(cut) / 2); // a copy that stopped half way: no movie box
    const fs::path empty = dir / "media" / "Empty.mov";
    test::writeFile(empty, "");
    auto p = processor();
    const auto ended = run({job(cut), job(empty)}, p);
    EXPECT_EQ(ended[0].run.error, "The source file \u201CCut.mp4\u201D could not be read as a video: it is damaged or "
                                  "incomplete, for example a copy that did not finish. Check that it plays, then use Retry.");
    EXPECT_EQ(ended[1].run.error, "The source file \u201CEmpty.mov\u201D is empty (0 bytes), so there is nothing to "
                                  "compress. Check the file, or remove the job from the queue.");
    EXPECT_FALSE(fs::exists(root / "Compressed"));
    EXPECT_EQ(statuses(journal(), "file:" + cut.string()), std::vector<std::string>{Journal::error});
}

// A movie box that a copy cut short still probes, but its dates went with its end: the source is
// told as incomplete before any encode, not rejected afterwards for dates that do not match.
TEST_F(LocalVideoRoad, AMovieBoxCutShortIsToldAsIncompleteBeforeAnyEncode) {
    const fs::path from = phoneClip();
    if (from.empty()) return;
    const fs::path cut = placed(from, "CutMoov.mov");
    fs::resize_file(cut, fs::file_size(cut) - 20);
    ASSERT_NO_THROW(MediaProbe{tools}.probe(cut, {})) << "the case needs a cut that ffprobe still reads";
    ASSERT_TRUE(MovieStructure::movieBox(cut).cutShort);
    EXPECT_FALSE(MovieStructure::movieBox(from).cutShort);
    auto p = processor();
    const auto ended = run({job(cut)}, p);
    EXPECT_EQ(ended[0].run.error, "The source file \u201CCutMoov.mov\u201D could not be read as a video: it is damaged "
                                  "or incomplete, for example a copy that did not finish. Check that it plays, then use "
                                  "Retry.");
    EXPECT_EQ(test::partialFiles(root / "Compressed"), std::vector<fs::path>{});
    EXPECT_EQ(statuses(journal(), "file:" + cut.string()), std::vector<std::string>{Journal::error});
}

class MeasuredJob : public LocalVideoRoad {
protected:
    std::vector<std::string> stages;
    std::mutex mutex;

    // A clip already smaller than x265 makes it, on any machine: a cellular pattern at the highest CRF,
    // with the slowest preset and long B-frame runs, comes out about a third larger at the search's
    // lowest setting, so the search keeps a verified copy of the original before any encode. (A test
    // card at the same CRF is within a few percent, and its copy lands on either side of the
    // original's size as the machine's thread count changes.)
    fs::path alreadySmallest() {
        return clip("jobs-smallest.mp4", {"-f", "lavfi", "-i", "cellauto=size=320x240:rate=15", "-t", "2", "-c:v", "libx265",
                                          "-preset", "veryslow", "-crf", "51", "-x265-params", "log-level=error:bframes=16"});
    }

    // How the copy's quality is chosen: by the search, or by the profile's own setting.
    enum class Quality { measured, set };

    // A job at a measured level on a computer without a hardware encoder, so x265 searches.
    JobOutcome run(const fs::path& file, const JobProcessing::UpdateFn& also = {}, Quality quality = Quality::measured) {
        HardwareEncoder::setCheck([] { return false; });
        auto measured = job(file);
        measured.profile.encoder = Encoder::hardware;
        measured.profile.usesMeasuredQuality = quality == Quality::measured;
        measured.profile.qualityLevel = QualityLevel::standard;
        measured.options.copyLocalOriginals = false;
        auto outcome = processor().process(measured, [&](const JobUpdate& u) {
            std::lock_guard lock(mutex);
            if (stages.empty() || stages.back() != u.stage) stages.push_back(u.stage);
            if (also) also(u);
        }, {});
        HardwareEncoder::setCheck({});
        return outcome;
    }
};

TEST_F(MeasuredJob, AMeasuredQualityRunsTheQualitySearch) {
    const fs::path from = phoneClip();
    if (from.empty()) return;
    auto outcome = run(placed(from, "Measured.mov"));
    auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_NE(done, nullptr) << std::get<JobOutcome::Failed>(outcome.value).message;
    EXPECT_EQ(done->result.originalPath, std::nullopt); // local originals are not kept here
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Choosing Medium quality on samples"), stages.end());
    EXPECT_EQ(stages.front(), "Reading the file");
}

TEST_F(MeasuredJob, WhenNoEncodingIsSmallerAVerifiedCopyOfTheOriginalIsKept) {
    const fs::path from = alreadySmallest();
    if (from.empty()) return;
    const fs::path source = placed(from, "Tiny.mp4");
    auto outcome = run(source);
    auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
    ASSERT_NE(done, nullptr) << std::get<JobOutcome::Failed>(outcome.value).message;
    // In its own format under the copy's stem, byte for byte, saving nothing.
    const fs::path copy = root / "Compressed" / "Tiny__Pressbloom.mp4";
    EXPECT_EQ(done->result.outputPath, copy.string());
    EXPECT_EQ(digest(copy), digest(source));
    EXPECT_EQ(done->result.outputSize, done->result.sourceSize);
    EXPECT_EQ(done->result.warnings, std::vector<std::string>{VideoEncode::byteCopyWarning});
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Verifying a separate copy of the original"), stages.end());
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_EQ(journal().front().status, Journal::validated);
    EXPECT_EQ(journal().front().savingBytes, 0);
    EXPECT_FALSE(fs::exists(root / "Compressed" / "Tiny__Pressbloom.mov"));
    EXPECT_FALSE(fs::exists(root / "Compressed" / "Tiny__Pressbloom.partial.mov"));
}

// A file put at the copy's name while the copy is made keeps the name, whether the copy is an encode
// or a verified copy of the original: the job fails and says so, and no line of the journal tells of
// a move into that name.
TEST_F(MeasuredJob, AFileThatTakesTheCopysNameMeanwhileKeepsItAndNoLineSaysTheCopyMoved) {
    struct Row {
        const char* what;
        fs::path clip;
        const char* name;
        const char* stage; // when the file appears at the name the update gives
        const char* told;
    };
    const Row rows[] = {
        {"an encode", phoneClip(), "Phone.mov", "Encoding", "was put in the folder by another run while this copy was made"},
        {"a verified copy of the original",
         alreadySmallest(),
         "Tiny.mp4", "Verifying a separate copy of the original",
         "was put in the folder by another run while this copy was made"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.clip.empty()) return;
        std::optional<fs::path> taken;
        const auto outcome = run(placed(row.clip, row.name), [&](const JobUpdate& u) {
            if (u.stage != row.stage || !u.outputPath || taken) return;
            taken = *u.outputPath;
            test::writeFile(*taken, "the user's own");
        });
        ASSERT_TRUE(taken);
        const auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value);
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->message.find(row.told), std::string::npos) << failed->message;
        EXPECT_EQ(test::readFile(*taken), "the user's own");
        for (const auto& move : Journal(root / "journal.jsonl").unfinishedMoves())
            EXPECT_NE(move.line.compressedPath, taken->string()) << "a line tells of a move into the user's file";
    }
}

// A good copy the system refuses to move to its name is told as a copy that could not be put in
// Compressed, whether it comes from the measured route's scratch folder or from beside its name: not
// as an export that failed after a fallback to software, and never by the names of our work files.
TEST_F(MeasuredJob, ACopyTheSystemRefusesToMoveIntoPlaceIsToldAsThat) {
    struct Row {
        const char* what;
        Quality quality;
        const char* stage; // when the Compressed folder starts refusing
    };
    const Row rows[] = {
        {"the measured route's last move, from its scratch folder", Quality::measured,
         "Checking quality throughout the video"},
        {"an encode's move from beside its name", Quality::set, "Validating"},
    };
    const fs::path clip = phoneClip();
    if (clip.empty()) return;
    const fs::path source = placed(clip, "Phone.mov"), compressed = root / "Compressed";
    const fs::path copy = compressed / "Phone__Pressbloom.mov";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<test::ReadOnlyFolder> refusing;
        const auto outcome = run(source, [&](const JobUpdate& u) {
            if (u.stage == row.stage && !refusing) refusing = std::make_unique<test::ReadOnlyFolder>(compressed);
        }, row.quality);
        ASSERT_TRUE(refusing) << "the job never reached " << row.stage;
        if (!refusing->made()) GTEST_SKIP() << refusing->reason();
        refusing.reset();
        const NotPlaced refused(copy, test::ReadOnlyFolder::refusal());
        const auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message, JobProblems::copyNotPlaced("Phone.mov", compressed, refused, {}));
        EXPECT_FALSE(fs::exists(copy));
        for (const auto& move : Journal(root / "journal.jsonl").unfinishedMoves())
            EXPECT_NE(move.line.compressedPath, copy.string()) << "a line tells of the move";
    }
}

} // namespace
} // namespace shrinkwell
