// VMAF runs: their pure pieces (sizes, escaping, logs, ffmpeg command) and real scores of small
// generated clips through the application's scorer.
#include "video/quality/VmafMeasurement.h"

#include "QualityTestSupport.h"
#include "TestSupport.h"
#include "runtime/AtomicFile.h"
#include "runtime/WorkFolder.h"
#include "tools/MediaProbe.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/Transcoder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Screen = QualityTarget::Screen;

// Returns an empty string when nothing was thrown, so comparing with a sentence also fails if the
// expected error is missing.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(VmafMeasurement, ComparisonSizes) {
    struct Case {
        int w, h, rotation;
        Screen screen;
        // Larger pictures are shrunk to the screen and smaller ones are never enlarged. Sides are
        // even and at least 2: 4096x2160 scales to 1920x1012.5, which becomes 1012. A quarter turn
        // swaps the sides, and an unknown width of 0 leaves the size as it is.
        FrameSize expected;
    } cases[] = {
        {3840, 2160, 0, Screen::hd, {1920, 1080}}, {3840, 2160, 0, Screen::uhd, {3840, 2160}},
        {4096, 2160, 0, Screen::hd, {1920, 1012}}, {1280, 720, 0, Screen::hd, {1280, 720}},
        {1920, 1080, 90, Screen::hd, {1080, 1920}}, {1920, 1080, -270, Screen::hd, {1080, 1920}},
        {1, 1, 0, Screen::hd, {2, 2}},            {0, 720, 0, Screen::hd, {0, 720}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.rotation));
        ProbeResult info;
        info.width = c.w;
        info.height = c.h;
        info.rotation = c.rotation;
        EXPECT_EQ(VmafMeasurement::comparisonSize(info, c.screen), c.expected);
    }
}

TEST(VmafMeasurement, FilterValues) {
    // The value is parsed twice, first by the filter graph, which removes the quotes, and then by
    // the filter's options, which need the backslash before the colon.
    EXPECT_EQ(VmafMeasurement::filterValue("/tmp/a:b"), "'/tmp/a\\:b'");
    // A quote cannot stand inside a quoted part, so the quoting closes, adds an escaped quote and
    // opens again. The graph reads this as it\'s and the option parser then as it's.
    EXPECT_EQ(VmafMeasurement::filterValue("it's"), "'it\\'\\''s'");
    EXPECT_EQ(VmafMeasurement::filterValue("[a],b;c\\"), "'\\[a\\]\\,b\\;c\\\\'");
}

TEST(VmafMeasurement, ParsesLogs) {
    const std::string pooled = R"({"frames": [{"frameNum": 0, "metrics": {"vmaf": 90}}, {"frameNum": 1, "metrics": {"vmaf": 80}},
        {"frameNum": 2, "metrics": {}}, {"frameNum": 3, "metrics": {"vmaf": 100}}, {"frameNum": 4, "metrics": {"vmaf": 70}}],
        "pooled_metrics": {"vmaf": {"mean": 77.5}}})";
    auto score = VmafMeasurement::parseLog(pooled, 2);
    // Frame 2 has no score and is skipped, not counted as 0.
    EXPECT_EQ(score.frames, 4);
    EXPECT_DOUBLE_EQ(score.mean, 77.5); // the pooled mean wins over the frames' average
    // Windows of two scored frames give (90 + 80) / 2 = 85 and (100 + 70) / 2 = 85.
    EXPECT_DOUBLE_EQ(score.worstSecond, 85);
    // Without pooled metrics the mean is the average of the frames.
    auto plain = VmafMeasurement::parseLog(R"({"frames": [{"metrics": {"vmaf": 90}}, {"metrics": {"vmaf": 80}}]})", 1);
    EXPECT_DOUBLE_EQ(plain.mean, 85);

    // A log of the wrong shape is unreadable, whereas a well-formed one without a single score has
    // its own message.
    struct Case {
        std::string log, error;
    } cases[] = {
        {"not json", "Could not verify video quality: Unreadable VMAF log."},
        {R"({"frames": {}})", "Could not verify video quality: Unreadable VMAF log."},
        {R"([1, 2])", "Could not verify video quality: Unreadable VMAF log."},
        {R"({"frames": [{"metrics": {}}]})", "Could not verify video quality: VMAF log has no frames."},
    };
    for (auto& c : cases) EXPECT_EQ(errorOf([&] { VmafMeasurement::parseLog(c.log, 1); }), c.error) << c.log;
}

