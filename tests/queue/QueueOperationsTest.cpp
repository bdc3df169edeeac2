// List operations, the job screens' lists, the run report and the totals.
#include "QueueTestSupport.h"

#include <future>
#include <numeric>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;

namespace {

using Ids = std::vector<std::string>;

Ids idsOf(JobsView jobs) {
    Ids ids;
    for (const auto& j : jobs) ids.push_back(j.id);
    return ids;
}

} // namespace

struct QueueListFixture : QueueFixture {
    EncodeJob with(const std::string& name, JobStatus status, std::optional<int> finishedSecond = std::nullopt) {
        auto j = job(name);
        j.run.status = status;
        if (finishedSecond) j.run.finishedAt = baseTime() + seconds(*finishedSecond);
        return j;
    }
    std::unique_ptr<QueueManager> queueWith(const std::vector<EncodeJob>& jobs) {
        store().save(jobs);
        return makeQueue();
    }
};

TEST_F(QueueListFixture, EnqueueSkipsItemsAlreadyWaitingOrRunning) {
    auto q = queueWith({with("P", JobStatus::pending), with("D", JobStatus::completed)});
    auto again = job("P");
    again.id = idOf("P2");
    EXPECT_EQ(q->enqueue({again}), 0);
    auto redo = job("D");
    redo.id = idOf("D2");
    EXPECT_EQ(q->enqueue({redo, job("N")}), 2);
    EXPECT_EQ(idsOf(q->jobs()), names({"P", "D", "D2", "N"}));
    q->flush();
    EXPECT_EQ(store().load().jobs.size(), 4u);
}

// Items are checked as their turn comes, after every item of earlier calls: an item named again,
// in the same call or a later one, finds its job waiting and adds nothing.
TEST_F(QueueListFixture, ALargeEnqueueJoinsTheListInSlicesInOrder) {
    auto o = options();
    o.enqueueSlice = 2;
    store().save({with("D", JobStatus::completed)});
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<size_t> sizes; // the list's length after each change
    auto listening = q->jobsChanged.connect([&](const JobListChange&) { sizes.push_back(q->jobs().size()); });

    auto dupe = job("B");
    dupe.id = idOf("B2");
    EXPECT_EQ(q->enqueue({job("A"), job("B"), job("C"), dupe, job("E")}), 2); // the first slice joins at once
    EXPECT_EQ(idsOf(q->jobs()), names({"D", "A", "B"}));
    auto again = job("C");
    again.id = idOf("C2");
    const std::vector<EncodeJob> laterJobs{again, job("F")};
    std::vector<int> heard;
    QueueManager::JobRequest later;
    later.size = laterJobs.size();
    later.source = [&](size_t i) -> const MediaSource& { return laterJobs[i].source; };
    later.make = [&](size_t i) -> std::optional<EncodeJob> { return laterJobs[i]; };
    later.done = [&](int taken) { heard.push_back(taken); };
    EXPECT_EQ(q->enqueue(std::move(later)), 0); // waits behind the first
    EXPECT_TRUE(heard.empty());
    main.pump();
    EXPECT_EQ(idsOf(q->jobs()), names({"D", "A", "B", "C", "E", "F"}));
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 4, 5, 6}));
    EXPECT_EQ(heard, std::vector<int>{1});

    // flush takes in what is still on its way, and the file lists the jobs in order.
    q->enqueue({job("G"), job("H"), job("I")});
    q->flush();
    EXPECT_EQ(idsOf(q->jobs()), names({"D", "A", "B", "C", "E", "F", "G", "H", "I"}));
    EXPECT_EQ(idsOf(store().load().jobs), idsOf(q->jobs()));
    // So does the last write of a queue that goes away with jobs on their way in.
    q->enqueue({job("J"), job("K"), job("L")});
    q.reset();
    EXPECT_EQ(idsOf(store().load().jobs), names({"D", "A", "B", "C", "E", "F", "G", "H", "I", "J", "K", "L"}));
}

