// What each change of the job list publishes, and the counts and lookups kept with it.
#include "QueueTestSupport.h"

#include "runtime/SeededGenerator.h"

#include <functional>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;

namespace {

using Ids = std::vector<std::string>;

// The lists in id order: the order within a list is not part of the promise.
JobListChange normalised(JobListChange c) {
    // The parameter is a copy, so sorting leaves the sender's change as it was. All five id lists
    // are sorted, since one left out would make a comparison depend on the order the queue
    // happened to use.
    for (auto* ids : {&c.removed, &c.inserted, &c.moved, &c.updated, &c.progressed}) *ids = sorted(*ids);
    return c;
}
// Sorts inside each change only; the order of the changes themselves stays, so a test still fails
// when two changes come in the wrong order.
std::vector<JobListChange> normalised(std::vector<JobListChange> changes) {
    for (auto& c : changes) c = normalised(c);
    return changes;
}

// Every change the queue sent.
struct Recorder {
    // The callback holds `this`, so a Recorder has to stay at its address while it is connected.
    // It records only what is sent after its construction.
    explicit Recorder(QueueManager& q)
        : connection(q.jobsChanged.connect([this](const JobListChange& c) { changes.push_back(normalised(c)); })) {}
    // Hands over what was recorded and leaves the list empty, so each check sees only the changes
    // since the one before.
    std::vector<JobListChange> take() { return std::exchange(changes, {}); }
    // Declared before `connection`, so the list exists before the callback can run and is
    // destroyed after the connection.
    std::vector<JobListChange> changes;
    Connection connection;
};

} // namespace

namespace shrinkwell {
// GoogleTest finds this by argument-dependent lookup, which is why it stands in this namespace and
// not in the unnamed one above.
void PrintTo(const JobListChange& c, std::ostream* out) {
    auto list = [&](const char* name, const Ids& ids) {
        // Empty lists are left out, so a failure message shows only what the change names.
        if (ids.empty()) return;
        *out << name << ":";
        for (const auto& id : ids) *out << " " << id.substr(0, 8);
        *out << " ";
    };
    *out << "{ ";
    list("removed", c.removed);
    list("inserted", c.inserted);
    list("moved", c.moved);
    list("updated", c.updated);
    list("progressed", c.progressed);
    *out << "}";
}
} // namespace shrinkwell

struct QueueChangesFixture : QueueFixture {
    // The id comes from `name` and the source from `item`, so two jobs with different ids can
    // share one item, as d2 and p3 share "clip" below. Any status but pending also gets a finish
    // time.
    EncodeJob with(const std::string& name, JobStatus status, const std::string& item = "") {
        auto j = job(item.empty() ? name : item);
        j.id = idOf(name);
        j.run.status = status;
        if (status != JobStatus::pending) j.run.finishedAt = baseTime();
        return j;
    }
    // Saves the jobs before making the queue, so that it starts with jobs already completed,
    // failed or skipped, without running them.
    std::unique_ptr<QueueManager> queueWith(const std::vector<EncodeJob>& jobs) {
        store().save(jobs);
        return makeQueue();
    }
};