TEST(VmafMeasurement, FFmpegCommand) {
    EXPECT_EQ(VmafMeasurement::neighbourSelection(1), (std::pair<std::string, int>{"", 1}));
    EXPECT_EQ(VmafMeasurement::neighbourSelection(2), (std::pair<std::string, int>{"", 2}));
    // Only frames 0, 4, 8 and so on are to be scored, but VMAF's motion feature also needs their
    // direct neighbours. Dropping the frames with n mod 4 = 2 leaves 0, 1, 3, 4, 5, 7, 8, of which
    // every third is 0, 4, 8. Steps 1 and 2 already keep all neighbours and need no selection.
    EXPECT_EQ(VmafMeasurement::neighbourSelection(4),
              (std::pair<std::string, int>{"lt(mod(n,4),2)+eq(mod(n,4),3)", 3}));
    // Both ends of between are inclusive, and the sum is nonzero when a frame lies in at least one
    // range.
    EXPECT_EQ(VmafMeasurement::rangeSelection({{0, 12}, {100, 113}}), "between(n,0,12)+between(n,100,113)");

    // The screen picks the model, not the comparison size: uhd gives the 4K model although the
    // pictures are 1920x1080.
    VmafMeasurement::FFmpegRun run{"/v/in.mov", "/v/copy.mov", "/tmp/log:1.json", {1920, 1080}, Screen::uhd, 4, 0.0,
                                   "between(n,0,12)", 1, false};
    // The seek stands before the first input only, so it moves the original and leaves the copy at
    // its start. Both sides get the same selection and restart their timestamps at zero, which
    // keeps them paired. libvmaf expects the distorted picture first and the reference second.
    const std::vector<std::string> expected{
        "-nostdin", "-v", "error", "-ss", "0.0", "-threads", "4", "-i", "/v/in.mov", "-threads", "4", "-i",
        "/v/copy.mov", "-filter_complex_threads", "4", "-filter_complex",
        "[0:v:0]select='between(n,0,12)',setparams=color_primaries=unknown:color_trc=unknown:colorspace=unknown,"
        "scale=1920:1080:flags=lanczos,format=yuv420p,settb=AVTB,setpts=PTS-STARTPTS[ref];"
        "[1:v:0]select='between(n,0,12)',setparams=color_primaries=unknown:color_trc=unknown:colorspace=unknown,"
        "scale=1920:1080:flags=bicubic,format=yuv420p,settb=AVTB,setpts=PTS-STARTPTS[dis];"
        "[dis][ref]libvmaf=model=version=vmaf_4k_v0.6.1:n_threads=4:n_subsample=1:shortest=1"
        ":log_fmt=json:log_path='/tmp/log\\:1.json'",
        "-an", "-f", "null", "-"};
    EXPECT_EQ(VmafMeasurement::ffmpegArguments(run), expected);

    run.sampleStart = 12.5;
    run.nearestSync = true;
    run.selection.clear();
    auto args = VmafMeasurement::ffmpegArguments(run);
    // The seek goes one microsecond early, so that rounding cannot skip the frame at exactly 12.5
    // seconds. A start of 0 stays 0.
    EXPECT_EQ(args[4], "12.499999");
    EXPECT_NE(args[16].find(":shortest=1:ts_sync_mode=nearest:log_fmt=json"), std::string::npos);
    // An empty selection must leave the filter out altogether, since an empty expression would not
    // be valid.
    EXPECT_EQ(args[16].find("select"), std::string::npos);
}

