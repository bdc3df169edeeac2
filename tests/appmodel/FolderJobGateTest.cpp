// A job writes only into the folders the settings name now and into the program's own journal,
// whatever its stored record says: the gate in front of the processor, and a whole model run on a
// tampered queue file. What leaves the list reaches the processor as it was queued.
#include "appmodel/FolderJobGate.h"

#include "AppModelTestSupport.h"
#include "DiscoveredTools.h"
#include "PumpMainQueue.h"
#include "queue/Journal.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

// Stands behind the gate and keeps what gets through: the job as process() received it, and the
// jobs passed to left(). It does no work, so no folder named in the table needs to exist.
struct SeeingProcessor : JobProcessing {
    // Empty as long as the gate has let nothing through, which is how a refusal is recognised.
    std::optional<EncodeJob> seen;
    JobOutcome process(const EncodeJob& job, const UpdateFn&, std::stop_token) override {
        seen = job;
        return JobOutcome::skipped("ran");
    }
    std::vector<std::unique_ptr<EncodeJob>> leftJobs;
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override { leftJobs = std::move(jobs); }
};

const JobFolders current{"/home/me/Videos/Pressbloom/Compressed", "/home/me/Videos/Pressbloom/Originals",
                         "/home/me/Videos/Pressbloom/Temp", "/home/me/Videos/Pressbloom/journal.jsonl"};

