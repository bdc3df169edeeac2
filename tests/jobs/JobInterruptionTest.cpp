// A job stopped mid-encode, by the user, by quitting, or by the process being killed: no partial copy
// stays, the original is untouched, and an interrupted job is pending again at the next start.
#include "JobTestSupport.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

class JobInterruption : public test::JobRun {
protected:
    fs::path source;
    std::string original;
    fs::path output = root / "Compressed" / "Long__Pressbloom.mov";

    void SetUp() override {
        test::JobRun::SetUp();
        if (IsSkipped()) return;
        // Long enough that the encode is still running when the test acts.
        const fs::path from = clip("jobs-long.mov", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=8",
                                                     "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
        if (from.empty()) GTEST_SKIP() << "ffmpeg could not make the clip";
        source = placed(from, "Long.mov");
        original = digest(source);
    }
    EncodeJob slowJob() const {
        EncodeJob j = job(source);
        j.profile.x265Preset = "medium";
        return j;
    }
    bool partialWritten() const { return !test::partialFiles(output.parent_path()).empty(); }
    bool queueNamesThePartial() const {
        std::error_code ec;
        return fs::exists(store().path, ec) && test::readFile(store().path).find("partialPath") != std::string::npos;
    }
    void expectNothingLeft() {
        EXPECT_FALSE(partialWritten());
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(digest(source), original);
        EXPECT_TRUE(journal().empty()); // a stop is no step of the job
    }
};

TEST_F(JobInterruption, CancellingOrQuittingMidEncodeLeavesNoPartialCopy) {
    auto p = processor();
    const EncodeJob j = slowJob();
    {
        QueueManager q(store(), p, nullptr, main, queueOptions());
        q.enqueue({j});
        q.start();
        ASSERT_TRUE(pumpUntil([&] { return partialWritten(); }));
        q.cancelCurrent();
        ASSERT_TRUE(pumpUntil([&] { return !q.isActive(); }));
        EXPECT_EQ(byId(q, j.id).run.status, JobStatus::cancelled);
        expectNothingLeft();

        // Quitting while it runs again: the queue stops the job and waits for it.
        q.retry({j.id});
        q.start();
        ASSERT_TRUE(pumpUntil([&] { return partialWritten() && queueNamesThePartial(); }));
    }
    expectNothingLeft();
    QueueManager next(store(), p, nullptr, main, queueOptions());
    EXPECT_EQ(byId(next, j.id).run.status, JobStatus::pending);
    EXPECT_TRUE(byId(next, j.id).run.wasInterrupted);
}

TEST_F(JobInterruption, AProcessKilledMidEncodeLeavesTheJobPendingAndNoPartialCopy) {
    const EncodeJob j = slowJob();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The application, until it is killed.
        try {
            ManualMainQueue childMain;
            auto p = processor();
            QueueManager q(store(), p, nullptr, childMain, queueOptions());
            q.enqueue({j});
            q.start();
            for (;;) {
                childMain.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!(partialWritten() && queueNamesThePartial()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the application ended before it was killed";
    ASSERT_TRUE(partialWritten()) << "the encode never started";

    auto p = processor();
    QueueManager next(store(), p, nullptr, main, queueOptions());
    EXPECT_EQ(byId(next, j.id).run.status, JobStatus::pending);
    EXPECT_TRUE(byId(next, j.id).run.wasInterrupted);
    expectNothingLeft();
}

} // namespace
} // namespace shrinkwell