// Real runs through shrinkwell-vmaf, as on this system's ffmpeg without libvmaf.
class VmafRuns : public test::WithQualityTools {
protected:
    void SetUp() override {
        WithQualityTools::SetUp();
        // The skip in the base class only returns from its own SetUp, so without this check the
        // clips would be made with missing tools.
        if (IsSkipped()) return;
        // Two seconds at 30 frames per second give the 60 frames that the tests count on. Both
        // copies are encoded from this clip, so it has to be made first.
        source = test::generatedMedia("quality-source-320.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2",
                                                                 "-c:v", "libx264", "-crf", "10", "-pix_fmt", "yuv420p"});
        copy = test::generatedMedia("quality-copy-320.mov", {"-i", source.string(), "-c:v", "libx265", "-crf", "30",
                                                             "-x265-params", "log-level=error", "-tag:v", "hvc1"});
        halfRate = test::generatedMedia("quality-half-rate-320.mov", {"-i", source.string(), "-vf", "fps=15", "-c:v",
                                                                      "libx265", "-crf", "30", "-x265-params", "log-level=error"});
        // An empty path means a clip could not be made. This comes before the probe, which needs
        // the source.
        if (source.empty() || copy.empty() || halfRate.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
        info = MediaProbe{tools}.probe(source, {});
    }
    Transcoder transcoder() const { return Transcoder{tools, {}, nullptr}; }

    fs::path source, copy, halfRate;
    ProbeResult info;
};

TEST_F(VmafRuns, ScoresWholeCopiesSamplesAndFrameRanges) {
    const Transcoder t = transcoder();
    const VmafMeasurement m(t);
    auto every = m.score(source, copy, info, Screen::hd, std::nullopt, 1, {});
    EXPECT_EQ(every.frames, 60);
    // The bounds are wide because the exact score depends on the encoder.
    EXPECT_GT(every.mean, 60);
    EXPECT_LT(every.mean, 99);
    auto stepped = m.score(source, copy, info, Screen::hd, std::nullopt, 4, {});
    // 60 frames at a step of 4 give 15 scores.
    EXPECT_EQ(stepped.frames, 15);
    EXPECT_NEAR(stepped.mean, every.mean, 3);

    auto frames = m.frames(source, copy, info, Screen::hd, {{0, 3}, {20, 25}}, {});
    // Inclusive ranges give 4 + 6 scores, keyed by the requested frame numbers and not by their
    // position among the selected frames.
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_TRUE(frames.count(0) && frames.count(3) && frames.count(20) && frames.count(25));
    EXPECT_TRUE(m.frames(source, copy, info, Screen::hd, {}, {}).empty());
}

TEST_F(VmafRuns, PairsALoweredFrameRateByTime) {
    // Every other frame of the original: paired by number the copy would meet later moments
    // of the original and score 60 points lower than the same copy at the full rate. (At half
    // the rate each frame gets more bits, so it may score higher.)
    const Transcoder t = transcoder();
    const VmafMeasurement m(t);
    const auto full = m.score(source, copy, info, Screen::hd, std::nullopt, 1, {});
    const auto half = m.score(source, halfRate, info, Screen::hd, std::nullopt, 4, {});
    EXPECT_GT(half.mean, full.mean - 3);
    const auto ranged = m.frames(source, halfRate, info, Screen::hd, {{5, 8}}, {});
    // The copy has only half the frames, yet each requested number from 5 to 8 gets its score.
    ASSERT_EQ(ranged.size(), 4u);
    for (auto& [frame, vmaf] : ranged) EXPECT_GT(vmaf, full.mean - 8) << frame;
}

