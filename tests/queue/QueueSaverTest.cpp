// Saves on a worker thread: bursts coalesce, failures come back in order, nothing is lost at exit,
// and a kill mid-save leaves a whole file.
#include "QueueTestSupport.h"

#include "queue/QueueSaver.h"
#include "runtime/Json.h"

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

// A writer that records the job texts of each write and can be held mid-write; a write of two
// jobs fails. It hands back no file, so the saver keeps every text.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    std::vector<std::vector<std::string>> written;

    QueueSaver::Write function() {
        return [this](const std::vector<QueueStore::JobText>& texts, const UniqueFd&) {
            std::unique_lock lock(mutex);
            auto& copy = written.emplace_back();
            for (const auto& text : texts) copy.push_back(*std::get<const std::string*>(text));
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return !holding; });
            if (texts.size() == 2) throw Error("The disk is full.");
            return QueueStore::StoredFile{};
        };
    }
    bool waitForWrites(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return written.size() >= n; });
    }
    size_t writes() {
        std::lock_guard lock(mutex);
        return written.size();
    }
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

EncodeJob named(const std::string& id, const std::string& stage = "") {
    EncodeJob job;
    job.id = id;
    job.run.stage = stage;
    return job;
}

// A change that adds jobs j0 … j<n-1> to a list of the first `listed` of them.
QueueSaver::Change adding(size_t from, size_t to, size_t listed) {
    QueueSaver::Change change;
    for (size_t i = from; i < to; ++i) change.jobs.push_back(named("j" + std::to_string(i)));
    change.order.emplace();
    for (size_t i = 0; i < listed; ++i) change.order->push_back("j" + std::to_string(i));
    return change;
}

std::vector<std::string> textsOf(JobsView jobs) {
    std::vector<std::string> texts;
    for (const auto& job : jobs) texts.push_back(QueueStore::jobText(job));
    return texts;
}

} // namespace

TEST(QueueSaver, ChangesDuringAWriteAreMergedIntoOneMoreWriteOfTheNewestState) {
    HeldWriter writer;
    QueueSaver saver(writer.function(), nullptr, std::chrono::milliseconds(0));
    saver.submit(adding(0, 3, 3));
    ASSERT_TRUE(writer.waitForWrites(1));
    // The first write is held: submitting must not wait for it.
    saver.submit(adding(3, 5, 5));
    saver.submit({.jobs = {named("j1", "Encoding")}});
    saver.submit({.jobs = {named("j4", "Starting")}, .order = std::vector<std::string>{"j4", "j0", "j1", "j3"}});
    saver.submit({.jobs = {named("j4", "Encoding")}});
    // Added at the end after the new order, in two changes.
    saver.submit({.jobs = {named("j5")}, .appended = {"j5"}});
    saver.submit({.jobs = {named("j6")}, .appended = {"j6"}});
    writer.release();
    auto result = saver.flush();
    EXPECT_EQ(result.number, 7u);
    EXPECT_EQ(result.failure, std::nullopt);
    ASSERT_EQ(writer.written.size(), 2u);
    EXPECT_EQ(writer.written[0], textsOf({named("j0"), named("j1"), named("j2")}));
    EXPECT_EQ(writer.written[1], textsOf({named("j4", "Encoding"), named("j0"), named("j1", "Encoding"), named("j3"),
                                          named("j5"), named("j6")}))
        << "the newest state of each job, in the newest order with the jobs added after it, without the job that left";
}

