// A queue file read on a worker: what is asked for while it loads waits for its jobs, nothing is
// lost or doubled, and a quit meanwhile leaves the file as long as it was.
#include "QueueTestSupport.h"
#include "runtime/Uuid.h"

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

struct QueueLoad : QueueFixture {
    // Two finished jobs and two waiting ones, one of them left running by a kill.
    std::vector<EncodeJob> stored() {
        std::vector<EncodeJob> jobs{job("done1"), job("wait1"), job("done2"), job("wait2")};
        for (auto* j : {&jobs[0], &jobs[2]}) {
            j->run.status = JobStatus::completed;
            j->run.finishedAt = baseTime();
        }
        jobs[3].run.status = JobStatus::running;
        return jobs;
    }
    std::unique_ptr<QueueManager> makeLoadingQueue(size_t enqueueSlice = QueueManager::defaultEnqueueSlice) {
        auto o = options();
        o.loadOnWorker = true;
        o.enqueueSlice = enqueueSlice;
        return std::make_unique<QueueManager>(store(), processor, nullptr, main, o);
    }
    static std::vector<std::string> ids(JobsView jobs) {
        std::vector<std::string> out;
        for (const auto& j : jobs) out.push_back(j.id);
        return out;
    }
};

} // namespace

// Whatever is asked for before the loaded jobs arrived applies to them, and jobs enqueued meanwhile
// follow them, each once, in the list and in the file.
TEST_F(QueueLoad, WhatIsAskedForWhileTheFileLoadsWaitsForItsJobs) {
    struct Case {
        const char* name;
        std::function<void(QueueManager&, QueueLoad&)> ask;
        std::vector<std::string> expected; // the list after, by id
    };
    const auto loaded = names({"done1", "wait1", "done2", "wait2"});
    const std::vector<Case> cases{
        {"enqueue",
         [](QueueManager& q, QueueLoad& t) {
             EXPECT_EQ(q.enqueue({t.job("new1"), t.job("new2")}), 2);
         },
         names({"done1", "wait1", "done2", "wait2", "new1", "new2"})},
        // The item of a loaded waiting job is busy: no second job for it.
        {"enqueue of a waiting item",
         [](QueueManager& q, QueueLoad& t) {
             auto again = t.job("wait1");
             again.id = idOf("wait1 again");
             EXPECT_EQ(q.enqueue({again, t.job("new1")}), 1);
         },
         names({"done1", "wait1", "done2", "wait2", "new1"})},
        {"clear completed", [](QueueManager& q, QueueLoad&) { q.clearCompleted(); }, names({"wait1", "wait2"})},
        {"move to top", [](QueueManager& q, QueueLoad&) { q.moveToTop({idOf("wait2")}); },
         names({"wait2", "done1", "wait1", "done2"})},
        {"start", [](QueueManager& q, QueueLoad&) { q.start(); }, loaded},
        {"flush", [](QueueManager& q, QueueLoad&) { q.flush(); }, loaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "storage");
        store().save(stored());
        auto q = makeLoadingQueue();
        std::vector<JobListChange> changes;
        auto connection = q->jobsChanged.connect([&](const JobListChange& change) { changes.push_back(change); });
        ASSERT_TRUE(q->isLoading());
        EXPECT_TRUE(q->jobs().empty());
        c.ask(*q, *this);
        EXPECT_FALSE(q->isLoading());
        EXPECT_EQ(ids(q->jobs()), c.expected);
        // The loaded jobs came first, as one insertion.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes[0], JobListChange{.inserted = loaded});
        // The worker's own turn finds them taken over already.
        main.pump();
        EXPECT_EQ(ids(q->jobs()), c.expected);
        q->flush();
        EXPECT_EQ(ids(store().load().jobs), c.expected);
        q.reset();
        main.pump();
    }
}

// Unasked, the jobs arrive in a later turn of the main queue as one insertion; the one a kill left
// running waits again, and the file says so.
TEST_F(QueueLoad, TheLoadedJobsArriveAsOneInsertion) {
    store().save(stored());
    auto q = makeLoadingQueue();
    std::vector<JobListChange> changes;
    auto connection = q->jobsChanged.connect([&](const JobListChange& change) { changes.push_back(change); });
    bool loadedSeen = false;
    q->whenLoaded([&] { loadedSeen = !q->jobs().empty(); });
    ASSERT_TRUE(pumpUntil([&] { return !q->isLoading(); }));
    EXPECT_TRUE(loadedSeen);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], JobListChange{.inserted = names({"done1", "wait1", "done2", "wait2"})});
    EXPECT_EQ(q->pendingCount(), 2);
    q->flush();
    EXPECT_EQ(store().load().jobs[3].run.status, JobStatus::pending);
}

// A quit before the jobs arrived writes no shorter file: untouched when nothing was asked, the
// loaded jobs and then the new ones when jobs were enqueued (some still on their way in).
TEST_F(QueueLoad, AQuitWhileTheFileLoadsKeepsEveryStoredJob) {
    struct Case {
        const char* name;
        bool enqueue;
    };
    for (const Case& c : {Case{"nothing asked", false}, Case{"jobs enqueued", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "storage");
        store().save(stored());
        const std::string before = readFile(store().path);
        {
            auto q = makeLoadingQueue(1);
            if (c.enqueue) {
                EXPECT_EQ(q->enqueue({job("new1"), job("new2"), job("new3")}), 1); // one slice joins at once
            }
        }
        main.pump();
        if (!c.enqueue) {
            EXPECT_EQ(readFile(store().path), before);
            continue;
        }
        EXPECT_EQ(ids(store().load().jobs), names({"done1", "wait1", "done2", "wait2", "new1", "new2", "new3"}));
    }
}

// A damaged file read on the worker is kept aside with its sentence, and the queue goes on empty.
TEST_F(QueueLoad, ADamagedFileIsKeptAsideWithItsSentence) {
    writeFile(store().path, "{not json");
    auto q = makeLoadingQueue();
    ASSERT_TRUE(pumpUntil([&] { return !q->isLoading(); }));
    ASSERT_TRUE(q->lastError().has_value());
    EXPECT_NE(q->lastError()->find("could not be read"), std::string::npos) << *q->lastError();
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir / "storage"))
        if (e.path().filename().string().rfind("queue.json.unreadable-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), "{not json");
    EXPECT_FALSE(q->isReadOnly());
    EXPECT_EQ(q->enqueue({job("new1")}), 1);
    q->flush();
    EXPECT_EQ(ids(store().load().jobs), names({"new1"}));
    EXPECT_EQ(readFile(aside[0]), "{not json");
}

// The start-up sweep runs after the jobs arrived: what a loaded job names stays, the rest goes.
TEST_F(QueueLoad, TheSweepKeepsWhatTheLoadedJobsName) {
    auto failed = job("failed");
    failed.run.status = JobStatus::failed;
    const fs::path named = dir / "work" / ("originals-" + makeUuid()) / "IMG_1.heic";
    const fs::path unnamed = dir / "work" / ("originals-" + makeUuid()) / "IMG_2.heic";
    failed.result.originalPath = named.string();
    writeFile(named, "original");
    writeFile(unnamed, "left over");
    store().save({failed});
    auto o = options();
    o.loadOnWorker = true;
    o.leftoverAge = Seconds(0);
    QueueManager q(store(), processor, nullptr, main, o);
    ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
    EXPECT_EQ(readFile(named), "original");
    EXPECT_FALSE(fs::exists(unnamed));
}