TEST_F(VmafRuns, FailuresAreSentences) {
    const Transcoder t = transcoder();
    const VmafMeasurement m(t);
    // rfind from position 0 tests only the start of the message, since the rest comes from the
    // failing tool.
    EXPECT_EQ(errorOf([&] { m.score(source, "/nonexistent/copy.mov", info, Screen::hd, std::nullopt, 1, {}); })
                  .rfind("Could not verify video quality: ", 0), 0u);
    std::stop_source stop;
    // Stopping before the run starts makes the outcome independent of timing. It must surface as a
    // cancellation, not as a quality failure.
    stop.request_stop();
    EXPECT_THROW(m.score(source, copy, info, Screen::hd, std::nullopt, 1, stop.get_token()), CancelledError);

    // A scorer that exits 0 without its log, or having run out of room for it, gives no score. The
    // log was to be in the private work folder, never the shared temporary one.
    test::TempDir dir;
    // A copy, so the fixture's real tools stay usable for the last case below.
    Toolchain standIns = tools;
    standIns.ffmpeg = test::script(dir / "ffmpeg", "exit 0\n"); // no libvmaf: the application's scorer runs
    // Writes each argument on its own line beside the script, where the test can read back the log
    // path.
    standIns.vmaf = test::script(dir / "shrinkwell-vmaf", "printf '%s\\n' \"$@\" > \"$0.arguments\"\nexit 0\n");
    const Transcoder logless{standIns, {}, nullptr};
    EXPECT_EQ(errorOf([&] { VmafMeasurement(logless).score(source, copy, info, Screen::hd, std::nullopt, 1, {}); }),
              "Could not verify video quality: The VMAF log was not written.");
    const std::string arguments = test::readFile(dir / "shrinkwell-vmaf.arguments");
    // The newlines make this match a whole argument. The pattern is 7 characters long, so the path
    // starts at logAt + 7.
    const auto logAt = arguments.find("\n--log\n");
    ASSERT_NE(logAt, std::string::npos) << arguments;
    const auto logEnd = arguments.find('\n', logAt + 7);
    EXPECT_EQ(fs::path(arguments.substr(logAt + 7, logEnd - logAt - 7)).parent_path(), WorkFolder::location());
    // Takes the same path as the previous script, so it may only be written once that run is over.
    // It exits 0 as well, which leaves the message on stderr as the only sign of the full disk.
    standIns.vmaf = test::script(dir / "shrinkwell-vmaf", "echo 'Could not write the log: No space left on device' >&2\n");
    const Transcoder full{standIns, {}, nullptr};
    try {
        VmafMeasurement(full).score(source, copy, info, Screen::hd, std::nullopt, 1, {});
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
    }

    Toolchain without = tools;
    without.vmaf.reset();
    const Transcoder bare{without, {}, nullptr};
    EXPECT_NE(errorOf([&] { VmafMeasurement(bare).score(source, copy, info, Screen::hd, std::nullopt, 1, {}); })
                  .find("shrinkwell-vmaf was not found"), std::string::npos);
}

TEST_F(VmafRuns, WholeCopyCheckOfAShortCopyScoresEveryStep) {
    const Transcoder t = transcoder();
    const QualityTarget target{QualityLevel::standard, 93, Screen::hd};
    auto result = VmafMeasurement(t).checkCopy(source, copy, info, target, {});
    // 60 frames are only 5 blocks, too few to sample, so the whole copy is scored at every second
    // frame: 30 scores and no rounds.
    EXPECT_TRUE(result.exact);
    EXPECT_EQ(result.rounds, 0);
    EXPECT_EQ(result.frames, 60);
    EXPECT_EQ(result.framesScored, 30);
    ASSERT_TRUE(result.worstSecond);
    EXPECT_ANY_THROW(VmafMeasurement(t).checkCopy(source, "/nonexistent.mov", info, target, {}));
    // A readable file without a video stream, which must be told apart from the missing file
    // above.
    const fs::path audio = test::generatedMedia("quality-audio-only.mov", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(errorOf([&] { VmafMeasurement(t).checkCopy(source, audio, info, target, {}); }),
              "Could not verify video quality: The copy has no video frames.");
}

} // namespace
} // namespace shrinkwell
