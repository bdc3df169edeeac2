#include "JobsTestSupport.h"

#include "appmodel/jobs/JobFooter.h"
#include "appmodel/jobs/JobList.h"
#include "runtime/Dates.h"

#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace shrinkwell {
namespace {

TimePoint minute(int m) { return *fromUtc(2026, 12, 12, 9, 0, 0) + std::chrono::minutes(m); }

// Jobs end at once: those named "…even" complete, the others fail or are kept as they are.
struct EndingProcessor : JobProcessing {
    JobOutcome process(const EncodeJob& job, const UpdateFn&, std::stop_token) override {
        const char last = job.id.back();
        if (last == '0' || last == '2') return JobOutcome::skipped("It is small already.");
        return JobOutcome::failed("The encoder stopped.");
    }
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}
};

EncodeJob listedJob(const std::string& id, JobStatus status, std::optional<int> finished = std::nullopt) {
    return test::job(id, status, MediaSource::file("/media/" + id + ".mov"), [&](EncodeJob& j) {
        if (finished) j.run.finishedAt = minute(*finished);
    });
}

// A queue over a temporary folder whose clock moves a minute at each reading unless it is stopped,
// with one list of each scope bound to it.
struct ListsHarness {
    test::TempDir dir;
    ManualMainQueue main;
    EndingProcessor processor;
    std::atomic<int> clock{100};
    std::atomic<bool> stopped{false};
    std::unique_ptr<QueueManager> queue = std::make_unique<QueueManager>(
        QueueStore{dir / "queue.json"}, processor, nullptr, main,
        QueueManager::Options{.now = [this] { return minute(stopped ? clock.load() : clock++); }, .workRoots = {dir / "work"}});
    JobsModel model{*queue};

    // Every job in the list before the lists are made: a long request is otherwise taken a slice a turn.
    explicit ListsHarness(std::vector<EncodeJob> jobs) {
        queue->enqueue(std::move(jobs));
        queue->flush();
    }

    // Starts a run and waits until it ended every pending job.
    void runToTheEnd() {
        queue->start();
        ASSERT_TRUE(test::pumpUntil(main, [&] { return queue->pendingCount() == 0 && !queue->currentJobID(); }));
    }
};

// A list's rows as the views hear of them: every signal replayed on a copy of its ids.
struct ShownRows {
    const JobList& list;
    std::vector<std::string> ids;
    int rearranged = 0;
    std::vector<std::string> steppedOut; // the jobs of the rows that went one by one, as they went
    int rowsUpdated = 0;
    std::vector<Connection> connections;

    explicit ShownRows(JobList& list) : list(list), ids(idsOf(list)) {
        connections.push_back(list.stepping.connect([this](const RowStep& step) {
            if (step.kind == RowStep::Kind::remove) steppedOut.push_back(this->list.id(step.row));
        }));
        connections.push_back(list.rowsUpdated.connect([this](const std::vector<int>& rows) { rowsUpdated += int(rows.size()); }));
        connections.push_back(list.rearranged.connect([this] {
            ++rearranged;
            ids = idsOf(this->list);
        }));
        connections.push_back(list.rowsAppended.connect([this](int first, int count) {
            ASSERT_EQ(first, int(ids.size()));
            for (int row = first; row < first + count; ++row) ids.push_back(this->list.id(row));
        }));
        connections.push_back(list.stepped.connect([this](const RowStep& step) {
            if (step.kind == RowStep::Kind::insert) ids.insert(ids.begin() + step.row, this->list.id(step.row));
            else ids.erase(ids.begin() + step.row);
        }));
    }
    static std::vector<std::string> idsOf(const JobList& list) {
        std::vector<std::string> ids;
        for (int row = 0; row < list.count(); ++row) ids.push_back(list.id(row));
        return ids;
    }
};

// The scope's jobs sorted from scratch: queue order, or newest finished first with ties in queue order.
std::vector<std::string> fullSort(const JobsModel& model, const JobList& list) {
    std::vector<EncodeJob> listed;
    for (const auto& job : model.jobs())
        if (list.belongs(job)) listed.push_back(job);
    if (list.scope() != JobList::Scope::queue)
        std::stable_sort(listed.begin(), listed.end(), [](const EncodeJob& a, const EncodeJob& b) {
            return a.run.finishedAt.value_or(TimePoint::min()) > b.run.finishedAt.value_or(TimePoint::min());
        });
    std::vector<std::string> ids;
    for (const auto& job : listed) ids.push_back(job.id);
    return ids;
}

// The list's counts against its rows counted from scratch.
void expectCountsOfItsRows(const JobList& list) {
    int photos = 0, retryable = 0, deletable = 0, selectedDeletable = 0;
    const std::set<std::string> selection{"C1", "C2", "F1", "P1", "gone"};
    for (int row = 0; row < list.count(); ++row) {
        const EncodeJob& job = list.job(row);
        photos += job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
        retryable += JobFooter::isRetryable(job);
        deletable += job.canDeleteOriginal();
        selectedDeletable += job.canDeleteOriginal() && selection.count(job.id);
    }
    EXPECT_EQ(list.photoCount(), photos);
    EXPECT_EQ(list.retryableCount(), retryable);
    EXPECT_EQ(list.deletableOriginals({}), deletable);
    EXPECT_EQ(list.deletableOriginals(selection), selectedDeletable);
}