// Each case starts from a job with the current folders and changes one thing. A differing
// Compressed, Originals or work folder stops the job with a message naming that folder; a
// differing journal does not stop it, but is replaced by the current one.
TEST(FolderJobGate, AJobRunsOnlyIntoTheCurrentFoldersAndRecordsInTheProgramsJournal) {
    struct Case {
        const char* name;
        std::function<void(JobOptions&)> stored;
        std::string told; // empty: the job runs
    };
    const std::string retry = ". Use Retry to process it into the current folders.";
    const Case cases[] = {
        {"queued with the current folders", [](JobOptions&) {}, ""},
        {"the same folders written differently",
         [](JobOptions& o) { o.compressedDirectory = "/home/me/Videos/./Pressbloom/Compressed/"; }, ""},
        {"a journal naming a user's document",
         [](JobOptions& o) { o.journalPath = "/home/me/Documents/Budget__Pressbloom.xlsx"; }, ""},
        {"stored before jobs had their own work folder", [](JobOptions& o) { o.temporaryDirectory.reset(); }, ""},
        {"the root folder as Compressed", [](JobOptions& o) { o.compressedDirectory = "/"; },
         "This job was queued to save its copy in \u201C/\u201D, but the output folder in Settings is now "
         "\u201C/home/me/Videos/Pressbloom/Compressed\u201D" + retry},
        // The folder that differs is named, never Compressed twice.
        {"Originals elsewhere", [](JobOptions& o) { o.originalsDirectory = "/home/me/Documents"; },
         "This job was queued to keep its original in \u201C/home/me/Documents\u201D, but the Originals folder is "
         "now \u201C/home/me/Videos/Pressbloom/Originals\u201D" + retry},
        {"a work folder elsewhere", [](JobOptions& o) { o.temporaryDirectory = "/home/me"; },
         "This job was queued to do its work in \u201C/home/me\u201D, but the work folder is now "
         "\u201C/home/me/Videos/Pressbloom/Temp\u201D" + retry},
        {"stored without folders", [](JobOptions& o) { o.compressedDirectory = o.originalsDirectory = ""; },
         "This job was stored without the folders it saves into. Use Retry to process it into the current folders, "
         "\u201C/home/me/Videos/Pressbloom/Compressed\u201D for its copy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeeingProcessor processor;
        FolderJobGate gate(processor, current);
        JobOptions options;
        // The current folders go in first and the case's change second; the other way round would
        // wipe out the change.
        options.setFolders(current);
        c.stored(options);
        const EncodeJob job = EncodeJob::create(MediaSource::file("/home/me/clip.mov"), {}, {}, options,
                                                MediaKind::video, IgnoreJournal::no);
        const JobOutcome outcome = gate.process(job, {}, {});
        // Called after refused jobs as well as those that ran. The job must arrive exactly as
        // queued, so the journal the gate swaps in for process() may not show up here: in the
        // journal case process() sees the current journal and left() still sees the stored path.
        gate.left(test::boxed(job));
        ASSERT_EQ(processor.leftJobs.size(), 1u);
        EXPECT_TRUE(*processor.leftJobs.front() == job) << "what a run of it left goes by the folders it ran with";
        if (c.told.empty()) {
            ASSERT_TRUE(processor.seen);
            EXPECT_EQ(processor.seen->options.journalPath, current.journal);
            // Has to hold for the paths written with "/./" and a trailing slash, and for the job
            // stored without a work folder.
            EXPECT_TRUE(processor.seen->options.writesInto(current));
            continue;
        }
        EXPECT_FALSE(processor.seen) << "the job did nothing";
        EXPECT_EQ(outcome, JobOutcome::failed(c.told));
    }
}

// The stored jobs of a tampered queue file run with the real processor: nothing is written outside
// the folders the settings name, and Retry takes those folders.
TEST(StoredJobFolders, ATamperedQueueFileWritesNothingOutsideTheCurrentFolders) {
    auto found = test::discoveredTools();
    if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
    test::ModelHarness h;
    // Keeps the stored jobs pending until the test itself calls queue.start().
    h.settings.setStartQueueAutomatically(false);
    const fs::path documents = h.folder / "documents";
    fs::create_directories(documents);
    const fs::path budget = documents / "Budget__Pressbloom.xlsx";
    test::writeFile(budget, "the user's budget");
    const fs::path clip = test::generatedMedia("stored-folders-clip.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                                         "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.empty());
    // Gives each job its own copy of the clip and the folders from the settings, then lets the
    // caller alter the stored options. The snapshot's name and size match the copied file, so the
    // folders or journal are the only thing wrong with the job.
    const auto jobFor = [&](const std::string& name, const std::function<void(JobOptions&)>& tamper) {
        fs::create_directories(h.folder / "media");
        fs::copy_file(clip, h.folder / "media" / name);
        JobOptions options;
        options.setFolders(h.settings.jobFolders());
        tamper(options);
        SourceSnapshot snapshot;
        snapshot.filename = name;
        snapshot.sizeBytes = static_cast<std::int64_t>(fs::file_size(clip));
        EncodingProfile profile;
        profile.x265Preset = "ultrafast";
        return EncodeJob::create(MediaSource::file((h.folder / "media" / name).string()), snapshot, profile, options,
                                 MediaKind::video, IgnoreJournal::no);
    };
    const EncodeJob ownJournal = jobFor("a.mov", [&](JobOptions& o) { o.journalPath = budget.string(); });
    // A user's folder as Compressed (the gate's own test has "/"): a broken rule writes there, never
    // outside the test's folder.
    const EncodeJob otherCompressed = jobFor("b.mov", [&](JobOptions& o) { o.compressedDirectory = documents.string(); });
    fs::create_directories(h.folder / "storage");
    // Has to be written before h.start(), because the model takes its jobs from this file when it
    // is made.
    QueueStore{h.folder / "storage" / "queue.json"}.save({ownJournal, otherCompressed});

    auto model = h.start();
    auto& queue = model->queue();
    // Looks the job up by id on each call, since the local EncodeJob is only what was stored and
    // does not follow the queue's changes.
    const auto statusOf = [&](const EncodeJob& job) { return queue.jobs()[*queue.position(job.id)].run.status; };
    // No pending jobs is not enough to stop waiting: the last one may still be encoding, so the
    // queue must also be inactive with nothing running.
    const auto ended = [&] { return !queue.isActive() && queue.count(JobStatus::running) == 0; };
    queue.start();
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return queue.count(JobStatus::pending) == 0 && ended(); }));
    queue.flush();

    EXPECT_EQ(statusOf(ownJournal), JobStatus::completed) << queue.jobs()[0].run.error.value_or("");
    const EncodeJob& held = queue.jobs()[*queue.position(otherCompressed.id)];
    // Compared with the gate's own sentence for these stored and current folders, which shows that
    // it was the gate that stopped the job and not some later failure to write.
    EXPECT_EQ(held.run.error, FolderJobGate::otherFolders(otherCompressed.options, h.settings.jobFolders()));
    EXPECT_EQ(test::readFile(budget), "the user's budget");
    // Lists the whole folder instead of looking for one expected name, so a stray file of any name
    // fails the test.
    std::vector<std::string> inDocuments;
    for (const auto& entry : fs::directory_iterator(documents)) inDocuments.push_back(entry.path().filename().string());
    EXPECT_EQ(inDocuments, std::vector<std::string>{"Budget__Pressbloom.xlsx"}) << "no copy, no report";
    const auto lines = JournalCache::shared().records(h.settings.journalPath());
    ASSERT_FALSE(lines.empty()) << "the job recorded in the program's own journal";
    // This job's stored journal was the budget document, yet its closing line is here, and the
    // document's text was found unchanged above.
    EXPECT_EQ(lines.back().status, Journal::validated);

    queue.retry({otherCompressed.id});
    queue.start();
    // Waits until the job has left pending as well as for the queue to end, so a moment before it
    // is picked up can't pass for its result.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return statusOf(otherCompressed) != JobStatus::pending && ended(); }));
    const EncodeJob& retried = queue.jobs()[*queue.position(otherCompressed.id)];
    EXPECT_EQ(retried.run.status, JobStatus::completed) << retried.run.error.value_or("");
    // Retry has to rewrite the stored folders: with the old ones the gate would refuse the job
    // again with the same message.
    EXPECT_TRUE(retried.options.writesInto(h.settings.jobFolders()));
    ASSERT_TRUE(retried.result.outputPath);
    EXPECT_EQ(fs::path(*retried.result.outputPath).parent_path(), h.settings.compressedDirectory());
}

} // namespace
} // namespace shrinkwell