// A request names its items and the queue checks and makes each job as its turn comes: an item
// already waiting is never made, one its caller leaves out adds nothing, clearing a finished list
// midway keeps every job still on its way, and the file of a queue that goes away midway lists
// them all in order.
TEST_F(QueueListFixture, RequestedJobsAreMadeAsTheyJoinTheList) {
    auto o = options();
    o.enqueueSlice = 2;
    store().save({with("D", JobStatus::completed), with("P", JobStatus::pending)});
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<std::string> made;
    const std::vector<std::string> asked{"A", "P", "B", "X", "C", "E"};
    std::vector<EncodeJob> askedJobs;
    for (const auto& name : asked) askedJobs.push_back(job(name));
    QueueManager::JobRequest request;
    request.size = asked.size();
    request.source = [&](size_t i) -> const MediaSource& { return askedJobs[i].source; };
    request.make = [&](size_t i) -> std::optional<EncodeJob> {
        made.push_back(asked[i]);
        if (asked[i] == "X") return std::nullopt;
        return job(asked[i]);
    };
    std::optional<int> heard;
    request.done = [&](int taken) { heard = taken; };
    EXPECT_EQ(q->enqueue(std::move(request)), 1);
    EXPECT_EQ(made, (std::vector<std::string>{"A"}));
    q->clearCompleted();
    EXPECT_EQ(idsOf(q->jobs()), names({"P", "A"}));
    main.pump();
    EXPECT_EQ(idsOf(q->jobs()), names({"P", "A", "B", "C", "E"}));
    EXPECT_EQ(made, (std::vector<std::string>{"A", "B", "X", "C", "E"}));
    EXPECT_EQ(heard, 4);

    const std::vector<EncodeJob> laterJobs{job("F"), job("G"), job("H")};
    QueueManager::JobRequest later;
    later.size = laterJobs.size();
    later.source = [&](size_t i) -> const MediaSource& { return laterJobs[i].source; };
    later.make = [&](size_t i) -> std::optional<EncodeJob> { return laterJobs[i]; };
    later.done = [](int) { ADD_FAILURE() << "told after the queue went away"; };
    EXPECT_EQ(q->enqueue(std::move(later)), 2);
    q.reset();
    EXPECT_EQ(idsOf(store().load().jobs), names({"P", "A", "B", "C", "E", "F", "G", "H"}));
}

// While a request is on its way in, each of its items counts as waiting until its turn, whichever
// way its turn ends; nothing counts twice.
TEST_F(QueueListFixture, ItemsOnTheirWayInWaitUntilTheirTurn) {
    auto o = options();
    o.enqueueSlice = 2;
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<EncodeJob> jobs;
    for (const char* name : {"A", "B", "C", "D", "E"}) jobs.push_back(job(name));
    q->enqueue(std::vector<EncodeJob>(jobs));
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.source.value);
        EXPECT_TRUE(q->waits(j.source));
        EXPECT_EQ(q->isArriving(j.source), q->position(j.id) == std::nullopt);
    }
    EXPECT_FALSE(q->waits(job("Z").source));
    q->remove({idOf("A")});
    EXPECT_FALSE(q->waits(jobs[0].source)); // neither in the list nor on its way any more
    main.pump();
    for (const auto& j : jobs) EXPECT_FALSE(q->isArriving(j.source));
    q->remove({idOf("C")});
    EXPECT_FALSE(q->waits(jobs[2].source));
    EXPECT_TRUE(q->waits(jobs[4].source));
}

TEST_F(QueueListFixture, ARunTakesTheJobsThatArriveInLaterSlices) {
    auto o = options();
    o.enqueueSlice = 1;
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    for (const char* name : {"A", "B", "C", "D", "E"}) processor.end(idOf(name), completedOutcome("/out/x.heic", 100, 50));
    q->enqueue({job("A", MediaKind::photo), job("B", MediaKind::photo), job("C", MediaKind::photo), job("D", MediaKind::photo),
                job("E", MediaKind::photo)});
    q->start();
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_EQ(sorted(processor.started()), sorted(names({"A", "B", "C", "D", "E"})));
    EXPECT_EQ(q->pendingCount(), 0);
    EXPECT_EQ(q->jobs().size(), 5u);
}

