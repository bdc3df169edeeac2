// Saves on a worker thread: bursts coalesce, failures come back in order, nothing is lost at exit,
// and a kill mid-save leaves a whole file.
#include "QueueTestSupport.h"

#include "queue/QueueSaver.h"

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

// A writer that records the size of each snapshot and can be held mid-write.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    std::vector<size_t> written;

    QueueSaver::Write function() {
        return [this](const std::vector<EncodeJob>& jobs) {
            std::unique_lock lock(mutex);
            written.push_back(jobs.size());
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return !holding; });
            if (jobs.size() == 2) throw Error("The disk is full.");
        };
    }
    bool waitForWrites(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return written.size() >= n; });
    }
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

} // namespace

TEST(QueueSaver, ABurstDuringAWriteCostsOneMoreWriteOfTheNewestSnapshot) {
    HeldWriter writer;
    QueueSaver saver(writer.function(), nullptr);
    saver.submit(std::vector<EncodeJob>(1));
    ASSERT_TRUE(writer.waitForWrites(1));
    // The first write is held: submitting must not wait for it.
    for (size_t n = 3; n <= 10; ++n) saver.submit(std::vector<EncodeJob>(n));
    writer.release();
    auto result = saver.flush();
    EXPECT_EQ(result.number, 9u);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(writer.written, (std::vector<size_t>{1, 10}));
}

TEST(QueueSaver, OutcomesComeInOrderAndTheLastChangeIsWrittenAtTheEnd) {
    HeldWriter writer;
    writer.release();
    std::mutex mutex;
    std::vector<QueueSaver::Result> outcomes;
    {
        QueueSaver saver(writer.function(), [&](const QueueSaver::Result& r) {
            std::lock_guard lock(mutex);
            outcomes.push_back(r);
        });
        EXPECT_EQ(saver.flush().number, 0u) << "nothing to wait for";
        saver.submit(std::vector<EncodeJob>(1));
        EXPECT_EQ(saver.flush().failure, std::nullopt);
        saver.submit(std::vector<EncodeJob>(2));
        EXPECT_EQ(saver.flush().failure, "The disk is full.");
        saver.submit(std::vector<EncodeJob>(3)); // the destructor writes it
    }
    EXPECT_EQ(writer.written, (std::vector<size_t>{1, 2, 3}));
    ASSERT_EQ(outcomes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(outcomes[i].number, i + 1);
    EXPECT_EQ(outcomes[1].failure, "The disk is full.");
}

TEST_F(QueueFixture, AQueueGoneMidBurstHasSavedItsLastChange) {
    {
        auto q = makeQueue();
        for (int i = 0; i < 50; ++i) q->enqueue({job("j" + std::to_string(i))});
    }
    EXPECT_EQ(store().load().jobs.size(), 50u);
}

TEST_F(QueueFixture, AKillDuringSavesLeavesTheOldOrTheNewWholeFile) {
    std::vector<EncodeJob> many;
    for (int i = 0; i < 1000; ++i) many.push_back(job("j" + std::to_string(i)));
    store().save(many);
    std::mt19937 random(15);
    for (int round = 0; round < 10; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ManualMainQueue childMain;
            ScriptedProcessor childProcessor;
            auto options = this->options();
            options.now = [&] { return baseTime() + childMain.now(); };
            QueueManager q(store(), childProcessor, nullptr, childMain, options);
            for (int i = 0;; ++i) {
                q.enqueue({job("r" + std::to_string(round) + "-" + std::to_string(i))});
                childMain.pump();
            }
        }
        usleep(std::uniform_int_distribution<useconds_t>(20000, 150000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        auto loaded = store().load();
        EXPECT_EQ(loaded.problem, std::nullopt) << "round " << round;
        EXPECT_GE(loaded.jobs.size(), 1000u) << "round " << round;
    }
}