// Jobs that left are handed over by id, without the whole order: they leave whatever was handed
// over before them (the ids added at the end, their own newest state) and nothing after them.
TEST(QueueSaver, JobsThatLeftLeaveWhatCameBeforeThemAndNothingAfter) {
    HeldWriter writer;
    QueueSaver saver(writer.function(), nullptr, std::chrono::milliseconds(0));
    saver.submit(adding(0, 3, 3));
    ASSERT_TRUE(writer.waitForWrites(1));
    saver.submit({.jobs = {named("j3")}, .appended = {"j3"}});
    saver.submit({.jobs = {named("j1", "Encoding")}});
    saver.submit({.removed = {"j1", "j3"}});
    saver.submit({.jobs = {named("j4")}, .appended = {"j4"}});
    writer.release();
    EXPECT_EQ(saver.flush().failure, std::nullopt);
    saver.submit({.removed = {"j0"}});
    saver.flush();
    ASSERT_EQ(writer.written.size(), 3u);
    EXPECT_EQ(writer.written[1], textsOf({named("j0"), named("j2"), named("j4")}));
    EXPECT_EQ(writer.written[2], textsOf({named("j2"), named("j4")}));
}

// A change that arrives while a write runs is not announced to the worker (it would only wake it
// from its pace): the worker finds it once the write ends and writes it without a flush.
TEST(QueueSaver, AChangeDuringAWriteIsWrittenAfterItWithoutAFlush) {
    HeldWriter writer;
    QueueSaver saver(writer.function(), nullptr, std::chrono::milliseconds(0));
    saver.submit(adding(0, 1, 1));
    ASSERT_TRUE(writer.waitForWrites(1));
    saver.submit({.jobs = {named("j1")}, .appended = {"j1"}});
    writer.release();
    ASSERT_TRUE(writer.waitForWrites(2)) << "the change waiting behind the write is written in seconds";
    std::lock_guard lock(writer.mutex);
    EXPECT_EQ(writer.written[1], textsOf({named("j0"), named("j1")}));
}

// The list a queue loaded is adopted unwritten; the first change after it writes the whole list,
// the change's jobs in their newest state and the ones it added after the others.
TEST(QueueSaver, AnAdoptedListIsWrittenOnlyWithTheFirstChange) {
    HeldWriter writer;
    writer.release();
    {
        QueueSaver saver(writer.function(), nullptr, std::chrono::milliseconds(0));
        saver.adopt({named("j0"), named("j1"), named("j2")});
        EXPECT_EQ(saver.flush().number, 0u);
        EXPECT_EQ(writer.writes(), 0u);
        saver.submit({.jobs = {named("j1", "Encoding"), named("j3")}, .appended = {"j3"}});
        saver.flush();
    }
    ASSERT_EQ(writer.written.size(), 1u) << "nothing more at the end";
    EXPECT_EQ(writer.written[0], textsOf({named("j0"), named("j1", "Encoding"), named("j2"), named("j3")}));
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
        saver.submit(adding(0, 1, 1));
        EXPECT_EQ(saver.flush().failure, std::nullopt);
        saver.submit(adding(1, 2, 2));
        EXPECT_EQ(saver.flush().failure, "The disk is full.");
        saver.submit(adding(2, 3, 3)); // the destructor writes it
    }
    ASSERT_EQ(writer.written.size(), 3u);
    EXPECT_EQ(writer.written[2].size(), 3u);
    ASSERT_EQ(outcomes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(outcomes[i].number, i + 1);
    EXPECT_EQ(outcomes[1].failure, "The disk is full.");
}

TEST(QueueSaver, PacedWritesStillWriteTheLastStateAndAPathAtOnce) {
    HeldWriter writer;
    writer.release();
    {
        QueueSaver saver(writer.function(), nullptr, std::chrono::hours(1));
        saver.submit(adding(0, 1, 1));
        ASSERT_TRUE(writer.waitForWrites(1)) << "the first change is written at once";
        saver.submit({.jobs = {named("j0", "Writing")}, .urgent = true});
        ASSERT_TRUE(writer.waitForWrites(2)) << "an urgent change skips the wait";
        for (size_t n = 2; n <= 50; ++n) saver.submit(adding(n - 1, n, n));
        EXPECT_EQ(writer.writes(), 2u) << "the rest waits for the pace";
    }
    ASSERT_EQ(writer.written.size(), 3u) << "merged into one write at the end";
    EXPECT_EQ(writer.written[2].size(), 50u);
    EXPECT_EQ(writer.written[2][0], QueueStore::jobText(named("j0", "Writing")));
}