// One change per operation, naming only the jobs it touched; an operation that changes nothing
// sends nothing.
TEST_F(QueueChangesFixture, EachOperationNamesTheJobsItTouched) {
    struct Case {
        const char* operation;
        std::function<void(QueueManager&)> run;
        std::vector<JobListChange> sent;
    };
    // Several cases mix ids the operation applies to with ones it passes over: cancel gets the
    // completed d1, retry the pending p1 and remove an unknown id. Only the affected ones may be
    // named.
    const Case cases[] = {
        {"enqueue", [&](QueueManager& q) { q.enqueue({job("n1"), job("p1"), job("n2")}); },
         {{.inserted = names({"n1", "n2"})}}},
        {"enqueue of waiting items only", [&](QueueManager& q) { q.enqueue({job("p1")}); }, {}},
        {"remove", [](QueueManager& q) { q.remove({idOf("p2"), idOf("d1"), idOf("unknown")}); },
         {{.removed = names({"p2", "d1"})}}},
        {"remove of nothing", [](QueueManager& q) { q.remove({idOf("unknown")}); }, {}},
        {"cancel", [](QueueManager& q) { q.cancel({idOf("p1"), idOf("d1")}); }, {{.updated = names({"p1"})}}},
        {"retry", [](QueueManager& q) { q.retry({idOf("f1"), idOf("p1")}); }, {{.updated = names({"f1"})}}},
        {"move to top", [](QueueManager& q) { q.moveToTop({idOf("p3")}); }, {{.moved = names({"p3"})}}},
        {"move to top of the first", [](QueueManager& q) { q.moveToTop({idOf("p1")}); }, {}},
        {"move to bottom", [](QueueManager& q) { q.moveToBottom({idOf("p1"), idOf("d1")}); },
         {{.moved = names({"p1", "d1"})}}},
        {"move queued, which puts the others last", [](QueueManager& q) { q.moveQueued({0}, 3); },
         {{.moved = names({"p2", "p3"})}}},
        {"clear completed", [](QueueManager& q) { q.clearCompleted(); }, {{.removed = names({"d1", "d2"})}}},
        {"clear kept-as-is of none", [](QueueManager& q) { q.clearKeptAsIs(); }, {}},
        {"originals deleted", [](QueueManager& q) { q.markOriginalsDeleted({idOf("d2")}, baseTime()); },
         {{.updated = names({"d2"})}}},
        {"fields copied", [](QueueManager& q) { q.setFieldsCopied(idOf("d1"), true, {}); }, {{.updated = names({"d1"})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // p1 d1 p2 f1 d2 p3; d2 and p3 are jobs of one item.
        auto q = queueWith({with("p1", JobStatus::pending), with("d1", JobStatus::completed),
                            with("p2", JobStatus::pending), with("f1", JobStatus::failed),
                            with("d2", JobStatus::completed, "clip"), with("p3", JobStatus::pending, "clip")});
        // Connected after the queue is built, so only what the operation sends is recorded.
        Recorder recorder(*q);
        c.run(*q);
        // Compares the whole sequence: an operation split over two changes fails, and so does an
        // empty change where none is expected.
        EXPECT_EQ(recorder.take(), normalised(c.sent));
    }
}

// A progress tick names its job as progressed; the start and the end of a job as updated.
TEST_F(QueueChangesFixture, ARunSendsProgressApartFromStatusChanges) {
    auto q = makeQueue();
    q->enqueue({job("V"), job("W")});
    // Made after the enqueue, so the insertion of V and W is not among the recorded changes.
    Recorder recorder(*q);
    q->start();
    ASSERT_TRUE(startedCount(1));
    EXPECT_EQ(recorder.take(), (std::vector<JobListChange>{{.updated = names({"V"})}}));
    EXPECT_EQ(q->count(JobStatus::running), 1);
    EXPECT_EQ(q->pendingCount(), 1);

    processor.send(idOf("V"), JobUpdate{.stage = "Encoding", .fraction = 0.5});
    ASSERT_TRUE(pumpUntil([&] { return !recorder.changes.empty(); }));
    // Pumps once more after the first change has come, so that a second one already waiting would
    // be recorded too and fail the comparison.
    main.pump();
    EXPECT_EQ(recorder.take(), (std::vector<JobListChange>{{.progressed = names({"V"})}}));
    EXPECT_DOUBLE_EQ(q->latestJobBySource().at("file:/media/V").progress, 0.5) << "the lookup follows progress";

    // Ending V lets W start, so two changes are expected, in this order: V's end, then W's start.
    processor.end(idOf("V"), JobOutcome::failed("x"));
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(recorder.take(), (std::vector<JobListChange>{{.updated = names({"V"})}, {.updated = names({"W"})}}));
    EXPECT_EQ(q->latestJobBySource().at("file:/media/V").status, JobStatus::failed);
    EXPECT_EQ(q->count(JobStatus::failed), 1);
    EXPECT_EQ(q->pendingCount(), 0);
}

// The places, the counts and the latest job per item are kept with each change, not recomputed:
// after any mix of operations they equal what a walk of the list gives.
TEST_F(QueueChangesFixture, CountsAndLatestJobsFollowEveryOperation) {
    auto q = queueWith({with("a", JobStatus::completed, "x"), with("b", JobStatus::pending, "y"),
                        with("c", JobStatus::failed, "z"), with("d", JobStatus::skipped, "x")});
    // A fixed seed repeats the same operations on each run, so a failing step can be reproduced.
    SeededGenerator random(39);
    int serial = 0;
    // Draws one to three times from the current list. The set merges repeated draws, so fewer ids
    // may come back, and an empty list gives an empty set.
    auto anyIds = [&] {
        std::set<std::string> ids;
        const auto& jobs = q->jobs();
        for (int i = 0, n = int(random.below(3)) + 1; i < n && !jobs.empty(); ++i)
            ids.insert(jobs[random.below(jobs.size())].id);
        return ids;
    };
    const char* items[] = {"x", "y", "z", "w"};
    for (int step = 0; step < 300; ++step) {
        switch (random.below(9)) {
        case 0:
        // Enqueuing has two of the nine numbers, which helps to refill the list as other
        // operations remove jobs.
        case 1: {
            // With only four items, new jobs often share one with a job already listed; the serial
            // number keeps their ids distinct.
            auto fresh = job(items[random.below(4)]);
            fresh.id = idOf("job" + std::to_string(++serial));
            q->enqueue({fresh});
            break;
        }
        case 2: q->remove(anyIds()); break;
        case 3: q->cancel(anyIds()); break;
        case 4: q->retry(anyIds()); break;
        case 5: q->moveToTop(anyIds()); break;
        case 6: q->moveToBottom(anyIds()); break;
        case 7: q->compressAgain(anyIds()); break;
        case 8: random.below(2) ? q->clearFailed() : q->clearKeptAsIs(); break;
        }
        SCOPED_TRACE("step " + std::to_string(step));
        std::map<JobStatus, int> counts;
        JobIndex::LatestBySource latest;
        for (std::size_t at = 0; at < q->jobs().size(); ++at) {
            const EncodeJob& j = q->jobs()[at];
            ASSERT_EQ(q->position(j.id), at);
            ++counts[j.run.status];
            // A later job replaces an earlier one of the same item, so the last in list order
            // counts as the latest: at the start, item x belongs to d, not a.
            latest.insert_or_assign(j.source.itemKey(), j);
        }
        // Asks for each status by name, because one that no job has must give 0, which `counts[s]`
        // supplies for a missing key.
        for (auto s : {JobStatus::pending, JobStatus::running, JobStatus::completed, JobStatus::failed,
                       JobStatus::cancelled, JobStatus::skipped})
            ASSERT_EQ(q->count(s), counts[s]) << rawValue(s);
        ASSERT_EQ(q->pendingCount(), counts[JobStatus::pending]);
        ASSERT_EQ(q->latestJobBySource(), latest);
    }
}

// A move names the fewest jobs that left their place: a Qt model moves those rows only.
TEST(JobIndex, MovedJobsAreTheFewestThatLeftTheirPlace) {
    auto jobsNamed = [](const std::string& order) {
        std::vector<EncodeJob> jobs;
        for (char c : order) {
            EncodeJob j;
            j.id = std::string(1, c);
            jobs.push_back(j);
        }
        return jobs;
    };
    // The fewest moved are those outside a longest run that keeps its relative order. From
    // "abcdef" to "abdecf", a, b, d, e and f keep theirs, so only c moved. "badcfe" swaps three
    // pairs and can keep one of each, so three moved; "fedcba" can keep just one job, so five
    // moved.
    struct Case { const char* before; const char* after; Ids moved; };
    for (const auto& c : {Case{"abcdef", "abcdef", {}}, Case{"abcdef", "fabcde", {"f"}}, Case{"abcdef", "bcdefa", {"a"}},
                          Case{"abcdef", "badcfe", {"a", "c", "e"}}, Case{"abcdef", "fedcba", {"a", "b", "c", "d", "e"}},
                          Case{"abcdef", "abdecf", {"c"}}}) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        JobIndex index;
        // The index holds the old order and `movedIDs` gets the new list beside it, so the index
        // must not be rebuilt from the new order first.
        index.rebuild(jobsNamed(c.before));
        auto moved = JobIndex::movedIDs(index, jobsNamed(c.after));
        EXPECT_EQ(moved.size(), c.moved.size());
        // Ties among equally short answers may go either way; the count is what must be least.
        if (std::string(c.after) != "badcfe" && std::string(c.after) != "fedcba") {
            EXPECT_EQ(sorted(moved), c.moved);
        }
    }
}
