// A job stopped mid-encode, by the user, by quitting, or by the process being killed: no partial copy
// or work folder stays after the next start, the original is untouched, and an interrupted job is
// pending again.
#include "JobTestSupport.h"

#include "model/settings/TranscodeConfig.h"
#include "runtime/MadePaths.h"
#include "runtime/WorkFolder.h"
#include "video/transcode/Transcoder.h"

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
    // Runs the job in a child process, the application, and kills it once `reached` holds (or after
    // five minutes). False when the child ended before it was killed.
    bool killedWhen(const EncodeJob& j, const QueueManager::Options& options, const std::function<bool()>& reached) {
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            try {
                // The application notes what it makes in the output root; its key is its own.
                const MadePaths::Use record(std::make_shared<MadePaths>(MadePaths::fileIn(store().path.parent_path()),
                                                                        std::vector{root}, "killed-application"));
                ManualMainQueue childMain;
                auto p = processor();
                QueueManager q(store(), p, nullptr, childMain, options);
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
        while (!reached() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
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
    ASSERT_TRUE(killedWhen(j, queueOptions(), [&] { return partialWritten() && queueNamesThePartial(); }))
        << "the application ended before it was killed";
    ASSERT_TRUE(partialWritten()) << "the encode never started";

    auto p = processor();
    const MadePaths::Use nextLaunch(std::make_shared<MadePaths>(MadePaths::fileIn(store().path.parent_path()), std::vector{root}));
    QueueManager next(store(), p, nullptr, main, queueOptions());
    EXPECT_EQ(byId(next, j.id).run.status, JobStatus::pending);
    EXPECT_TRUE(byId(next, j.id).run.wasInterrupted);
    expectNothingLeft();
}

// The quality search keeps its sample windows in a scratch folder of the work folder, as large as the
// samples; a kill while it holds them leaves the folder, and the next start removes it.
TEST_F(JobInterruption, AProcessKilledInItsQualitySearchLeavesNoScratchFolderAfterTheNextStart) {
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path work = WorkFolder::location();
    const auto scratchFolders = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with("Pressbloom-Quality-")) found.push_back(it->path());
        return found;
    };
    const auto windowsWritten = [&] {
        for (const auto& folder : scratchFolders())
            if (!fs::is_empty(folder)) return true;
        return false;
    };
    EncodeJob j = slowJob();
    j.profile.encoder = Encoder::hardware; // on a computer without one, so x265 searches
    j.profile.usesMeasuredQuality = true;
    j.profile.qualityLevel = QualityLevel::standard;
    auto options = queueOptions();
    options.workRoots = {work};
    options.leftoverAge = Seconds(0);
    HardwareEncoder::setCheck([] { return false; });
    const bool killed = killedWhen(j, options, windowsWritten);
    HardwareEncoder::setCheck({});
    ASSERT_TRUE(killed) << "the application ended before it was killed";
    ASSERT_FALSE(scratchFolders().empty()) << "the quality search never began";

    auto p = processor();
    QueueManager next(store(), p, nullptr, main, options);
    EXPECT_TRUE(pumpUntil([&] { return scratchFolders().empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(byId(next, j.id).run.status, JobStatus::pending);
    expectNothingLeft();
}

} // namespace
} // namespace shrinkwell
