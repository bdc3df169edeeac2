/*
 * Checks the rules of JobsModel against a real QueueManager that stores its list in a temporary
 * folder. The harness enqueues six jobs, and the tests then clear, retry, compress again or remove
 * through the model and read the result back from its counts. A second manager opened over the
 * same queue file provides the read-only case.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobsModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Never started by these tests: the model's rules read the list only.
struct IdleProcessor : JobProcessing {
    JobOutcome process(const EncodeJob&, const UpdateFn&, std::stop_token) override { return JobOutcome::cancelled(); }
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}
};

// A queue over a temporary folder holding one job in each state, and the screens' model over it.
struct JobsModelHarness {
    test::TempDir dir;
    ManualMainQueue main;
    IdleProcessor processor;
    // Declaration order matters here: open() uses dir, main and processor, so they must be built
    // before queue, and model needs the finished queue. Destruction runs backwards, so the model
    // goes before the queue it was given.
    std::unique_ptr<QueueManager> queue = open();
    JobsModel model{*queue};

    JobsModelHarness() {
        std::vector<EncodeJob> jobs;
        for (const auto& [id, status] : std::vector<std::pair<std::string, JobStatus>>{
                 {"P", JobStatus::pending}, {"C", JobStatus::cancelled}, {"D1", JobStatus::completed},
                 {"D2", JobStatus::completed}, {"F", JobStatus::failed}, {"K", JobStatus::skipped}})
            jobs.push_back(test::job(id, status, MediaSource::file("/media/" + id + ".mov")));
        queue->enqueue(jobs);
    }
    // Each call makes a new manager over the same queue file. The first one gets the lock, and one
    // opened while it lives is read-only.
    std::unique_ptr<QueueManager> open() {
        QueueManager::Options options;
        options.workRoots = {dir / "work"};
        return std::make_unique<QueueManager>(QueueStore{dir / "queue.json"}, processor, nullptr, main, options);
    }
    std::set<std::string> allIDs() const {
        std::set<std::string> ids;
        for (const auto& job : model.jobs()) ids.insert(job.id);
        return ids;
    }
};

TEST(JobsModel, BadgesCountTheQueuedJobsWithoutTheCancelledOnes) {
    JobsModelHarness h;
    // Six jobs were enqueued but these counts add up to five, because C falls under none of them.
    EXPECT_EQ(h.model.counts(), (JobsModel::Counts{.queued = 1, .completed = 2, .keptAsIs = 1, .failed = 1}));
}

TEST(JobsModel, ClearingAListRemovesItsJobsAlone) {
    using Counts = JobsModel::Counts;
    const struct {
        JobsModel::Scope scope;
        Counts after;
    } cases[] = {
        {JobsModel::Scope::completed, {.queued = 1, .completed = 0, .keptAsIs = 1, .failed = 1}},
        {JobsModel::Scope::failed, {.queued = 1, .completed = 2, .keptAsIs = 1, .failed = 0}},
        {JobsModel::Scope::keptAsIs, {.queued = 1, .completed = 2, .keptAsIs = 0, .failed = 1}},
        {JobsModel::Scope::queue, {.queued = 1, .completed = 2, .keptAsIs = 1, .failed = 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.scope));
        // Clearing changes the stored list, so each scope starts from a fresh harness. For the
        // queue scope the expected counts equal the starting ones: the waiting job stays, and so
        // does the cancelled one.
        JobsModelHarness h;
        h.model.clear(c.scope);
        EXPECT_EQ(h.model.counts(), c.after);
        EXPECT_EQ(h.model.count(JobStatus::cancelled), 1);
    }
}

TEST(JobsModel, RetryAndCompressAgainTakeOnlyTheJobsTheyApplyTo) {
    JobsModelHarness h;
    // Every id is passed, so the model has to do the choosing. C, F and K join the waiting P,
    // which gives 4 queued, while the two completed jobs stay as they are.
    h.model.retry(h.allIDs());
    EXPECT_EQ(h.model.counts(), (JobsModel::Counts{.queued = 4, .completed = 2, .keptAsIs = 0, .failed = 0}));
    // The completed jobs remain in the list and two more are queued for them: 4 + 2 = 6 queued,
    // with completed still at 2.
    h.model.compressAgain(h.allIDs());
    EXPECT_EQ(h.model.counts(), (JobsModel::Counts{.queued = 6, .completed = 2, .keptAsIs = 0, .failed = 0}));
}

TEST(JobsModel, RemoveFromListNeedsAJobThatIsNotRunning) {
    const auto running = test::job("R", JobStatus::running);
    const struct {
        const char* name;
        std::vector<EncodeJob> jobs;
        bool removable;
    } cases[] = {
        {"running alone", {running}, false},
        {"running beside a waiting job", {running, test::job("P", JobStatus::pending)}, true},
        {"finished", {test::job("D", JobStatus::completed)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One job that is not running is enough to allow removal, even when a running job is
        // selected beside it.
        EXPECT_EQ(JobsModel::canRemove(c.jobs), c.removable);
    }
}

// The banner keeps saying why the queue cannot change, also after a refused change wrote its own problem.
TEST(JobsModel, TheBannerSaysWhyTheQueueIsReadOnly) {
    JobsModelHarness h;
    EXPECT_FALSE(h.model.problem());
    auto other = h.open(); // the lock is held by the first
    JobsModel readOnly(*other);
    ASSERT_TRUE(readOnly.isReadOnly());
    readOnly.remove({"P"});
    // Without an error from the refused removal, the comparison below would not show that the
    // read-only reason wins over it.
    ASSERT_TRUE(other->lastError());
    EXPECT_EQ(readOnly.problem(), other->readOnlyReason());
}

} // namespace
} // namespace shrinkwell
