// The run loop: scheduling, progress, outcomes, cancellation, hooks and telemetry.
#include "QueueTestSupport.h"

#include "queue/UnfinishedPlacings.h"

#include <atomic>
#include <fstream>
#include <random>
#include <utility>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;
namespace fs = std::filesystem;

using Ids = std::vector<std::string>;

TEST_F(QueueFixture, PhotosRunTogetherAndAVideoWaitsForTheGroup) {
    auto q = makeQueue();
    q->enqueue({job("A", MediaKind::photo), job("V"), job("B", MediaKind::livePhoto), job("N", std::nullopt)});
    q->start();
    ASSERT_TRUE(startedCount(2));
    main.pump();
    EXPECT_EQ(sorted(processor.started()), sorted({idOf("A"), idOf("B")}));
    EXPECT_EQ(q->currentJobID(), idOf("A"));
    EXPECT_EQ(status(*q, idOf("V")), JobStatus::pending);

    processor.end(idOf("A"), JobOutcome::skipped("Kept as is."));
    ASSERT_TRUE(pumpUntil([&] { return status(*q, idOf("A")) == JobStatus::skipped; }));
    EXPECT_EQ(q->currentJobID(), idOf("B")); // moves on to the photo job still running
    EXPECT_EQ(processor.started().size(), 2u);

    processor.end(idOf("B"), JobOutcome::skipped("Kept as is."));
    ASSERT_TRUE(startedCount(3));
    EXPECT_EQ(processor.started().back(), idOf("V"));
    EXPECT_EQ(q->currentJobID(), idOf("V"));
    EXPECT_EQ(byId(*q, idOf("V")).run.stage, "Starting");
    EXPECT_EQ(byId(*q, idOf("V")).attempts, 1);

    processor.end(idOf("V"), JobOutcome::failed("x"));
    ASSERT_TRUE(startedCount(4)); // a job without a kind runs as a video job, alone
    EXPECT_EQ(processor.started().back(), idOf("N"));
    processor.end(idOf("N"), JobOutcome::failed("x"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_EQ(q->currentJobID(), std::nullopt);
}

TEST_F(QueueFixture, AtMostFourPhotosAtOnceAndNewOnesWaitForAFinish) {
    auto q = makeQueue();
    std::vector<EncodeJob> photos;
    for (int i = 1; i <= 5; ++i) photos.push_back(job("P" + std::to_string(i), MediaKind::photo));
    photos.push_back(job("V"));
    q->enqueue(photos);
    q->start();
    ASSERT_TRUE(startedCount(4));
    q->enqueue({job("P6", MediaKind::photo)}); // enqueued while four run: waits
    main.pump();
    EXPECT_EQ(processor.started().size(), 4u);

    processor.end(idOf("P2"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(5));
    EXPECT_EQ(processor.started()[4], idOf("P5"));
    processor.end(idOf("P1"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(6));
    EXPECT_EQ(processor.started()[5], idOf("P6")); // photo jobs after the pending video still join the group
    for (auto id : {idOf("P3"), idOf("P4"), idOf("P5"), idOf("P6")}) processor.end(id, JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(7));
    EXPECT_EQ(processor.started()[6], idOf("V"));
    processor.end(idOf("V"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

TEST_F(QueueFixture, APhotoJobOfAFileRunsAloneLikeAVideo) {
    auto q = makeQueue();
    auto fromFile = job("F", MediaKind::photo);
    fromFile.source = MediaSource::file("/media/F.mov");
    q->enqueue({job("A", MediaKind::photo), fromFile, job("B", MediaKind::photo), job("C", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(3));
    main.pump();
    EXPECT_EQ(sorted(processor.started()), sorted({idOf("A"), idOf("B"), idOf("C")})); // the file job is no photo job
    processor.end(idOf("A"), JobOutcome::skipped("s"));
    processor.end(idOf("B"), JobOutcome::skipped("s"));
    main.pump();
    EXPECT_EQ(processor.started().size(), 3u); // it waits for the whole group
    processor.end(idOf("C"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(4));
    EXPECT_EQ(processor.started().back(), idOf("F"));
    EXPECT_EQ(q->currentJobID(), idOf("F"));
    processor.end(idOf("F"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

TEST_F(QueueFixture, TwoJobsOfOneItemNeverRunTogether) {
    auto a = job("same", MediaKind::photo);
    auto b = job("same", MediaKind::photo);
    b.id = idOf("same-2");
    store().save({a, b}); // a stored list may carry both
    auto q = makeQueue();
    ASSERT_EQ(q->jobs().size(), 2u);
    q->enqueue({job("other", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(2));
    main.pump();
    EXPECT_EQ(sorted(processor.started()), sorted({idOf("same"), idOf("other")}));
    processor.end(idOf("same"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(3));
    EXPECT_EQ(processor.started()[2], idOf("same-2"));
    processor.end(idOf("same-2"), JobOutcome::skipped("s"));
    processor.end(idOf("other"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

TEST_F(QueueFixture, ProgressIsSavedAtOnceForPathsAndEveryFiveSecondsOtherwise) {
    auto q = makeQueue();
    q->enqueue({job("V")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    main.pump();
    auto storedStage = [&] {
        q->flush();
        for (const auto& j : store().load().jobs)
            if (j.id == idOf("V")) return j.run.stage;
        return std::string("?");
    };
    EXPECT_EQ(storedStage(), "Starting");

    main.advance(seconds(3));
    processor.send(idOf("V"), {"Encoding", 0.2});
    ASSERT_TRUE(pumpUntil([&] { return byId(*q, idOf("V")).run.stage == "Encoding"; }));
    EXPECT_DOUBLE_EQ(byId(*q, idOf("V")).run.progress, 0.2);
    EXPECT_EQ(storedStage(), "Starting"); // kept in memory only

    main.advance(seconds(3)); // 6 s after the last save
    processor.send(idOf("V"), {"Encoding more", 0.4});
    ASSERT_TRUE(pumpUntil([&] { return storedStage() == "Encoding more"; }));

    // Each kind of path alone, a second after the last save, is saved at once.
    const std::string path = (dir / "clip.partial.mov").string();
    for (const JobUpdate& withPath : {JobUpdate{"Writing", std::nullopt, std::nullopt, path},
                                      JobUpdate{"Archiving", std::nullopt, std::nullopt, std::nullopt, path},
                                      JobUpdate{"Finishing", std::nullopt, path}}) {
        SCOPED_TRACE(withPath.stage);
        main.advance(seconds(1));
        processor.send(idOf("V"), withPath);
        ASSERT_TRUE(pumpUntil([&] { return storedStage() == withPath.stage; }));
        EXPECT_DOUBLE_EQ(byId(*q, idOf("V")).run.progress, 0.4); // no fraction: progress kept
    }

    auto late = processor.updater(idOf("V"));
    processor.end(idOf("V"), JobOutcome::cancelled());
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_EQ(byId(*q, idOf("V")).run.partialPath, std::nullopt);
    EXPECT_EQ(byId(*q, idOf("V")).result.outputPath, std::nullopt);
    late({"Too late", 0.9, "/x/out.mov"}); // the job is no longer running: ignored
    main.pump();
    EXPECT_EQ(byId(*q, idOf("V")).run.stage, "");
    EXPECT_EQ(byId(*q, idOf("V")).result.outputPath, std::nullopt);
}

TEST_F(QueueFixture, OutcomesAreRecordedAndReported) {
    auto q = makeQueue();
    std::vector<std::string> completedHook;
    q->didComplete = [&](const EncodeJob& j) { completedHook.push_back(j.id); };
    writeFile(dir / "out/kept.mov", "copy");
    auto failedJob = job("F");
    failedJob.result.warnings = {"old"};
    q->enqueue({job("OK", MediaKind::video, 1000), job("Gone"), job("NotKept"), failedJob, job("S"), job("C"), job("T")});
    q->start();
    // The runs of both copies recorded them as validated; one of them is gone when its job ends.
    const Journal journal(job("OK").options.journalPath);
    for (const auto& [name, copy] : {std::pair{"OK", "kept.mov"}, std::pair{"Gone", "missing.mov"}})
        journal.append({.timestamp = 1, .status = Journal::validated, .assetIdentifier = job(name).source.journalKey(),
                        .filename = name, .compressedPath = (dir / "out" / copy).string()});

    struct Step {
        std::string id;
        JobOutcome outcome;
    };
    std::vector<Step> steps{{idOf("OK"), completedOutcome((dir / "out/kept.mov").string(), 1000, 300)},
                            {idOf("Gone"), completedOutcome((dir / "out/missing.mov").string(), 100, 50)},
                            {idOf("NotKept"), completedOutcome((dir / "out/moved.mov").string(), 100, 50, false)},
                            {idOf("F"), JobOutcome::failed("It broke.", {"w1", "w2"})},
                            {idOf("S"), JobOutcome::skipped("Already small.")},
                            {idOf("C"), JobOutcome::cancelled()}};
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(startedCount(i + 1));
        if (i == 1) { // an update with a partial path, cleared when the job ends
            processor.send(idOf("Gone"), {"Writing", 0.5, std::nullopt, "/tmp/none.partial.mov"});
            ASSERT_TRUE(pumpUntil([&] { return byId(*q, idOf("Gone")).run.partialPath.has_value(); }));
        }
        main.advance(seconds(2));
        processor.end(steps[i].id, steps[i].outcome);
        ASSERT_TRUE(pumpUntil([&] { return status(*q, steps[i].id) != JobStatus::running; }));
    }
    ASSERT_TRUE(startedCount(7));
    processor.endThrowing(idOf("T")); // a processor that throws after all
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));

    const auto& ok = byId(*q, idOf("OK"));
    EXPECT_EQ(ok.run.status, JobStatus::completed);
    EXPECT_EQ(ok.result.outputPath, (dir / "out/kept.mov").string());
    EXPECT_EQ(ok.result.outputSize, 300);
    EXPECT_DOUBLE_EQ(ok.run.progress, 1.0);
    EXPECT_EQ(ok.run.elapsed, Seconds(2.0));
    EXPECT_EQ(ok.run.finishedAt, baseTime() + seconds(2));
    const auto& gone = byId(*q, idOf("Gone"));
    EXPECT_EQ(gone.run.status, JobStatus::failed);
    EXPECT_EQ(gone.run.error, missingOutputMessage);
    EXPECT_EQ(journal.completedAssetIdentifiers(), KeySet{job("OK").source.journalKey()})
        << "an item whose copy is gone is queued again";
    EXPECT_EQ(gone.run.partialPath, std::nullopt);
    EXPECT_EQ(byId(*q, idOf("NotKept")).run.status, JobStatus::completed);
    EXPECT_EQ(byId(*q, idOf("NotKept")).result.outputPath, std::nullopt);
    EXPECT_EQ(byId(*q, idOf("F")).run.error, "It broke.");
    EXPECT_EQ(byId(*q, idOf("F")).result.warnings, (std::vector<std::string>{"w1", "w2"}));
    EXPECT_EQ(byId(*q, idOf("S")).run.status, JobStatus::skipped);
    EXPECT_EQ(byId(*q, idOf("S")).run.error, "Already small.");
    EXPECT_EQ(byId(*q, idOf("C")).run.status, JobStatus::cancelled);
    EXPECT_DOUBLE_EQ(byId(*q, idOf("C")).run.progress, 0);
    EXPECT_EQ(byId(*q, idOf("T")).run.status, JobStatus::failed);
    EXPECT_EQ(byId(*q, idOf("T")).run.error, "The encoder crashed.");
    EXPECT_EQ(completedHook, (Ids{idOf("OK"), idOf("NotKept")}));

    q->flush(); // the report is written with the queue file
    EXPECT_EQ(readFile(dir / "out/report.csv"),
              "filename,status,source_bytes,saved_bytes,detail\n"
              "\"OK\",ok,1000,700,\"\"\n"
              "\"Gone\",failed,100,0,\"" + std::string(missingOutputMessage) + "\"\n"
              "\"NotKept\",ok,100,50,\"\"\n"
              "\"F\",failed,100,0,\"It broke.\"\n"
              "\"S\",skipped,100,0,\"Already small.\"\n"
              "\"C\",cancelled,100,0,\"\"\n"
              "\"T\",failed,100,0,\"The encoder crashed.\"\n");
    // Saved with the outcome: a new launch sees the same list.
    std::vector<JobStatus> stored;
    q->flush();
    for (const auto& j : store().load().jobs) stored.push_back(j.run.status);
    EXPECT_EQ(stored, (std::vector<JobStatus>{JobStatus::completed, JobStatus::failed, JobStatus::completed,
                                              JobStatus::failed, JobStatus::skipped, JobStatus::cancelled,
                                              JobStatus::failed}));
}

TEST_F(QueueFixture, CancelStopsTheRunningJobAndTheLoopGoesOn) {
    auto q = makeQueue();
    q->enqueue({job("V1"), job("V2"), job("V3")});
    q->cancelCurrent(); // idle: nothing happens
    EXPECT_FALSE(q->isCancellingCurrent());
    q->start();
    ASSERT_TRUE(startedCount(1));
    main.pump();
    q->cancel({idOf("V1"), idOf("V3")}); // the running one and a pending one
    EXPECT_TRUE(q->isCancellingCurrent());
    EXPECT_EQ(status(*q, idOf("V3")), JobStatus::cancelled);
    EXPECT_TRUE(byId(*q, idOf("V3")).run.finishedAt.has_value());
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(processor.started()[1], idOf("V2"));
    EXPECT_EQ(status(*q, idOf("V1")), JobStatus::cancelled);
    EXPECT_FALSE(q->isCancellingCurrent());
    EXPECT_EQ(processor.cancelledCount(), 1);
    EXPECT_EQ(q->queued().size(), 3u); // cancelled jobs stay in the queue list
    processor.end(idOf("V2"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

TEST_F(QueueFixture, CancellingOnePhotoLeavesTheOthersRunning) {
    auto q = makeQueue();
    q->enqueue({job("A", MediaKind::photo), job("B", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(2));
    main.pump();
    q->cancel({idOf("B")});
    EXPECT_FALSE(q->isCancellingCurrent());
    ASSERT_TRUE(pumpUntil([&] { return status(*q, idOf("B")) == JobStatus::cancelled; }));
    EXPECT_EQ(status(*q, idOf("A")), JobStatus::running);
    q->cancelCurrent();
    EXPECT_TRUE(q->isCancellingCurrent());
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_EQ(status(*q, idOf("A")), JobStatus::cancelled);
    EXPECT_FALSE(q->isCancellingCurrent());
}

TEST_F(QueueFixture, CancellingThePhotosEndsWithThemWhileTheNextOnesRun) {
    auto q = makeQueue();
    q->photoConcurrency = 2;
    q->enqueue({job("A", MediaKind::photo), job("B", MediaKind::photo), job("C", MediaKind::photo),
                job("D", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(2));
    main.pump();
    q->cancelCurrent();
    EXPECT_TRUE(q->isCancellingCurrent());
    ASSERT_TRUE(pumpUntil([&] {
        return status(*q, idOf("A")) == JobStatus::cancelled && status(*q, idOf("B")) == JobStatus::cancelled;
    }));
    ASSERT_TRUE(startedCount(4));
    main.pump();
    // The next photos run and can be cancelled in their turn.
    EXPECT_FALSE(q->isCancellingCurrent());
    EXPECT_EQ(status(*q, idOf("C")), JobStatus::running);
    q->cancelCurrent();
    EXPECT_TRUE(q->isCancellingCurrent());
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_FALSE(q->isCancellingCurrent());
    EXPECT_EQ(processor.cancelledCount(), 4);
}

TEST_F(QueueFixture, HooksAndRefusedStarts) {
    auto q = makeQueue();
    int starts = 0, stops = 0;
    q->willStart = [&] { ++starts; };
    q->didStop = [&] { ++stops; };
    q->start(); // nothing pending
    main.pump();
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(q->isActive());

    q->enqueue({job("V")});
    q->start();
    q->start(); // already active
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(startedCount(1));
    q->enqueue({job("W")}); // joins the running session
    processor.end(idOf("V"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(stops, 0);
    processor.end(idOf("W"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return stops == 1; }));
    EXPECT_FALSE(q->isActive());
    EXPECT_EQ(q->estimatedRemaining(), std::nullopt);
    main.pump();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(q->sensors(), SensorSnapshot{}); // no governor: no telemetry
    EXPECT_EQ(q->quietStatus(), QuietStatus{});
}

TEST_F(QueueFixture, TelemetryFeedsTheRemainingTimeDuringARun) {
    // A governor whose clock is the virtual one: each sample waits for the test to allow it.
    std::mutex m;
    std::condition_variable_any cv;
    int allowed = 0, taken = 0;
    ThermalGovernor::Environment env;
    env.thermalState = [] { return ThermalState::nominal; };
    env.wait = [&](nanoseconds, const std::stop_token& stop) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, stop, std::chrono::seconds(60), [&] { return taken < allowed; }) && (++taken, true);
    };
    ThermalGovernor governor(nullptr, env);
    auto sample = [&] {
        std::lock_guard lock(m);
        ++allowed;
        cv.notify_all();
    };

    auto q = makeQueue(&governor);
    q->enqueue({job("V", MediaKind::video, 1000), job("W", MediaKind::video, 1000)});
    q->start();
    int readings = 0;
    auto counting = q->telemetryChanged.connect([&] { ++readings; });
    ASSERT_TRUE(startedCount(1));
    sample();
    ASSERT_TRUE(pumpUntil([&] { return readings == 1; }));
    EXPECT_EQ(q->estimatedRemaining(), std::nullopt); // too early to tell

    processor.send(idOf("V"), {"Encoding", 0.5});
    main.advance(seconds(20));
    ASSERT_TRUE(pumpUntil([&] { return byId(*q, idOf("V")).run.progress == 0.5; }));
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 0.25);
    sample();
    ASSERT_TRUE(pumpUntil([&] { return readings == 2; }));
    ASSERT_TRUE(q->estimatedRemaining().has_value());
    EXPECT_NEAR(q->estimatedRemaining()->count(), 60.0, 1e-6); // a quarter took 20 s
    processor.end(idOf("V"), JobOutcome::skipped("s"));
    ASSERT_TRUE(startedCount(2));
    processor.end(idOf("W"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_EQ(q->estimatedRemaining(), std::nullopt);
}

// Pause takes no further job: the running one ends normally, then the run ends; start resumes.
TEST_F(QueueFixture, PauseLetsTheRunningJobFinishAndStartsNothingFurther) {
    auto q = makeQueue();
    int starts = 0, stops = 0, stateChanges = 0;
    q->willStart = [&] { ++starts; };
    q->didStop = [&] { ++stops; };
    auto state = q->stateChanged.connect([&] { ++stateChanges; });
    q->pause(); // not active: nothing to do
    EXPECT_EQ(stateChanges, 0);

    q->enqueue({job("V1"), job("V2")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    stateChanges = 0;
    q->pause();
    EXPECT_FALSE(q->isActive());
    EXPECT_EQ(stateChanges, 1) << "the pause is published at once";
    EXPECT_EQ(q->currentJobID(), idOf("V1")) << "the running job goes on";
    EXPECT_EQ(processor.cancelledCount(), 0);
    EXPECT_EQ(stops, 0) << "the run ends with its last job";

    writeFile(dir / "V1.mov", "copy");
    processor.end(idOf("V1"), completedOutcome((dir / "V1.mov").string(), 100, 40));
    ASSERT_TRUE(pumpUntil([&] { return stops == 1; }));
    main.pump();
    EXPECT_EQ(status(*q, idOf("V1")), JobStatus::completed);
    EXPECT_EQ(status(*q, idOf("V2")), JobStatus::pending);
    EXPECT_EQ(processor.started().size(), 1u);
    EXPECT_EQ(q->currentJobID(), std::nullopt);

    q->start();
    EXPECT_EQ(starts, 2) << "a start after the run ended is a new run";
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(processor.started().back(), idOf("V2"));
    processor.end(idOf("V2"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return stops == 2; }));
}

TEST_F(QueueFixture, StartingAgainBeforeThePausedJobEndsContinuesTheSameRun) {
    auto q = makeQueue();
    int starts = 0, stops = 0;
    q->willStart = [&] { ++starts; };
    q->didStop = [&] { ++stops; };
    q->enqueue({job("V1"), job("V2")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    q->pause();
    q->enqueue({job("V3")});
    q->start();
    EXPECT_TRUE(q->isActive());
    EXPECT_EQ(starts, 1);
    main.pump();
    EXPECT_EQ(processor.started().size(), 1u) << "the video still runs alone";

    processor.end(idOf("V1"), completedOutcome((dir / "V1.mov").string(), 100, 40));
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(processor.started().back(), idOf("V2"));
    EXPECT_EQ(stops, 0);
    processor.end(idOf("V2"), completedOutcome((dir / "V2.mov").string(), 100, 40));
    ASSERT_TRUE(startedCount(3));
    EXPECT_NEAR(q->sessionProgress(), 2.0 / 3, 1e-9) << "a job queued while paused belongs to the resumed run";
    processor.end(idOf("V3"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return stops == 1; }));
}

TEST_F(QueueFixture, PausingAPhotoGroupLetsEveryRunningPhotoFinish) {
    auto q = makeQueue();
    int stops = 0;
    q->didStop = [&] { ++stops; };
    q->enqueue({job("P1", MediaKind::photo), job("P2", MediaKind::photo), job("P3", MediaKind::photo)});
    q->photoConcurrency = 2;
    q->start();
    ASSERT_TRUE(startedCount(2));
    q->pause();
    processor.end(idOf("P1"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return status(*q, idOf("P1")) == JobStatus::skipped; }));
    main.pump();
    EXPECT_EQ(processor.started().size(), 2u) << "a freed slot takes nothing while paused";
    EXPECT_EQ(stops, 0);
    processor.end(idOf("P2"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return stops == 1; }));
    EXPECT_EQ(status(*q, idOf("P3")), JobStatus::pending);
    EXPECT_EQ(q->currentJobID(), std::nullopt);
}

// The saved-space figures are kept one job at a time; after every kind of change they equal a count
// of the whole list. Photos that ran side by side count their common time once.
TEST_F(QueueFixture, CountedFiguresKeptWithEachChangeEqualAFullCount) {
    for (const char* name : {"p1", "p2", "p4", "v1", "p3", "again"}) writeFile(dir / "out" / name, "copy");
    auto done = [&](const char* name, int64_t size, bool moveOriginal = false) {
        JobOutcome::Result r;
        r.outputPath = (dir / "out" / name).string();
        if (moveOriginal) r.originalPath = (dir / "Originals" / name).string();
        r.sourceSize = size;
        r.outputSize = size / 4;
        r.outputKept = true;
        return JobOutcome::completed(r);
    };
    auto q = makeQueue();
    q->enqueue({job("p1", MediaKind::photo, 1000), job("p2", MediaKind::photo, 2000), job("p3", MediaKind::photo, 3000),
                job("p4", MediaKind::photo, 4000), job("v1", MediaKind::video, 5000), job("v2", MediaKind::video, 6000)});
    auto ends = [&](const std::string& id, JobOutcome outcome) {
        ASSERT_TRUE(pumpUntil([&] { return status(*q, id) == JobStatus::running; }));
        processor.end(id, std::move(outcome));
        ASSERT_TRUE(pumpUntil([&] { return status(*q, id) != JobStatus::running; }));
    };
    std::string againID;
    struct Step {
        const char* change;
        std::function<void()> act;
        int counted;
    };
    const std::vector<Step> steps{
        {"four photos end together",
         [&] {
             q->start();
             ASSERT_TRUE(startedCount(4));
             main.advance(seconds(10));
             for (const char* name : {"p1", "p2", "p4"}) processor.end(idOf(name), done(name, 1000));
             processor.end(idOf("p3"), JobOutcome::failed("The copy could not be written."));
             ASSERT_TRUE(pumpUntil([&] {
                 return std::none_of(q->jobs().begin(), q->jobs().end(), [](const EncodeJob& j) {
                     return j.kind == MediaKind::photo && j.run.status == JobStatus::running;
                 });
             }));
             EXPECT_EQ(q->countedTotals().photos().processingTime, Seconds(10));
         },
         3},
        {"a video moves its original to Originals", [&] { ends(idOf("v1"), done("v1", 5000, true)); }, 4},
        {"a video fails", [&] { ends(idOf("v2"), JobOutcome::failed("The encoder stopped.")); }, 4},
        {"a failed photo is retried",
         [&] {
             q->retry({idOf("p3")});
             q->start();
             ends(idOf("p3"), done("p3", 3000));
         },
         5},
        {"a photo is compressed again",
         [&] {
             ASSERT_EQ(q->compressAgain({idOf("p1")}), 1);
             againID = q->jobs().back().id;
             q->start();
             ends(againID, done("again", 1000));
         },
         5},
        {"the newer result is removed", [&] { q->remove({againID}); }, 5},
        {"the completed jobs are cleared", [&] { q->clearCompleted(); }, 0},
    };
    auto equalsAFullCount = [&] {
        const CountedTotals full = CountedTotals::of(q->jobs());
        const CountedTotals& kept = q->countedTotals();
        EXPECT_TRUE(kept == full);
        EXPECT_EQ(kept.inOriginals(), full.inOriginals());
        EXPECT_EQ(kept.all().processingTime, full.all().processingTime);
        EXPECT_EQ(kept.inCompressed(), full.inCompressed());
        EXPECT_EQ(kept.inLocalFolders(), full.inLocalFolders());
        EXPECT_EQ(kept.localOriginals(5), full.localOriginals(5));
        EXPECT_EQ(kept.inLibrary(), full.inLibrary());
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.act();
        main.pump();
        EXPECT_EQ(q->statistics().count, step.counted);
        equalsAFullCount();
    }

    // Then random changes, with copies in Compressed that several jobs name (one file written over
    // by a later run) and imported copies whose files stay beside them.
    std::mt19937 random(7);
    const auto below = [&](size_t n) { return size_t(random() % n); };
    for (const char* name : {"c1", "c2", "c3"}) writeFile(dir / "out" / name, "copy");
    auto outcome = [&] {
        const size_t pick = below(5);
        if (pick == 0) return JobOutcome::failed("The copy could not be written.");
        JobOutcome::Result r;
        r.outputPath = (dir / "out" / ("c" + std::to_string(1 + below(3)))).string();
        r.sourceSize = int64_t(1000 + below(9000));
        r.outputSize = r.sourceSize / 4;
        r.outputKept = true;
        if (pick == 1) r.importedAssetIdentifier = "imported";
        if (pick == 2) r.originalPath = (dir / "Originals" / std::to_string(below(1000))).string();
        return JobOutcome::completed(r);
    };
    auto idsOf = [&](JobStatus status) {
        std::vector<std::string> ids;
        for (const auto& j : q->jobs())
            if (j.run.status == status) ids.push_back(j.id);
        return ids;
    };
    auto runs = [&](const std::string& id) {
        main.advance(seconds(below(3)));
        q->start();
        ends(id, outcome());
    };
    for (int step = 0; step < 40; ++step) {
        const size_t change = below(5);
        SCOPED_TRACE("random change " + std::to_string(step) + ": " + std::to_string(change));
        const auto completed = idsOf(JobStatus::completed);
        const auto failed = idsOf(JobStatus::failed);
        if (change == 0) {
            const std::string name = "n" + std::to_string(step);
            q->enqueue({job(name, below(2) ? MediaKind::photo : MediaKind::video, int64_t(1000 + below(9000)))});
            runs(idOf(name));
        } else if (change == 1 && !completed.empty()) {
            ASSERT_EQ(q->compressAgain({completed[below(completed.size())]}), 1);
            runs(q->jobs().back().id);
        } else if (change == 2 && !failed.empty()) {
            const std::string id = failed[below(failed.size())];
            q->retry({id});
            runs(id);
        } else if (change == 3 && !q->jobs().empty()) {
            q->remove({q->jobs()[below(q->jobs().size())].id});
        } else if (change == 4 && !completed.empty()) {
            // An original moved out by one run stays out for the item's later runs.
            q->markOriginalsDeleted({completed[below(completed.size())]}, baseTime() + main.now());
        }
        main.pump();
        equalsAFullCount();
    }
}

TEST_F(QueueFixture, JobsThatEndInOneTurnAreOneChange) {
    // Each job's thread posts its outcome as its last act; other posts (the start-up sweep's) may come
    // meanwhile, so the outcomes are counted by the thread that posts them.
    struct JobThreadPosts final : MainQueue {
        explicit JobThreadPosts(MainQueue& main) : main(main) {}
        void post(Work work) override {
            const bool fromJob = threadName() == "Shrinkwell.job";
            main.post(std::move(work));
            if (fromJob) ++count;
        }
        void postAfter(Duration delay, Work work) override { main.postAfter(delay, std::move(work)); }
        MainQueue& main;
        std::atomic<int> count = 0;
    } posts(main);
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, posts, options());
    q->enqueue({job("A", MediaKind::photo), job("B", MediaKind::photo), job("C", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(3));
    main.pump();
    q->flush(); // no save's outcome is on its way
    main.pump();
    std::vector<JobListChange> changes;
    auto listening = q->jobsChanged.connect([&](const JobListChange& change) { changes.push_back(change); });
    for (const char* name : {"A", "B", "C"}) processor.end(idOf(name), JobOutcome::failed("The library is offline."));
    // All three wait for the same turn.
    ASSERT_TRUE(waitUntil([&] { return posts.count == 3; }, seconds(20)));
    main.pump();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(sorted(changes[0].updated), sorted(names({"A", "B", "C"})));
    EXPECT_EQ(q->count(JobStatus::failed), 3);
}

// The next job takes the ended one's place in one change of the current job, not by way of none:
// the screens follow the current job and would lay out twice for every job.
TEST_F(QueueFixture, TheNextJobTakesTheEndedOnesPlaceInOneChange) {
    auto q = makeQueue();
    q->enqueue({job("V1"), job("V2")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    main.pump();
    std::vector<std::optional<std::string>> seen;
    auto state = q->stateChanged.connect([&] { seen.push_back(q->currentJobID()); });
    processor.end(idOf("V1"), JobOutcome::failed("The library is offline."));
    ASSERT_TRUE(startedCount(2));
    main.pump();
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{idOf("V2")}));
    EXPECT_EQ(status(*q, idOf("V1")), JobStatus::failed);
}

// Jobs start and end on the window's thread: each runs on a thread that thread did not start, kept
// between jobs, so no job's end joins one.
TEST_F(QueueFixture, JobsRunOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(startedElsewhere("Shrinkwell.job", [&] {
        std::shared_ptr<QueueManager> q = makeQueue();
        q->enqueue({job("V1"), job("V2")});
        q->start();
        for (const char* name : {"V1", "V2"}) { // the second finds the first's thread free
            EXPECT_TRUE(pumpUntil([&] { return status(*q, idOf(name)) == JobStatus::running; }));
            processor.end(idOf(name), JobOutcome::skipped("s"));
            EXPECT_TRUE(pumpUntil([&] { return status(*q, idOf(name)) == JobStatus::skipped; }));
        }
        EXPECT_TRUE(pumpUntil([&] { return !q->isActive(); }));
        return q;
    }));
}

// A Live Photo's run places its video and its still, and records the pair as validated. When either is
// gone or replaced by the time the job ends, the job fails, the item is not taken for done, and the
// run's other file goes with the record, so that nothing of it stays for good and a retry writes
// under the same names; a file put at a name since is somebody else's and stays. A video measured
// against its target is placed twice, first in a scratch folder and then from there at its name: the
// empty scratch name is no lost file, nor is an encode the route set aside for its retry. A job whose pair the library took already says what the library
// holds and what to do; only a job whose copy stays says it stays in Compressed.
TEST_F(QueueFixture, AJobWhosePlacedFileIsLostByItsEndFailsAndItsOtherPlacedFileGoes) {
    const fs::path compressed = dir / "out" / "Compressed";
    fs::create_directories(compressed);
    const auto replace = [](const fs::path& file) {
        fs::remove(file);
        writeFile(file, "another file");
    };
    // What the library did with the pair before the end check.
    enum class Library { untouched, tookCopy, notImportedAgain };
    // How the video came to its name: moved there at once, or measured in a scratch folder beside it,
    // once or again with the first encode set aside.
    enum class Measured { no, once, retried };
    struct Case {
        const char* why;
        std::function<void(const fs::path& video, const fs::path& still)> meanwhile;
        bool completes;
        bool videoStays, stillStays;
        Measured measured = Measured::no;
        Library library = Library::untouched;
    };
    const auto kept = [](const fs::path&, const fs::path&) {};
    const auto removeVideo = [](const fs::path& video, const fs::path&) { fs::remove(video); };
    const std::string notImportedAgain = Journal::notImportedAgainPhotoWarning;
    const std::string saysItStays = notImportedAgain + " This run's output stays in Compressed.";
    const Case cases[] = {
        {"both in place", kept, true, true, true},
        {"the video removed", [](const fs::path& video, const fs::path&) { fs::remove(video); }, false, false, false},
        {"the still removed", [](const fs::path&, const fs::path& still) { fs::remove(still); }, false, false, false},
        {"the still replaced", [&](const fs::path&, const fs::path& still) { replace(still); }, false, false, true},
        {"the video moved on from a scratch folder", kept, true, true, true, Measured::once},
        {"the video measured again, its first encode set aside", kept, true, true, true, Measured::retried},
        {"the measured video removed", removeVideo, false, false, false, Measured::once},
        {"the video removed after the library took the pair", removeVideo, false, false, false, Measured::no,
         Library::tookCopy},
        {"the video removed when not imported again", removeVideo, false, false, false, Measured::no,
         Library::notImportedAgain},
        {"both in place when not imported again", kept, true, true, true, Measured::no, Library::notImportedAgain},
    };
    std::vector<EncodeJob> jobs;
    for (const auto& c : cases) {
        std::string name = c.why;
        std::replace(name.begin(), name.end(), ' ', '-');
        jobs.push_back(job(name, MediaKind::livePhoto));
        jobs.back().options.albumName = "To be deleted";
    }
    auto q = makeQueue();
    q->photoConcurrency = static_cast<int>(jobs.size());
    q->enqueue(jobs);
    q->start();
    ASSERT_TRUE(startedCount(jobs.size()));
    const Journal journal(jobs.front().options.journalPath);
    const auto now = [] { return Seconds(Clock::now().time_since_epoch()).count(); };
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& c = cases[i];
        const auto& j = jobs[i];
        SCOPED_TRACE(c.why);
        const std::string item = j.source.journalKey();
        const fs::path video = compressed / (j.snapshot.filename + "__Pressbloom.mov");
        const fs::path still = compressed / (j.snapshot.filename + "__Pressbloom.jpg");
        // The run moves each checked file into place as a job does, then records the pair.
        const auto place = [&](const fs::path& from, const fs::path& to) {
            journal.append({.timestamp = now(), .status = Journal::placing, .assetIdentifier = item,
                            .filename = j.snapshot.filename, .compressedPath = to.string(),
                            .placedFrom = from.string(), .placedFile = UnfinishedPlacings::identityOf(from)});
            fs::rename(from, to);
        };
        for (const auto& to : {video, still}) {
            const fs::path checked = compressed / ".checked";
            writeFile(checked, to.filename().string());
            if (c.measured != Measured::no && to == video) {
                const fs::path scratch = compressed / ".Pressbloom-Measured-1";
                fs::create_directories(scratch);
                place(checked, scratch / "full.mov");
                fs::path chosen = scratch / "full.mov";
                if (c.measured == Measured::retried) {
                    writeFile(checked, "a better encode");
                    place(checked, scratch / "retry.mov");
                    fs::remove(std::exchange(chosen, scratch / "retry.mov"));
                }
                place(chosen, video);
            } else {
                place(checked, to);
            }
        }
        journal.append({.timestamp = now(), .status = Journal::validated, .assetIdentifier = item,
                        .filename = j.snapshot.filename, .compressedPath = video.string()});
        c.meanwhile(video, still);
        JobOutcome outcome = completedOutcome(video.string(), 100, 50);
        auto& result = std::get<JobOutcome::Completed>(outcome.value).result;
        if (c.library == Library::tookCopy) {
            result.importedAssetIdentifier = "C/L0/001";
            result.importVerified = true;
            result.originalInAlbum = true;
        }
        if (c.library == Library::notImportedAgain) result.warnings = {saysItStays};
        processor.end(j.id, outcome);
        ASSERT_TRUE(pumpUntil([&] { return status(*q, j.id) != JobStatus::running; }));
        EXPECT_EQ(status(*q, j.id), c.completes ? JobStatus::completed : JobStatus::failed);
        // A new copy of an item whose copy the library holds would not be imported: the sentence says
        // what to do first.
        if (!c.completes && c.library == Library::tookCopy) {
            EXPECT_EQ(byId(*q, j.id).run.error,
                      "The copy was gone from its folder when the job ended, so the job was not counted as done. This "
                      "job had already imported its copy into the library beside the original and put the original "
                      "into the album \u201CTo be deleted\u201D; the library keeps both. Delete that copy in the "
                      "library before you queue the item again, so that the new copy is imported.");
        } else if (!c.completes) {
            EXPECT_EQ(byId(*q, j.id).run.error, missingOutputMessage);
        }
        // Only a copy that stays is said to.
        if (c.library == Library::notImportedAgain) {
            EXPECT_EQ(byId(*q, j.id).result.warnings, std::vector{c.completes ? saysItStays : notImportedAgain});
        }
        EXPECT_EQ(journal.completedAssetIdentifiers().contains(item), c.completes);
        EXPECT_EQ(fs::exists(video), c.videoStays);
        EXPECT_EQ(fs::exists(still), c.stillStays);
    }
    EXPECT_EQ(readFile(compressed / (jobs[3].snapshot.filename + "__Pressbloom.jpg")), "another file");
}

// A photo that ends and the photo that takes its place are one change of the list: each finished job
// costs the screens and the saver one change, not one for its end and another for the next start.
TEST_F(QueueFixture, TheNextPhotoStartsInTheEndedOnesChange) {
    auto q = makeQueue();
    q->photoConcurrency = 2;
    q->enqueue({job("P1", MediaKind::photo), job("P2", MediaKind::photo), job("P3", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(startedCount(2));
    main.pump();
    std::vector<JobListChange> changes;
    auto listening = q->jobsChanged.connect([&](const JobListChange& change) { changes.push_back(change); });
    processor.end(idOf("P1"), JobOutcome::failed("The library is offline."));
    ASSERT_TRUE(startedCount(3));
    main.pump();
    std::vector<std::vector<std::string>> told;
    for (const auto& change : changes)
        if (!change.updated.empty()) told.push_back(sorted(change.updated));
    EXPECT_EQ(told, (std::vector<std::vector<std::string>>{sorted({idOf("P1"), idOf("P3")})}));
    EXPECT_EQ(status(*q, idOf("P1")), JobStatus::failed);
    EXPECT_EQ(status(*q, idOf("P3")), JobStatus::running);
}