TEST_F(QueueListFixture, RemoveNeverTakesARunningJob) {
    auto q = makeQueue();
    q->enqueue({job("R"), job("P")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    q->remove({idOf("R"), idOf("P"), idOf("unknown")});
    EXPECT_EQ(idsOf(q->jobs()), names({"R"}));
    processor.end(idOf("R"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

TEST_F(QueueListFixture, RetryResetsFinishedJobsButNeverRunsAnItemTwice) {
    auto failed = with("F", JobStatus::failed, 1);
    failed.attempts = 2;
    failed.run.error = "broke";
    failed.result.warnings = {"w"};
    auto cancelled = with("C", JobStatus::cancelled, 2);
    // A failed job whose item is queued again under another job: retrying it would run the item twice.
    auto busy = with("B", JobStatus::failed, 3);
    auto busyAgain = job("B");
    busyAgain.id = idOf("B-again");
    // Two failed jobs of one item retried together: only the first comes back.
    auto twin1 = with("T", JobStatus::failed, 4);
    auto twin2 = with("T", JobStatus::skipped, 5);
    twin2.id = idOf("T-2");
    auto q = queueWith({failed, cancelled, busy, busyAgain, twin1, twin2, with("P", JobStatus::pending)});
    q->retry({idOf("F"), idOf("C"), idOf("B"), idOf("T"), idOf("T-2"), idOf("P")});

    const auto& f = byId(*q, idOf("F"));
    EXPECT_EQ(f.run.status, JobStatus::pending);
    EXPECT_EQ(f.attempts, 2);
    EXPECT_TRUE(f.ignoreJournal);
    EXPECT_EQ(f.run.error, std::nullopt);
    EXPECT_TRUE(f.result.warnings.empty());
    EXPECT_EQ(f.run.finishedAt, std::nullopt);
    EXPECT_EQ(status(*q, idOf("C")), JobStatus::pending);
    EXPECT_EQ(status(*q, idOf("B")), JobStatus::failed);
    EXPECT_EQ(status(*q, idOf("T")), JobStatus::pending);
    EXPECT_EQ(status(*q, idOf("T-2")), JobStatus::skipped);
    EXPECT_EQ(byId(*q, idOf("P")), with("P", JobStatus::pending)); // untouched
    q->flush();
    EXPECT_EQ(store().load().jobs.copies(), q->jobs().copies());
}

TEST_F(QueueListFixture, CompressAgainMakesOneFreshJobPerIdleItem) {
    auto a1 = with("A", JobStatus::completed, 1);
    auto a2 = with("A", JobStatus::completed, 2);
    a2.id = idOf("A-2");
    auto b = with("B", JobStatus::completed, 3);
    auto bPending = job("B");
    bPending.id = idOf("B-pending");
    auto q = queueWith({a1, a2, b, bPending, with("F", JobStatus::failed, 4)});
    main.advance(seconds(30));
    EXPECT_EQ(q->compressAgain({idOf("A"), idOf("A-2"), idOf("B"), idOf("F")}), 1);
    ASSERT_EQ(q->jobs().size(), 6u);
    const auto& fresh = q->jobs().back();
    EXPECT_NE(fresh.id, idOf("A"));
    EXPECT_EQ(fresh.source, a1.source);
    EXPECT_EQ(fresh.run.status, JobStatus::pending);
    EXPECT_TRUE(fresh.ignoreJournal);
    EXPECT_EQ(fresh.attempts, 0);
    EXPECT_EQ(fresh.addedAt, baseTime() + seconds(30));
    EXPECT_EQ(status(*q, idOf("A")), JobStatus::completed); // the old ones stay
}

// With the folders the settings name now, a retried or recompressed job takes them, and a report is
// written only beside the program's own journal, never where a stored job's journal path points.
TEST_F(QueueListFixture, JobsTakeTheCurrentFoldersAndOnlyTheProgramsJournalGetsAReport) {
    const JobFolders current{(dir / "now/Compressed").string(), (dir / "now/Originals").string(),
                             (dir / "now/Temp").string(), (dir / "now/journal.jsonl").string()};
    std::filesystem::create_directories(dir / "now");
    std::filesystem::create_directories(dir / "documents");
    writeFile(dir / "documents/report.csv", "the user's own report");
    auto tampered = job("tampered.mov");
    tampered.options.journalPath = (dir / "documents/Budget.xlsx").string();
    auto q = queueWith({with("failed.mov", JobStatus::failed, 1), with("done.mov", JobStatus::completed, 2), tampered});
    q->currentFolders = [&] { return current; };

    q->retry({idOf("failed.mov")});
    EXPECT_EQ(q->compressAgain({idOf("done.mov")}), 1);
    EXPECT_EQ(byId(*q, idOf("failed.mov")).options.journalPath, current.journal);
    EXPECT_TRUE(byId(*q, idOf("failed.mov")).options.writesInto(current));
    EXPECT_TRUE(q->jobs().back().options.writesInto(current));
    EXPECT_FALSE(byId(*q, idOf("tampered.mov")).options.writesInto(current)) << "left as stored until a retry";

    q->start();
    ASSERT_TRUE(startedCount(1));
    processor.end(idOf("failed.mov"), JobOutcome::skipped("Small enough."));
    ASSERT_TRUE(startedCount(2));
    processor.end(idOf("tampered.mov"), JobOutcome::failed("Held."));
    ASSERT_TRUE(startedCount(3));
    processor.end(q->jobs().back().id, JobOutcome::cancelled());
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    q->flush();
    EXPECT_EQ(readFile(dir / "documents/report.csv"), "the user's own report");
    EXPECT_EQ(readFile(dir / "now/report.csv"), "filename,status,source_bytes,saved_bytes,detail\n"
                                                "\"failed.mov\",skipped,100,0,\"Small enough.\"\n"
                                                "\"done.mov\",cancelled,100,0,\"\"\n");
}

// A report that cannot be written is said until one is written again; the queue file is saved.
TEST_F(QueueListFixture, AReportThatCannotBeWrittenIsSaid) {
    std::filesystem::create_directories(dir / "out/report.csv");
    auto q = makeQueue();
    q->enqueue({job("a.mov"), job("b.mov")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    processor.end(idOf("a.mov"), JobOutcome::skipped("Small enough."));
    ASSERT_TRUE(startedCount(2));
    q->flush();
    EXPECT_EQ(q->lastError(), "The job report \u201C" + (dir / "out/report.csv").string() +
                                  "\u201D could not be written: a folder has its name. Move the folder away. The queue "
                                  "itself is saved, and the report is written again when the next job ends.");
    EXPECT_EQ(store().load().jobs.size(), 2u);
    processor.send(idOf("b.mov"), {"Encoding", 0.5}); // a save that writes no report leaves the sentence
    ASSERT_TRUE(pumpUntil([&] { return byId(*q, idOf("b.mov")).run.progress == 0.5; }));
    q->flush();
    EXPECT_NE(q->lastError(), std::nullopt);
    std::filesystem::remove(dir / "out/report.csv");
    processor.end(idOf("b.mov"), JobOutcome::skipped("Small enough."));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    q->flush();
    EXPECT_EQ(q->lastError(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out/report.csv"));
}

TEST_F(QueueListFixture, Reordering) {
    auto q = queueWith({with("p1", JobStatus::pending), with("d1", JobStatus::completed, 1), with("p2", JobStatus::pending),
                        with("c1", JobStatus::cancelled, 2), with("d2", JobStatus::failed, 3), with("p3", JobStatus::pending)});
    // queued: p1 p2 c1 p3; move p1 and c1 before p3 (offset 3).
    q->moveQueued({0, 2}, 3);
    EXPECT_EQ(idsOf(q->jobs()), names({"p2", "p1", "c1", "p3", "d1", "d2"}));
    q->moveQueued({0}, 4); // to the end
    EXPECT_EQ(idsOf(q->queued()), names({"p1", "c1", "p3", "p2"}));
    q->moveToTop({idOf("d2"), idOf("p3")});
    EXPECT_EQ(idsOf(q->jobs()), names({"p3", "d2", "p1", "c1", "p2", "d1"}));
    q->moveToBottom({idOf("p3"), idOf("p1")});
    EXPECT_EQ(idsOf(q->jobs()), names({"d2", "c1", "p2", "d1", "p3", "p1"}));
    q->flush();
    EXPECT_EQ(idsOf(store().load().jobs), idsOf(q->jobs()));
}

TEST_F(QueueListFixture, MovingByIdsIgnoresJobsThatLeftTheQueuedList) {
    auto q = queueWith({with("p1", JobStatus::pending), with("d1", JobStatus::completed, 1), with("p2", JobStatus::pending),
                        with("p3", JobStatus::pending), with("p4", JobStatus::pending)});
    // A drag of p3 onto p2 whose offsets would be stale once a job leaves the queued list.
    q->move({idOf("p3")}, idOf("p2"));
    EXPECT_EQ(idsOf(q->queued()), names({"p1", "p3", "p2", "p4"}));
    q->move({idOf("p1"), idOf("p2")}, std::nullopt);
    EXPECT_EQ(idsOf(q->jobs()), names({"p3", "p4", "p1", "p2", "d1"}));
    // Completed jobs and a target that is not queued move nothing.
    q->move({idOf("d1")}, idOf("p3"));
    q->move({idOf("p4")}, idOf("d1"));
    EXPECT_EQ(idsOf(q->queued()), names({"p3", "p4", "p1", "p2"}));
}

TEST_F(QueueListFixture, ScreenListsAndClearing) {
    auto q = queueWith({with("old", JobStatus::completed, 1), with("none", JobStatus::completed),
                        with("new", JobStatus::completed, 9), with("tie1", JobStatus::completed, 5),
                        with("tie2", JobStatus::completed, 5), with("f", JobStatus::failed, 1),
                        with("s", JobStatus::skipped, 1), with("p", JobStatus::pending), with("c", JobStatus::cancelled, 1)});
    EXPECT_EQ(idsOf(q->completed()), names({"new", "tie1", "tie2", "old", "none"}));
    EXPECT_EQ(idsOf(q->queued()), names({"p", "c"}));
    EXPECT_EQ(idsOf(q->pending()), names({"p"}));
    EXPECT_EQ(idsOf(q->failed()), names({"f"}));
    EXPECT_EQ(idsOf(q->keptAsIs()), names({"s"}));
    EXPECT_EQ(q->currentJob(), std::nullopt);
    q->clearCompleted();
    q->clearFailed();
    q->clearKeptAsIs();
    EXPECT_EQ(idsOf(q->jobs()), names({"p", "c"}));
    q->flush();
    EXPECT_EQ(store().load().jobs.size(), 2u);
}

// Only a job whose last run may have left something unfinished in place is handed over as it leaves.
TEST_F(QueueListFixture, JobsLeavingAfterAnUnfinishedRunAreHandedToTheProcessor) {
    auto interrupted = with("i", JobStatus::pending);
    interrupted.run.wasInterrupted = true;
    auto q = queueWith({with("d", JobStatus::completed, 1), with("f", JobStatus::failed, 1), with("s", JobStatus::skipped, 1),
                        with("p", JobStatus::pending), with("c", JobStatus::cancelled, 1), interrupted});
    q->clearCompleted();
    q->clearKeptAsIs();
    EXPECT_TRUE(processor.leftIds().empty());
    q->clearFailed();
    EXPECT_EQ(processor.leftIds(), names({"f"}));
    q->remove({idOf("p"), idOf("c"), idOf("i")});
    EXPECT_EQ(processor.leftIds(), names({"f", "i"}));
    EXPECT_TRUE(q->jobs().empty());
}

TEST_F(QueueListFixture, LatestJobPerItemAndRecordedFacts) {
    auto first = with("clip", JobStatus::completed, 1);
    auto second = with("clip", JobStatus::completed, 2);
    second.id = idOf("clip-2");
    auto photo = job("photo");
    photo.source = MediaSource::photos("ABC/L0/001");
    photo.result.warnings = {"Title, caption and keywords weren't copied: Photos did not answer.", "keep"};
    auto q = queueWith({first, second, photo});
    auto latest = q->latestJobBySource();
    EXPECT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest.at("file:/media/clip").id, idOf("clip-2"));
    EXPECT_EQ(latest.at("photos:ABC/L0/001").id, idOf("photo"));

    q->setFieldsCopied(idOf("photo"), true, {"new"});
    q->markOriginalsDeleted({idOf("photo")}, baseTime() + seconds(60));
    q->flush();
    auto stored = store().load().jobs;
    EXPECT_EQ(stored[2].result.fieldsCopied, true);
    EXPECT_EQ(stored[2].result.warnings, (std::vector<std::string>{"keep", "new"}));
    EXPECT_EQ(stored[2].result.originalDeletedAt, baseTime() + seconds(60));
}

// A long request joins a slice a turn, a job changed while the others join keeps its change, and
// no job moves in memory while others come and go: a removal shifts places, never records.
TEST_F(QueueListFixture, JobsJoinInSlicesAndStayWhereTheyAreWhileOthersComeAndGo) {
    auto o = options();
    o.enqueueSlice = 500;
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<EncodeJob> first, more;
    for (int i = 0; i < 3000; ++i) first.push_back(job("J" + std::to_string(i)));
    for (int i = 0; i < 4000; ++i) more.push_back(job("K" + std::to_string(i)));
    q->enqueue(first);
    main.pump();
    ASSERT_EQ(q->jobs().size(), 3000u);
    const EncodeJob* const last = &q->jobs()[2999];

    std::vector<size_t> sizes; // the list's length after each change while the request joins
    auto listening = q->jobsChanged.connect([&](const JobListChange& change) {
        if (change.inserted.empty()) return;
        sizes.push_back(q->jobs().size());
        if (q->jobs().size() == 4000) main.post([&] { q->cancel({idOf("J0"), idOf("K600")}); });
    });
    EXPECT_EQ(q->enqueue(more), 500);
    main.pump();
    EXPECT_EQ(sizes, (std::vector<size_t>{3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000}));
    ASSERT_EQ(q->jobs().size(), 7000u);
    auto expected = idsOf(first);
    for (const auto& id : idsOf(more)) expected.push_back(id);
    EXPECT_EQ(idsOf(q->jobs()), expected);
    EXPECT_EQ(status(*q, idOf("J0")), JobStatus::cancelled);
    EXPECT_EQ(status(*q, idOf("K600")), JobStatus::cancelled);
    EXPECT_EQ(q->count(JobStatus::cancelled), 2);
    EXPECT_EQ(q->pendingCount(), 6998);
    EXPECT_EQ(q->position(idOf("K3999")), 6999u);

    std::set<std::string> leaving;
    for (int i = 0; i < 1000; ++i) leaving.insert(idOf("J" + std::to_string(2 * i)));
    q->remove(leaving);
    ASSERT_EQ(q->jobs().size(), 6000u);
    EXPECT_EQ(&q->jobs()[1999], last) << "a removal must not move the jobs behind it";
    EXPECT_EQ(last->id, idOf("J2999"));
    EXPECT_EQ(q->position(idOf("J1")), 0u);
    EXPECT_EQ(q->position(idOf("K3999")), 5999u);
    EXPECT_EQ(status(*q, idOf("K600")), JobStatus::cancelled);
    EXPECT_EQ(q->count(JobStatus::cancelled), 1);
    q->flush();
    EXPECT_EQ(idsOf(store().load().jobs), idsOf(q->jobs()));
}

// A long request's items are found on their way in until their turn, an item named again in a
// later request too, and an item of neither never is.
TEST_F(QueueListFixture, ALongRequestsItemsWaitUntilTheirTurn) {
    auto o = options();
    o.enqueueSlice = 1000;
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<EncodeJob> jobs;
    for (int i = 0; i < 3000; ++i) jobs.push_back(job("A" + std::to_string(i)));
    std::vector<EncodeJob> again(jobs.begin() + 2000, jobs.begin() + 2100);
    for (auto& j : again) j.id = idOf(j.source.value + "-again");
    again.push_back(job("B"));
    auto arrivingCount = [&] {
        return std::count_if(jobs.begin(), jobs.end(), [&](const EncodeJob& j) { return q->isArriving(j.source); });
    };
    // Items that stay readable after their turn, as the application's requests keep them.
    auto requestOf = [](const std::vector<EncodeJob>& asked) {
        QueueManager::JobRequest request;
        request.size = asked.size();
        request.source = [&asked](size_t i) -> const MediaSource& { return asked[i].source; };
        request.make = [&asked](size_t i) -> std::optional<EncodeJob> { return asked[i]; };
        return request;
    };
    EXPECT_EQ(q->enqueue(requestOf(jobs)), 1000);
    for (size_t i = 0; i < jobs.size(); i += 7) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q->isArriving(jobs[i].source), i >= 1000);
    }
    EXPECT_EQ(arrivingCount(), 2000);
    EXPECT_EQ(q->enqueue(requestOf(again)), 0) << "the call takes the next slice of the first request";
    EXPECT_EQ(arrivingCount(), 1000);
    EXPECT_FALSE(q->isArriving(jobs[1999].source));
    EXPECT_TRUE(q->isArriving(jobs[2000].source));
    EXPECT_TRUE(q->isArriving(again.back().source));
    EXPECT_FALSE(q->waits(job("C").source));
    main.pump();
    EXPECT_EQ(arrivingCount(), 0);
    EXPECT_FALSE(q->isArriving(again.back().source));
    EXPECT_EQ(q->jobs().size(), 3001u) << "an item named again joins once";
}

// A long request is read a slice a turn, in the call as after it; an item asked about before the
// turns reached it is found on its way in all the same.
TEST_F(QueueListFixture, ALongRequestIsReadASliceATurn) {
    auto o = options();
    o.enqueueSlice = 10;
    auto q = std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    std::vector<EncodeJob> jobs;
    for (size_t i = 0; i < 3 * QueueManager::hashSlice; ++i) jobs.push_back(job("A" + std::to_string(i)));
    size_t reads = 0;
    QueueManager::JobRequest request;
    request.size = jobs.size();
    request.source = [&](size_t i) -> const MediaSource& {
        ++reads;
        return jobs[i].source;
    };
    request.make = [&](size_t i) -> std::optional<EncodeJob> { return jobs[i]; };
    std::vector<size_t> readsPerTurn; // each turn adds one slice of jobs
    bool lastWasArriving = false;
    auto listening = q->jobsChanged.connect([&](const JobListChange&) {
        readsPerTurn.push_back(std::exchange(reads, 0));
        if (readsPerTurn.size() == 2) lastWasArriving = q->isArriving(jobs.back().source);
    });
    EXPECT_EQ(q->enqueue(std::move(request)), 10);
    main.pump();
    ASSERT_EQ(q->jobs().size(), jobs.size());
    EXPECT_TRUE(lastWasArriving);
    EXPECT_FALSE(q->isArriving(jobs.back().source));
    ASSERT_GE(readsPerTurn.size(), 2u);
    // The checks read each item once more; the second turn's question read the rest in its own turn.
    for (size_t turn = 0; turn < readsPerTurn.size(); ++turn) {
        SCOPED_TRACE(turn);
        if (turn != 2) {
            EXPECT_LE(readsPerTurn[turn], QueueManager::hashSlice + 10);
        }
    }
}

// Once every item of a request was checked, what the request holds is freed in a later turn of
// the main thread: not during the call, which would hold the window as long as making the jobs did,
// and not on another thread, which would take the window's allocator lock to free it.
TEST_F(QueueListFixture, AnAnsweredRequestIsFreedInALaterTurnOfTheMainThread) {
    struct Held {
        std::promise<std::thread::id>* freedOn;
        ~Held() { freedOn->set_value(std::this_thread::get_id()); }
    };
    std::promise<std::thread::id> freedOn;
    auto freed = freedOn.get_future();
    auto q = makeQueue();
    const auto items = std::make_shared<std::vector<EncodeJob>>(std::vector<EncodeJob>{job("A"), job("B")});
    auto held = std::make_shared<Held>(&freedOn);
    QueueManager::JobRequest request;
    request.size = items->size();
    request.source = [items, held](size_t i) -> const MediaSource& { return (*items)[i].source; };
    request.make = [items](size_t i) -> std::optional<EncodeJob> { return (*items)[i]; };
    held.reset();
    EXPECT_EQ(q->enqueue(std::move(request)), 2);
    EXPECT_EQ(freed.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "freed during the call";
    main.pump();
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "not freed in the turns after it";
    EXPECT_EQ(freed.get(), std::this_thread::get_id());
}

// A long request's items are freed a slice a turn once all were checked, from the last back:
// freeing 100,000 items at once would hold the window for one turn. What is left once none is (the
// emptied storage, the functions) goes on another thread: unmapping the storage of a long request
// held the window for tens of milliseconds on a busy machine.
TEST_F(QueueListFixture, ALongAnsweredRequestIsFreedASliceATurnAndItsStorageElsewhere) {
    constexpr size_t count = 5000;
    struct Held {
        std::shared_ptr<std::promise<std::thread::id>> freedOn;
        ~Held() { freedOn->set_value(std::this_thread::get_id()); }
    };
    auto freedOn = std::make_shared<std::promise<std::thread::id>>();
    auto freed = freedOn->get_future();
    const auto items = std::make_shared<std::vector<EncodeJob>>();
    for (size_t i = 0; i < count; ++i) items->push_back(job("J" + std::to_string(i)));
    std::vector<size_t> slices;
    auto q = makeQueue();
    QueueManager::JobRequest request;
    request.size = count;
    request.source = [items, held = std::make_shared<Held>(freedOn)](size_t i) -> const MediaSource& { return (*items)[i].source; };
    request.make = [items](size_t i) -> std::optional<EncodeJob> { return (*items)[i]; };
    request.releaseItems = [items, &slices](size_t most) {
        slices.push_back(std::min(most, items->size()));
        return releaseFromEnd(*items, most);
    };
    q->enqueue(std::move(request));
    q->flush();
    EXPECT_TRUE(slices.empty()) << "freed before a later turn";
    main.pump();
    ASSERT_EQ(q->jobs().size(), count);
    EXPECT_GT(slices.size(), 1u) << "freed in one turn";
    EXPECT_EQ(std::accumulate(slices.begin(), slices.end(), size_t(0)), count);
    EXPECT_TRUE(items->empty());
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the request's functions outlived its items";
    EXPECT_NE(freed.get(), std::this_thread::get_id()) << "its storage was let go on the main thread";
}

TEST_F(QueueListFixture, StatisticsCountCompletedJobsWithAnOutput) {
    auto a = with("a", JobStatus::completed, 1);
    a.result.sourceSize = 1000;
    a.result.outputSize = 400;
    a.run.elapsed = Seconds(12.5);
    auto b = with("b", JobStatus::completed, 1); // snapshot size 100, no elapsed
    b.result.outputSize = 60;
    auto noOutput = with("c", JobStatus::completed, 1);
    auto failed = with("f", JobStatus::failed, 1);
    failed.result.outputSize = 5;
    auto q = queueWith({a, b, noOutput, failed});
    EXPECT_EQ(q->statistics(), (QueueManager::Statistics{2, 1100, 460, Seconds(12.5), Seconds(20.0)}));
    EXPECT_EQ(queueWith({})->statistics(), QueueManager::Statistics{});
}

// Compressing a done file again replaces its figures: one source, one saving, the latest result,
// wherever the jobs stand in the list.
TEST_F(QueueListFixture, StatisticsCountEachSourceOnceByItsLatestResult) {
    auto first = with("clip-1", JobStatus::completed, 10);
    first.result.sourceSize = 1000;
    first.result.outputSize = 400;
    auto again = with("clip-2", JobStatus::completed, 20);
    again.source = first.source;
    again.result.sourceSize = 1000;
    again.result.outputSize = 300;
    auto running = with("clip-3", JobStatus::running);
    running.source = first.source;
    auto other = with("other", JobStatus::completed, 5);
    other.result.sourceSize = 100;
    other.result.outputSize = 50;
    for (const auto& order : {std::vector{first, again, running, other}, std::vector{again, other, first, running}}) {
        auto q = queueWith(order);
        const auto stats = q->statistics();
        EXPECT_EQ(stats.count, 2);
        EXPECT_EQ(stats.originalBytes, 1100);
        EXPECT_EQ(stats.compressedBytes, 350);
    }
    // Finished at the same time, the later job in the list counts.
    auto sameTime = with("clip-4", JobStatus::completed, 20);
    sameTime.source = first.source;
    sameTime.result.sourceSize = 1000;
    sameTime.result.outputSize = 200;
    EXPECT_EQ(queueWith({again, other, sameTime})->statistics().compressedBytes, 250);
    EXPECT_EQ(queueWith({sameTime, other, again})->statistics().compressedBytes, 350);
}

TEST_F(QueueListFixture, SessionProgressWeighsJobsBySize) {
    auto q = makeQueue();
    EXPECT_EQ(q->sessionProgress(), 0.0);
    q->enqueue({job("done", MediaKind::video, 100), job("run", MediaKind::video, 100), job("wait", MediaKind::video, 300),
                job("drop", MediaKind::video, 5000)});
    q->cancel({idOf("drop")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    processor.end(idOf("done"), JobOutcome::failed("counts as done"));
    ASSERT_TRUE(startedCount(2));
    processor.send(idOf("run"), {"Encoding", 0.5});
    ASSERT_TRUE(pumpUntil([&] { return byId(*q, idOf("run")).run.progress == 0.5; }));
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 150.0 / 500.0);
    q->enqueue({job("late", MediaKind::video, 500)}); // joins the running session
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 150.0 / 1000.0);
    q->cancel({idOf("wait"), idOf("late"), idOf("run")});
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 1.0); // only the finished job is left to count
    q->enqueue({job("idle", MediaKind::video, 100)}); // while idle: not part of the last session
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 1.0);
    q->retry({idOf("wait"), idOf("drop")}); // a member counts again; a job outside the run stays outside
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 100.0 / 400.0);

    q->remove({idOf("idle")});
    q->start(); // a new run: every pending job and nothing else
    ASSERT_TRUE(startedCount(3));
    EXPECT_EQ(processor.started().back(), idOf("wait"));
    processor.end(idOf("wait"), JobOutcome::failed("counts as done"));
    ASSERT_TRUE(startedCount(4));
    EXPECT_DOUBLE_EQ(q->sessionProgress(), 300.0 / 5300.0);
    q->cancel({idOf("drop")});
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive() && !q->currentJobID(); }));
}

TEST_F(QueueListFixture, ReportListsEachFolderOwnJobsAndFollowsClearing) {
    // The journal's folders exist by then; a missing folder only means no report.
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "second");
    auto q = makeQueue();
    auto quoted = job("say \"hi\".mov", MediaKind::video, 100000);
    auto elsewhere = job("other.mov");
    elsewhere.options.journalPath = (dir / "second/journal.jsonl").string();
    q->enqueue({quoted, elsewhere, job("big.mov")});
    q->start();
    ASSERT_TRUE(startedCount(1));
    auto result = completedOutcome((dir / "out/say.mov").string(), 100000, 130000, false);
    std::get<JobOutcome::Completed>(result.value).result.warnings = {"w1", "w2"};
    processor.end(idOf("say \"hi\".mov"), result);
    ASSERT_TRUE(startedCount(2));
    processor.end(idOf("other.mov"), JobOutcome::skipped("Small enough."));
    ASSERT_TRUE(startedCount(3));
    processor.end(idOf("big.mov"), completedOutcome("/x", 100000, 30000, false));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    q->flush(); // reports are written with the queue file
    EXPECT_EQ(readFile(dir / "out/report.csv"), "filename,status,source_bytes,saved_bytes,detail\n"
                                                "\"say \"\"hi\"\".mov\",ok,100000,0,\"w1; w2\"\n"
                                                "\"big.mov\",ok,100000,70000,\"\"\n");
    EXPECT_EQ(readFile(dir / "second/report.csv"), "filename,status,source_bytes,saved_bytes,detail\n"
                                                   "\"other.mov\",skipped,100,0,\"Small enough.\"\n");
    q->clearCompleted();
    q->enqueue({job("next.mov")});
    q->start();
    ASSERT_TRUE(startedCount(4));
    processor.end(idOf("next.mov"), JobOutcome::cancelled());
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
    q->flush();
    EXPECT_EQ(readFile(dir / "out/report.csv"), "filename,status,source_bytes,saved_bytes,detail\n"
                                                "\"next.mov\",cancelled,100,0,\"\"\n");
}