// A library photo completed at `finished` whose verified copy lets its original leave the library.
EncodeJob deletablePhoto(const std::string& id, int finished) {
    return test::deletableJob(id, [&](EncodeJob& j) {
        j.kind = MediaKind::photo;
        j.run.finishedAt = minute(finished);
    });
}

std::vector<EncodeJob> manyFailed(int count) {
    std::vector<EncodeJob> jobs;
    for (int i = 0; i < count; ++i) jobs.push_back(listedJob("M" + std::to_string(i), JobStatus::failed, i % 7));
    return jobs;
}

// Jobs that change status, finish, come and go keep every list in the order a full sort gives, and
// the rows each list announces lead to the same order. Status changes and jobs joining move single
// rows; only removals, moves in the queue and many rows at once may rebuild. The counts the screens
// show of each list follow every change, jobs changed in place included.
TEST(JobList, ListsKeepTheOrderOfAFullSortThroughEveryChange) {
    using Action = std::function<void(ListsHarness&)>;
    const struct {
        const char* name;
        std::vector<Action> steps;
        bool mayRebuild;
        std::vector<EncodeJob> extra = {};
    } cases[] = {
        {"retrying failed, kept and cancelled jobs", {[](auto& h) { h.queue->retry({"F1"}); }, [](auto& h) { h.queue->retry({"F2", "K1", "X"}); }}, false},
        {"cancelling a pending job", {[](auto& h) { h.queue->cancel({"P2"}); }}, false},
        {"finished jobs joining at the end, ties among them",
         {[](auto& h) {
              h.queue->enqueue({listedJob("D22", JobStatus::completed, 22), listedJob("D1", JobStatus::completed, 1)});
          },
          [](auto& h) { h.queue->enqueue({listedJob("D20", JobStatus::completed, 20), listedJob("E40", JobStatus::failed, 40)}); },
          [](auto& h) { h.queue->enqueue({listedJob("N1", JobStatus::pending), listedJob("D5", JobStatus::skipped)}); }},
         false},
        {"a run that ends every pending job", {[](auto& h) { h.runToTheEnd(); }}, false},
        // Jobs failing at the minute F1 failed stand around it in queue order; F1 leaving and failing
        // again at that minute comes back to its place among them.
        {"jobs ending at a listed job's minute, and that job leaving and coming back",
         {[](auto& h) {
              h.clock = 15;
              h.stopped = true;
              h.runToTheEnd();
          },
          [](auto& h) { h.queue->retry({"F1"}); }, [](auto& h) { h.runToTheEnd(); }},
         false},
        {"originals marked deleted", {[](auto& h) { h.queue->markOriginalsDeleted({"C1", "C3"}, minute(50)); }}, false},
        {"removals and moves", {[](auto& h) { h.queue->remove({"C2", "P3"}); }, [](auto& h) { h.queue->moveToTop({"P4"}); }, [](auto& h) { h.queue->clearFailed(); }}, true},
        {"removals alone", {[](auto& h) { h.queue->remove({"C2", "P3"}); }, [](auto& h) { h.queue->clearFailed(); }, [](auto& h) { h.queue->remove({"X", "C1"}); }}, false},
        {"more rows at once than single steps take",
         {[](auto& h) {
             std::set<std::string> ids;
             for (int i = 0; i < int(JobList::stepLimit) + 6; ++i) ids.insert("M" + std::to_string(i));
             h.queue->retry(ids);
         }},
         true,
         manyFailed(int(JobList::stepLimit) + 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EncodeJob> jobs{listedJob("P1", JobStatus::pending),        deletablePhoto("C1", 10),
                                    listedJob("P2", JobStatus::pending),        listedJob("C2", JobStatus::completed, 30),
                                    deletablePhoto("C3", 20),                   listedJob("F1", JobStatus::failed, 15),
                                    listedJob("P3", JobStatus::pending),        listedJob("F2", JobStatus::failed, 25),
                                    listedJob("K1", JobStatus::skipped, 5),     listedJob("X", JobStatus::cancelled, 12),
                                    listedJob("C4", JobStatus::completed, 20),  listedJob("P4", JobStatus::pending)};
        jobs.insert(jobs.end(), c.extra.begin(), c.extra.end());
        ListsHarness h(std::move(jobs));
        std::vector<std::unique_ptr<JobList>> lists;
        std::vector<std::unique_ptr<ShownRows>> shown;
        for (auto scope : {JobList::Scope::queue, JobList::Scope::completed, JobList::Scope::failed, JobList::Scope::keptAsIs}) {
            lists.push_back(std::make_unique<JobList>(h.model, scope));
            shown.push_back(std::make_unique<ShownRows>(*lists.back()));
        }
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            c.steps[step](h);
            for (std::size_t i = 0; i < lists.size(); ++i) {
                SCOPED_TRACE("scope " + std::to_string(int(lists[i]->scope())));
                const auto expected = fullSort(h.model, *lists[i]);
                EXPECT_EQ(ShownRows::idsOf(*lists[i]), expected);
                EXPECT_EQ(shown[i]->ids, expected);
                for (int row = 0; row < lists[i]->count(); ++row) EXPECT_EQ(lists[i]->rowOf(lists[i]->id(row)), row);
                expectCountsOfItsRows(*lists[i]);
                if (!c.mayRebuild) {
                    EXPECT_EQ(shown[i]->rearranged, 0);
                }
            }
        }
        for (const auto& job : h.model.jobs()) {
            int listedIn = 0;
            for (const auto& list : lists) listedIn += list->contains(job.id);
            EXPECT_EQ(listedIn, 1) << job.id;
        }
    }
}

// Remove from List and Clear take out exactly the rows of the jobs that left, each list its own, as
// a status change takes out one: no list is laid out again, no row left is announced as changed,
// and the rows left keep their order. More rows of one list than single steps take go at once.
TEST(JobList, ARemovalTakesOutExactlyItsRows) {
    const struct {
        const char* name;
        std::function<void(QueueManager&)> remove;
        std::set<std::string> gone;
        std::set<JobList::Scope> atOnce = {};
        std::vector<EncodeJob> extra = {};
    } cases[] = {
        {"a waiting job", [](QueueManager& q) { q.remove({"P3"}); }, {"P3"}},
        {"a completed job tied with another", [](QueueManager& q) { q.remove({"C3"}); }, {"C3"}},
        {"a failed job", [](QueueManager& q) { q.remove({"F1"}); }, {"F1"}},
        {"rows apart in a sorted list and the queue", [](QueueManager& q) { q.remove({"C2", "C4", "P1", "unknown"}); }, {"C2", "C4", "P1"}},
        {"Clear of completed jobs apart in the queue", [](QueueManager& q) { q.clearCompleted(); }, {"C1", "C2", "C3", "C4"}},
        {"Clear of more failed jobs than single steps take", [](QueueManager& q) { q.clearFailed(); },
         [] {
             std::set<std::string> ids{"F1", "F2"};
             for (int i = 0; i < int(JobList::stepLimit) + 6; ++i) ids.insert("M" + std::to_string(i));
             return ids;
         }(),
         {JobList::Scope::failed}, manyFailed(int(JobList::stepLimit) + 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EncodeJob> jobs{listedJob("P1", JobStatus::pending),        deletablePhoto("C1", 10),
                                    listedJob("P2", JobStatus::pending),        listedJob("C2", JobStatus::completed, 30),
                                    deletablePhoto("C3", 20),                   listedJob("F1", JobStatus::failed, 15),
                                    listedJob("P3", JobStatus::pending),        listedJob("F2", JobStatus::failed, 25),
                                    listedJob("K1", JobStatus::skipped, 5),     listedJob("C4", JobStatus::completed, 20),
                                    listedJob("P4", JobStatus::pending)};
        jobs.insert(jobs.begin() + 3, c.extra.begin(), c.extra.end());
        ListsHarness h(std::move(jobs));
        std::vector<std::unique_ptr<JobList>> lists;
        std::vector<std::unique_ptr<ShownRows>> shown;
        std::vector<std::set<std::string>> leaving;
        for (auto scope : {JobList::Scope::queue, JobList::Scope::completed, JobList::Scope::failed, JobList::Scope::keptAsIs}) {
            lists.push_back(std::make_unique<JobList>(h.model, scope));
            shown.push_back(std::make_unique<ShownRows>(*lists.back()));
            leaving.emplace_back();
            for (const auto& id : c.gone)
                if (lists.back()->contains(id)) leaving.back().insert(id);
        }
        c.remove(*h.queue);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            SCOPED_TRACE("scope " + std::to_string(int(lists[i]->scope())));
            const auto expected = fullSort(h.model, *lists[i]);
            EXPECT_EQ(ShownRows::idsOf(*lists[i]), expected);
            EXPECT_EQ(shown[i]->ids, expected);
            for (int row = 0; row < lists[i]->count(); ++row) EXPECT_EQ(lists[i]->rowOf(lists[i]->id(row)), row);
            expectCountsOfItsRows(*lists[i]);
            EXPECT_EQ(shown[i]->rowsUpdated, 0);
            if (c.atOnce.count(lists[i]->scope())) {
                EXPECT_EQ(shown[i]->rearranged, 1);
                EXPECT_TRUE(shown[i]->steppedOut.empty());
            } else {
                EXPECT_EQ(shown[i]->rearranged, 0);
                EXPECT_EQ(std::set<std::string>(shown[i]->steppedOut.begin(), shown[i]->steppedOut.end()), leaving[i]);
                EXPECT_EQ(shown[i]->steppedOut.size(), leaving[i].size());
            }
        }
        for (const auto& id : c.gone) EXPECT_FALSE(h.model.position(id)) << id;
    }
}

} // namespace
} // namespace shrinkwell