TEST_F(QueueFixture, TheLastChangeOfABurstReachesTheFileWithoutAnotherChange) {
    auto q = makeQueue();
    for (int i = 0; i < 50; ++i) q->enqueue({job("j" + std::to_string(i))});
    q->cancel({idOf("j7")});
    bool saved = false;
    for (int i = 0; i < 600 && !saved; ++i) { // the saver's pace is a fraction of a second
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto loaded = store().load().jobs;
        saved = loaded.size() == 50 && loaded[7].run.status == JobStatus::cancelled;
    }
    EXPECT_TRUE(saved);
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

// A long list's texts are not kept: a save copies the jobs that did not change from the file the
// queue loaded or last wrote, byte for byte as they stand there, and writes the others anew: a job
// changed by the program, one a kill left running, one whose old warning was reworded on loading.
TEST_F(QueueFixture, ASaveCopiesTheUnchangedJobsFromTheFileAndWritesTheChangedOnes) {
    std::vector<EncodeJob> stored;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) stored.push_back(job(name));
    stored[2].run.status = JobStatus::running;
    stored[3].result.warnings = {"Not copied: people and edits \u2014 there is no public API for them. Photos recognises "
                                 "faces in the copy on its own; the copy is made from the rendered video, so edits are "
                                 "baked in and cannot be reverted."};
    // As another writer may have spaced them: the copies must keep each text's own bytes.
    std::vector<std::string> texts;
    for (const auto& j : stored) texts.push_back(dumpJson(Json(j)));
    texts[0].insert(texts[0].find(",\"source\""), " ");
    texts[5].insert(texts[5].find(",\"source\""), "\n ");
    writeFile(store().path, "{ \"version\": 1,\n \"jobs\": [" + texts[0] + ",\n  " + texts[1] + "," + texts[2] + "," +
                                texts[3] + "," + texts[4] + " ,  " + texts[5] + "\n]\n}\n");

    auto q = makeQueue();
    q->flush(); // the recovered job is written at once
    q->cancel({idOf("e")});
    q->flush();
    const auto& now = q->jobs();
    ASSERT_EQ(now.size(), 6u);
    const std::string expected = "{\"version\":1,\"jobs\":[" + texts[0] + "," + texts[1] + "," + QueueStore::jobText(now[2]) +
                                 "," + QueueStore::jobText(now[3]) + "," + QueueStore::jobText(now[4]) + "," + texts[5] + "]}";
    EXPECT_EQ(readFile(store().path), expected);
    EXPECT_EQ(now[2].run.status, JobStatus::pending);
    EXPECT_TRUE(now[3].result.warnings.empty());

    // The next save copies from the file the last one wrote, moves and all.
    q->moveToTop({idOf("f")});
    q->retry({idOf("e")});
    q->flush();
    EXPECT_EQ(q->lastError(), std::nullopt);
    EXPECT_EQ(store().load().jobs.copies(), now.copies());
    const std::string again = readFile(store().path);
    EXPECT_NE(again.find(texts[5] + "," + texts[0] + "," + texts[1] + ","), std::string::npos) << again;
}

// The file a save copies from changed under it (never by us): the save fails with a sentence, and
// the whole list, which the queue holds, is written again at once.
TEST_F(QueueFixture, ASaveWhoseFileChangedUnderItWritesTheWholeListAgain) {
    std::vector<EncodeJob> stored;
    for (int i = 0; i < 20; ++i) stored.push_back(job("j" + std::to_string(i)));
    store().save(stored);
    auto q = makeQueue();
    q->flush();
    fs::resize_file(store().path, 100); // the same file, cut short
    q->cancel({idOf("j3")});
    q->flush();
    ASSERT_TRUE(q->lastError().has_value());
    EXPECT_NE(q->lastError()->find("saved again in full"), std::string::npos) << *q->lastError();
    q->flush();
    EXPECT_EQ(q->lastError(), std::nullopt);
    EXPECT_EQ(store().load().jobs.copies(), q->jobs().copies());
}
