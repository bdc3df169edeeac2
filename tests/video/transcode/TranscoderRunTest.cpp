// Running the encoder: quiet mode per run, progress, putting copies in place (a small script stands
// in for the real tools).
#include "video/transcode/Transcoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <sys/stat.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

using test::script;

// Stands in for the real governor and logs its calls as text, so a test can compare the whole
// history in one go. The mutex is needed because one test runs the same transcoder from two
// threads.
struct RecordingGovernor : EncoderGovernor {
    std::mutex mutex;
    std::vector<std::string> events;
    Token next = 1;
    Token attach(std::shared_ptr<ProcessControl> control) override {
        std::lock_guard lock(mutex);
        // A null control changes the text, so the exact comparisons below also prove that a run
        // hands over its process control.
        events.push_back("attach " + std::to_string(next) + (control ? "" : " without control"));
        return next++;
    }
    void detach(Token token) override {
        std::lock_guard lock(mutex);
        events.push_back("detach " + std::to_string(token));
    }
};

TEST(TranscoderRun, EncoderReportsProgressAndDetachesItsOwnRun) {
    test::TempDir dir;
    Transcoder t;
    t.tools.ffmpeg = script(dir / "ffmpeg", "echo frame=1\necho out_time_us=5000000\necho out_time_us=N/A\n"
                                            "echo progress=end\nexit 3\n");
    auto governor = std::make_shared<RecordingGovernor>();
    t.governor = governor;
    std::vector<TranscodeProgress> reports;
    // Of the script's four lines only out_time_us=5000000 yields a report: 5 s of the 10 s
    // duration gives 0.5 and "Encoding 50%". The N/A value must be skipped, not read as zero.
    auto result = t.runEncoder({"-progress", "pipe:1"}, Seconds{10.0}, "Encoding", [&](const TranscodeProgress& p) { reports.push_back(p); }, {});
    EXPECT_EQ(result.exitCode, 3); // returned, not thrown
    EXPECT_EQ(reports, (std::vector<TranscodeProgress>{{"Encoding 50%", 0.5}}));
    EXPECT_EQ(governor->events, (std::vector<std::string>{"attach 1", "detach 1"}));

    // Two runs at once each detach their own token.
    auto slow = script(dir / "slow", "sleep 0.2\n");
    // Both threads share one transcoder and governor, and the sleep makes their runs likely to
    // overlap.
    std::thread other([&] { t.runGoverned(slow, {}, {}, {}); });
    t.runGoverned(slow, {}, {}, {});
    other.join();
    // The first two events belong to the run above. The rest go in a multiset because the order
    // between the threads is not fixed, while a token detached twice would still show.
    std::multiset<std::string> events(governor->events.begin() + 2, governor->events.end());
    EXPECT_EQ(events, (std::multiset<std::string>{"attach 2", "attach 3", "detach 2", "detach 3"}));
}

TEST(TranscoderRun, CancelledRunStillDetaches) {
    test::TempDir dir;
    Transcoder t;
    auto governor = std::make_shared<RecordingGovernor>();
    t.governor = governor;
    std::stop_source stop;
    // exec replaces the shell with sleep, so stopping the process leaves no child waiting for 30
    // seconds.
    auto waiting = script(dir / "wait", "echo started\nexec sleep 30\n");
    Shell::RunOptions stopOnOutput;
    // Asking for the stop from the output callback means the process is already running when it is
    // cancelled.
    stopOnOutput.onStandardOutputLine = [&](const std::string&) { stop.request_stop(); };
    EXPECT_THROW(t.runGoverned(waiting, {}, stopOnOutput, stop.get_token()), CancelledError);
    EXPECT_EQ(governor->events, (std::vector<std::string>{"attach 1", "detach 1"}));
    // A program that cannot be started is reported as ShellError, distinct from a cancellation.
    EXPECT_THROW(t.runGoverned(dir / "missing", {}, {}, {}), ShellError);
}

TEST(TranscoderRun, FinishPutsCopiesInPlaceOrAside) {
    test::TempDir dir;
    auto output = dir / "Clip.mov";
    auto partial = Transcoder::partialPath(output);
    // Each run writes under a name of its own: the output's stem, a run part and "partial.mov".
    EXPECT_TRUE(std::regex_match(partial.filename().string(), std::regex(R"(Clip\.[0-9A-F]{8}\.partial\.mov)")))
        << partial.filename();
    EXPECT_NE(Transcoder::partialPath(output), partial);
    EXPECT_EQ(Transcoder::rejectedPath(output).filename(), "Clip.FAILED.mov");

    // Output and rejected copy both exist beforehand, so the failed report must replace the older
    // rejected file and leave the output untouched.
    test::writeFile(output, "old output");
    test::writeFile(dir / "Clip.FAILED.mov", "old rejected");
    test::writeFile(partial, "bad copy");
    ValidationReport failed;
    failed.errors = {"output codec: h264"};
    Transcoder::finish(failed, partial, output);
    EXPECT_EQ(test::readFile(output), "old output");
    EXPECT_EQ(test::readFile(dir / "Clip.FAILED.mov"), "bad copy");
    EXPECT_FALSE(fs::exists(partial));

    test::writeFile(partial, "good copy");
    // A report without errors counts as passed, and the partial file then replaces the existing
    // output.
    Transcoder::finish(ValidationReport{}, partial, output);
    EXPECT_EQ(test::readFile(output), "good copy");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_THROW(Transcoder::finish(ValidationReport{}, partial, output), Error); // nothing to move
}

} // namespace
} // namespace shrinkwell

