// Real quality searches and measured copies of small generated clips (and the phone fixtures
// when present): x265 encodes scored with the application's VMAF scorer.
#include "video/quality/QualityChooser.h"

#include "QualityTestSupport.h"
#include "TestSupport.h"
#include "runtime/ScratchFolder.h"
#include "tools/MediaProbe.h"
#include "tools/Shell.h"
#include "video/movie/MovieSampleTable.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/QualitySamples.h"
#include "video/quality/SampleWindows.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/Transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
const QualityTarget standard{QualityLevel::standard, 93, QualityTarget::Screen::hd};

// Work folders of ours left in a folder.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.find("Pressbloom-") != std::string::npos || name.find("partial") != std::string::npos) found.push_back(name);
    }
    return found;
}

// The MD5 of each decoded picture of `file`, upright as players show them; from `start` on and at
// most `frames` when given.
std::vector<std::string> qualityRunFrameDigests(const fs::path& ffmpeg, const fs::path& file, std::optional<double> start,
                                                int frames = 0) {
    std::vector<std::string> args{"-v", "error"};
    if (start) args.insert(args.end(), {"-ss", SampleWindows::seekText(*start)});
    args.insert(args.end(), {"-i", file.string(), "-map", "0:v:0"});
    if (frames > 0) args.insert(args.end(), {"-frames:v", std::to_string(frames)});
    args.insert(args.end(), {"-f", "framemd5", "-"});
    Shell::RunOptions options;
    options.captureOutput = true;
    const ShellResult run = Shell::run(ffmpeg, args, options, {});
    std::vector<std::string> digests;
    std::istringstream lines(run.standardOutput);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() != '#') digests.push_back(line.substr(line.rfind(',') + 1));
    return digests;
}

class QualityRun : public test::WithQualityTools {
protected:
    void SetUp() override {
        WithQualityTools::SetUp();
        if (IsSkipped()) return;
        // The quality search's scratch folders go here, so the test sees exactly its own.
        setenv("TMPDIR", temp.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        HardwareEncoder::setCheck({});
    }

    fs::path clip(const std::string& name, const std::vector<std::string>& args) {
        auto path = test::generatedMedia(name, args);
        if (path.empty()) ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }
    // Two seconds, searched whole.
    fs::path shortClip() {
        return clip("quality-short-320.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-c:v",
                                              "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    }
    // Twelve seconds at 10 fps, searched on four samples.
    fs::path longClip() {
        return clip("quality-long-160.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=12", "-c:v",
                                             "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    }
    Transcoder transcoder() const {
        Transcoder t{tools, {}, nullptr};
        t.config.preset = "ultrafast";
        t.config.maxDurationDifference = Seconds(0.2);
        return t;
    }
    ProbeResult probe(const fs::path& file) const { return MediaProbe{tools}.probe(file, {}); }

    test::TempDir temp, out;
};

TEST_F(QualityRun, SearchFindsACRFWhoseWholeCopyReachesTheTarget) {
    const fs::path source = longClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    const Transcoder t = transcoder();
    std::vector<std::string> reports;
    const auto choice = QualityChooser(t).choose(source, info, QualityRoute::x265, standard, std::nullopt,
                                                 [&](const TranscodeProgress& p) { reports.push_back(p.message); }, {});
    EXPECT_FALSE(choice.wholeClip);
    EXPECT_EQ(reports.size(), static_cast<size_t>(choice.probes));
    EXPECT_EQ(reports.front(), "Testing CRF 24 on samples");
    EXPECT_TRUE(choice.reachesTarget);
    EXPECT_GE(choice.sampleVMAF, 92.1 - 0.5);
    EXPECT_GT(choice.bytesPerSecond, 0);
    EXPECT_LE(choice.bytesPerSecond, info.sizeBytes / info.duration->count() * 0.93 * 1.01);
    EXPECT_GT(choice.timings.sampleMeasuring, Seconds{0});
    EXPECT_EQ(choice.timings.encoding, Seconds{0});
    EXPECT_TRUE(leftovers(temp.path()).empty());

    // The whole copy at the chosen setting lands where the samples said.
    Transcoder whole = t;
    whole.config.sdrCRF = choice.knob.crfValue();
    const auto report = whole.transcode(source, out / "whole.mov", nullptr, {});
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    const auto score = VmafMeasurement(t).score(source, out / "whole.mov", info, QualityTarget::Screen::hd, std::nullopt, 1, {});
    EXPECT_NEAR(score.mean, choice.sampleVMAF, 1.5);
    EXPECT_GE(score.mean, standard.vmaf - 1.5);
}

TEST_F(QualityRun, SizeCapHoldsTheSearchBelowTheTarget) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    ProbeResult info = probe(source);
    // An original claimed this small leaves room only for poor settings.
    info.sizeBytes = 4000;
    const auto choice = QualityChooser(transcoder()).choose(source, info, QualityRoute::x265, standard, std::nullopt, nullptr, {});
    EXPECT_TRUE(choice.wholeClip);
    EXPECT_FALSE(choice.reachesTarget);
    EXPECT_LE(choice.sampleVMAF, 92.1);
    EXPECT_GE(choice.knob.crfValue(), 30);
}

TEST_F(QualityRun, FailuresAndCancellationLeaveNothingBehind) {
    const fs::path source = longClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    ProbeResult noDuration = info;
    noDuration.duration.reset();
    try {
        QualityChooser(transcoder()).choose(source, noDuration, QualityRoute::x265, standard, std::nullopt, nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const AdaptiveQualityError& e) {
        EXPECT_STREQ(e.what(), "Could not verify video quality: Missing duration.");
    }

    Transcoder broken = transcoder();
    broken.config.preset = "no-such-preset";
    try {
        QualityChooser(broken).choose(source, info, QualityRoute::x265, standard, std::nullopt, nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const TranscodeError& e) {
        EXPECT_EQ(e.kind(), TranscodeError::Kind::ffmpegFailed);
    }
    EXPECT_TRUE(leftovers(temp.path()).empty());

    // Stopped while the first setting's samples are encoded and scored.
    std::stop_source stop;
    const Transcoder t = transcoder();
    std::thread stopper;
    auto onProgress = [&](const TranscodeProgress&) {
        if (!stopper.joinable()) stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
    };
    EXPECT_THROW(QualityChooser(t).choose(source, info, QualityRoute::x265, standard, std::nullopt, onProgress, stop.get_token()),
                 CancelledError);
    stopper.join();
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

// Quiet mode holds every sample encode and every VMAF run, also the two that run at once.
struct CountingGovernor : EncoderGovernor {
    std::function<void(size_t attached)> onAttach;
    std::mutex mutex;
    EncoderGovernor::Token next = 1;
    std::set<EncoderGovernor::Token> held;
    size_t attached = 0, mostAtOnce = 0;
    Token attach(std::shared_ptr<ProcessControl>) override {
        std::lock_guard lock(mutex);
        held.insert(next);
        ++attached;
        mostAtOnce = std::max(mostAtOnce, held.size());
        if (onAttach) onAttach(attached);
        return next++;
    }
    void detach(Token token) override {
        std::lock_guard lock(mutex);
        EXPECT_EQ(held.erase(token), 1u) << token;
    }
};

// Files of a work folder, by name.
std::set<std::string> qualityRunFiles(const fs::path& folder) {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST_F(QualityRun, EachWindowIsDecodedOnceAndQuietModeHoldsEveryRun) {
    const fs::path source = longClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    auto governor = std::make_shared<CountingGovernor>();
    Transcoder t = transcoder();
    t.governor = governor;
    QualityTimings timings;
    ScratchFolder scratch(temp.path(), "probe-");
    SampleWindows windows(t, source, info, scratch.path(), 8, 0);
    ASSERT_TRUE(windows.decodesOnce());
    const auto samples = QualityChooser::samples(*info.duration, std::nullopt);
    ASSERT_EQ(samples.size(), 4u);
    const QualityChooser chooser(t);
    chooser.measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(30), QualityTarget::Screen::hd, samples,
                           windows, timings, {});
    EXPECT_EQ(governor->attached, 12u); // four windows decoded, four encodes, four scores
    EXPECT_EQ(governor->mostAtOnce, 2u);
    EXPECT_TRUE(governor->held.empty());
    const std::set<std::string> decoded{"window-1.nut", "window-2.nut", "window-3.nut", "window-4.nut"};
    EXPECT_EQ(qualityRunFiles(scratch.path()), decoded);

    // The next setting reads the same windows: nothing of the original is decoded again.
    chooser.measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(34), QualityTarget::Screen::hd, samples,
                           windows, timings, {});
    EXPECT_EQ(governor->attached, 20u);

    // Stopped while a sample is scored and the next one encodes: both end, only the windows stay.
    std::stop_source stop;
    governor->onAttach = [&](size_t attached) {
        if (attached == 23) stop.request_stop();
    };
    EXPECT_THROW(chooser.measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(30), QualityTarget::Screen::hd,
                                        samples, windows, timings, stop.get_token()),
                 CancelledError);
    EXPECT_TRUE(governor->held.empty());
    EXPECT_EQ(qualityRunFiles(scratch.path()), decoded);
}

// Reading decoded windows changes no measurement: each setting scores and sizes exactly as when
// every encode and score decodes the original itself.
TEST_F(QualityRun, WindowsMeasureLikeTheOriginal) {
    const fs::path source = longClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    const Transcoder t = transcoder();
    const auto samples = QualityChooser::samples(*info.duration, std::nullopt);
    QualityTimings timings;
    ScratchFolder once(temp.path(), "once-"), direct(temp.path(), "direct-");
    SampleWindows windows(t, source, info, once.path(), 8, 0);
    SampleWindows original = SampleWindows::direct(t, source, direct.path());
    const auto a = QualityChooser(t).measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(30),
                                                    QualityTarget::Screen::hd, samples, windows, timings, {});
    const auto b = QualityChooser(t).measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(30),
                                                    QualityTarget::Screen::hd, samples, original, timings, {});
    // The two ways agree to the byte here, but on one two-core machine the encodes of the windows
    // came out 4% larger at the same score, and on a machine at load 65 the scores differed by 0.08,
    // for a reason not found. The windows' pictures are compared with the original's exactly in the
    // tests below, so this bound only has to catch a measurement that goes astray.
    EXPECT_NEAR(a.vmaf, b.vmaf, 0.25);
    EXPECT_NEAR(a.bytesPerSecond, b.bytesPerSecond, b.bytesPerSecond * 0.1);
    EXPECT_TRUE(fs::is_empty(direct.path()));
}

// A window starts at its sample's first frame also where the start, written to the millisecond,
// would fall just after that frame (29.97 frames per second: 2.7027 s), so a sample is never
// scored against the original's frame before its own.
TEST_F(QualityRun, WindowsStartAtTheSampleFrame) {
    const fs::path source = clip("quality-ntsc-160.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=5",
                                                          "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p",
                                                          "-video_track_timescale", "30000"});
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    const Transcoder t = transcoder();
    const double start = QualitySamples::frameStart(source, 2.7);
    ASSERT_NEAR(start, 81 * 1001 / 30000.0, 1e-6);
    ScratchFolder scratch(temp.path(), "probe-");
    SampleWindows windows(t, source, info, scratch.path(), 2, 0);
    const auto window = windows.window(0, start, 2, {});
    ASSERT_TRUE(window);
    // The original's 60 pictures from the sample's start, exactly.
    const auto digests = qualityRunFrameDigests(tools.ffmpeg, *window, std::nullopt);
    EXPECT_EQ(digests.size(), 60u);
    EXPECT_EQ(digests, qualityRunFrameDigests(tools.ffmpeg, source, start, 60));

    // Encoded and scored, from the window or from the original, the sample meets its own frames.
    const std::vector<QualityChooser::Sample> samples{{start, 2}};
    ScratchFolder direct(temp.path(), "direct-");
    SampleWindows original = SampleWindows::direct(t, source, direct.path());
    for (SampleWindows* read : {&windows, &original}) {
        QualityTimings timings;
        const auto probe = QualityChooser(t).measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(18),
                                                            QualityTarget::Screen::hd, samples, *read, timings, {});
        EXPECT_GT(probe.vmaf, 90) << (read == &original ? "reading the original" : "reading the window");
    }
}

// Raw windows are stored upright, as the encodes that turn their frames read them; full-range
// sources and turned ones whose encodes keep the stored frames get a lossless movie, which keeps the
// range and the turn. Either way the window is the original's stretch exactly.
TEST_F(QualityRun, WindowsKeepTheTurnAndTheRange) {
    const std::vector<std::string> picture{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=3", "-c:v",
                                           "libx264", "-crf", "8", "-pix_fmt", "yuv420p"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = picture;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const fs::path upright = clip("quality-upright-160.mov", picture);
    const fs::path full = clip("quality-full-range-160.mov", with({"-color_range", "pc"}));
    if (upright.empty() || full.empty()) return;
    const fs::path turned = clip("quality-turned-160.mov", {"-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    if (turned.empty()) return;
    ASSERT_NE(probe(turned).rotation, 0);
    const Transcoder t = transcoder();
    struct Case {
        fs::path source;
        FrameOrientation frames;
        const char* extension;
    };
    for (const Case& c : {Case{turned, FrameOrientation::turnedUpright, ".nut"}, Case{turned, FrameOrientation::asStored, ".mov"},
                          Case{full, FrameOrientation::turnedUpright, ".mov"}}) {
        SCOPED_TRACE(c.source.filename().string() + " " + c.extension);
        const ProbeResult info = probe(c.source);
        ScratchFolder scratch(temp.path(), "probe-");
        SampleWindows windows(t, c.source, info, scratch.path(), 1, 0, c.frames);
        const auto window = windows.window(0, 1.0, 1, {});
        ASSERT_TRUE(window);
        EXPECT_EQ(window->extension(), c.extension);
        const auto digests = qualityRunFrameDigests(tools.ffmpeg, *window, std::nullopt);
        EXPECT_EQ(digests.size(), 10u);
        EXPECT_EQ(digests, qualityRunFrameDigests(tools.ffmpeg, c.source, 1.0, 10));
    }
}

TEST_F(QualityRun, SampleStartsMoveToTheNextFrame) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    EXPECT_DOUBLE_EQ(QualitySamples::frameStart(source, 0.5), 0.5);
    EXPECT_NEAR(QualitySamples::frameStart(source, 0.51), 0.5 + 1.0 / 30, 1e-6);
    EXPECT_NEAR(QualitySamples::frameStart(source, 0.5003), 0.5, 1e-6); // within half a millisecond
    try {
        QualitySamples::frameStart(source, 5);
        ADD_FAILURE() << "no error";
    } catch (const AdaptiveQualityError& e) {
        EXPECT_STREQ(e.what(), "Could not verify video quality: Could not locate a source frame for sampling.");
    }
}

// Phone footage keeps its timing through a sample cut, and the sample's score is the score of the
// whole copy at the same setting. Both are scored on the same frames: scored on every frame, the
// whole copy of meta.mov lies 0.92 below its sample, which left less than a tenth of a point for
// any difference between two x265 runs.
TEST_F(QualityRun, PhoneClipsSampleScoresMatchTheWholeCopy) {
    for (const char* name : {"live_photo/train.mov", "mov/meta.mov"}) {
        SCOPED_TRACE(name);
        const fs::path source = test::sharedDir().empty() ? fs::path() : test::sharedDir() / "fixtures" / name;
        if (source.empty() || !fs::exists(source)) GTEST_SKIP() << "../shared/fixtures is not beside the repository.";
        const ProbeResult info = probe(source);
        const Transcoder t = transcoder();
        const QualityChooser chooser(t);
        const auto samples = QualityChooser::samples(*info.duration, std::nullopt);
        ASSERT_EQ(samples.size(), 1u); // short clips are searched whole

        QualityTimings timings;
        ScratchFolder scratch(temp.path(), "probe-");
        SampleWindows windows(t, source, info, scratch.path(), info.duration->count(), 0);
        const auto probe = chooser.measureSetting(source, info, QualityRoute::x265, QualityKnob::crf(28),
                                                  QualityTarget::Screen::hd, samples, windows, timings, {});

        Transcoder whole = t;
        whole.config.sdrCRF = 28;
        const fs::path copy = out / (std::string(fs::path(name).stem()) + ".mov");
        const auto report = whole.transcode(source, copy, nullptr, {});
        ASSERT_TRUE(report.errors.empty()) << report.errors.front();
        // Same frames at the same moments as the original.
        const auto original = MovieSampleTable::video(source), copied = MovieSampleTable::video(copy);
        ASSERT_EQ(copied.samples.size(), original.samples.size());
        const auto score = VmafMeasurement(t).score(source, copy, info, QualityTarget::Screen::hd, std::nullopt,
                                                    QualityChooser::sampleSubsample, {});
        EXPECT_NEAR(probe.vmaf, score.mean, 1.0);
        EXPECT_GT(probe.vmaf, 50); // desynchronised frames score 20 to 60 points lower
    }
}

class MeasuredRoute : public QualityRun {
protected:
    // The hardware route asked for a measured level on a computer without a hardware encoder.
    Transcoder measured(QualityLevel level = QualityLevel::standard) const {
        HardwareEncoder::setCheck([] { return false; });
        Transcoder t = transcoder();
        t.config.encoder = Encoder::hardware;
        t.config.measuredQuality = level;
        return t;
    }
};

TEST_F(MeasuredRoute, DeliversTheSearchedCopyWithItsMeasuredQuality) {
    const fs::path source = longClip();
    if (source.empty()) return;
    std::vector<std::string> stages;
    const auto report = measured().transcode(source, out / "copy.mov", [&](const TranscodeProgress& p) {
        if (stages.empty() || stages.back() != p.message) stages.push_back(p.message);
    }, {});
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.warnings.front(), "Using libx265 instead of Hardware (VAAPI): this computer has no hardware HEVC encoder");
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    ASSERT_TRUE(report.quality);
    const QualityOutcome& q = *report.quality;
    EXPECT_EQ(q.target, standard);
    EXPECT_EQ(q.fullEncodes, 1);
    EXPECT_GE(q.vmaf, 93 - 1.5);
    ASSERT_TRUE(q.check);
    EXPECT_TRUE(q.check->exact); // 120 frames are scored whole
    EXPECT_GT(q.predictedVideoBytes, 0);
    EXPECT_EQ(stages[1], "Choosing Medium quality on samples");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Encoding at Medium quality \u00B7 " + q.setting.title()), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Checking quality throughout the video"), stages.end());
    EXPECT_TRUE(fs::exists(out / "copy.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

TEST_F(MeasuredRoute, ACopyClearlyBelowItsTargetIsEncodedOnceMore) {
    // An x265 original leaves a copy no room to reach VMAF 93 within its size: the search stops at
    // the size limit, the whole copy measures clearly below the target, and one retry at a higher
    // setting is made; a retry larger than the original is dropped and the first copy delivered.
    const fs::path source = clip("quality-capped-320.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2",
                                                            "-c:v", "libx265", "-crf", "30", "-x265-params", "log-level=error"});
    if (source.empty()) return;
    const auto report = measured().transcode(source, out / "copy.mov", nullptr, {});
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    ASSERT_TRUE(report.quality);
    const QualityOutcome& q = *report.quality;
    SCOPED_TRACE("whole copy " + std::to_string(q.vmaf) + " at " + q.setting.title());
    EXPECT_FALSE(q.reachesTarget);
    EXPECT_EQ(q.fullEncodes, 2);
    EXPECT_TRUE(q.check->belowRetry);
    EXPECT_EQ(report.warnings.back(), *q.note());
    EXPECT_NE(report.warnings.back().find("The size limit of the original did not allow more."), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "copy.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
}

// A cellular pattern at the highest CRF, the slowest preset and long B-frame runs: about a third
// larger at the search's lowest setting on any machine. (A test card at the same CRF lands within a
// few percent of its original, on either side as the machine's thread count changes.)
const std::vector<std::string> smallestPicture{"-f", "lavfi", "-i", "cellauto=size=320x240:rate=15", "-t", "2"};
const std::vector<std::string> smallestCodec{"-c:v", "libx265", "-preset", "veryslow", "-crf", "51", "-x265-params",
                                             "log-level=error:bframes=16"};

TEST_F(MeasuredRoute, KeepsAnOriginalThatNoCopyCouldBeat) {
    std::vector<std::string> args = smallestPicture;
    args.insert(args.end(), smallestCodec.begin(), smallestCodec.end());
    const fs::path source = clip("quality-smallest-320.mov", args);
    if (source.empty()) return;
    try {
        measured().transcode(source, out / "copy.mov", nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const AdaptiveQualityError& e) {
        EXPECT_EQ(e.kind(), AdaptiveQualityError::Kind::keepOriginal);
    }
    EXPECT_FALSE(fs::exists(out / "copy.mov"));
    EXPECT_FALSE(fs::exists(out / "copy.FAILED.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
}

TEST_F(MeasuredRoute, ARejectedFirstCopyIsKeptBesideTheOutputUnmeasured) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    Transcoder t = measured();
    t.config.maxDurationDifference = Seconds(-1); // every copy's duration "differs"
    const auto report = t.transcode(source, out / "copy.mov", nullptr, {});
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors.front().rfind("duration differs by", 0), 0u);
    EXPECT_FALSE(report.quality);
    EXPECT_FALSE(fs::exists(out / "copy.mov"));
    EXPECT_TRUE(fs::exists(out / "copy.FAILED.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
}

TEST_F(MeasuredRoute, CancellingDuringTheCheckLeavesNothing) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    std::stop_source stop;
    auto onProgress = [&](const TranscodeProgress& p) {
        if (p.message == "Checking quality throughout the video") stop.request_stop();
    };
    EXPECT_THROW(measured().transcode(source, out / "copy.mov", onProgress, stop.get_token()), CancelledError);
    EXPECT_FALSE(fs::exists(out / "copy.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

TEST_F(MeasuredRoute, PlainX265ProfileIgnoresTheMeasuredLevel) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    Transcoder t = measured();
    t.config.encoder = Encoder::libx265;
    const auto report = t.transcode(source, out / "copy.mov", nullptr, {});
    EXPECT_FALSE(report.quality);
}

class MeasuredHardware : public QualityRun {
protected:
    // The hardware route taken, with the in-process x265 encoder standing in for VAAPI.
    Transcoder measured() const {
        HardwareEncoder::setCheck([] { return true; });
        Transcoder t = transcoder();
        t.config.encoder = Encoder::hardware;
        t.config.measuredQuality = QualityLevel::standard;
        return t;
    }
    // Tagged BT.709, which the hardware route takes directly.
    fs::path taggedClip(const std::string& name, const std::string& size, int rate, int seconds,
                        std::vector<std::string> codec) {
        return taggedClip(name, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                                          ":duration=" + std::to_string(seconds)},
                          std::move(codec));
    }
    fs::path taggedClip(const std::string& name, std::vector<std::string> args, const std::vector<std::string>& codec) {
        args.insert(args.end(), codec.begin(), codec.end());
        args.insert(args.end(), {"-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-colorspace", "bt709"});
        return clip(name, args);
    }
    TranscodeProgressHandler record = [this](const TranscodeProgress& p) {
        std::lock_guard lock(mutex);
        if (stages.empty() || stages.back() != p.message) stages.push_back(p.message);
    };
    size_t count(const std::string& stage) const { return std::count(stages.begin(), stages.end(), stage); }
    std::mutex mutex;
    std::vector<std::string> stages;
};

TEST_F(MeasuredHardware, SearchesTheHardwareQualityAndDeliversTheCheckedExport) {
    const fs::path source = taggedClip("quality-hw-long-160.mov", "160x120", 10, 12, {"-c:v", "libx264", "-crf", "8"});
    if (source.empty()) return;
    const auto report = measured().transcode(source, out / "copy.mov", record, {});
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    ASSERT_TRUE(report.quality);
    const QualityOutcome& q = *report.quality;
    for (const auto& w : report.warnings) EXPECT_NE(w.rfind("Using libx265 instead", 0), 0u) << w; // no fallback
    EXPECT_EQ(report.actualEncoder, Encoder::libx265); // the stand-in, not VAAPI
    EXPECT_EQ(q.setting.kind, QualityKnob::Kind::hardware);
    EXPECT_EQ(q.target, standard);
    ASSERT_TRUE(q.check);
    EXPECT_EQ(q.vmaf, q.check->mean);
    EXPECT_GE(q.fullEncodes, 1);
    EXPECT_GT(q.predictedVideoBytes, 0);
    EXPECT_GT(q.timings.sampleMeasuring, Seconds{0});
    EXPECT_GT(q.timings.encoding, Seconds{0});
    EXPECT_GT(q.timings.measuring, Seconds{0});
    EXPECT_EQ(stages.front(), "Choosing Medium quality on samples");
    EXPECT_EQ(stages[1], "Testing Quality 0.58 on samples");
    EXPECT_EQ(count("Encoding at Medium quality \u00B7 " + q.setting.title()), 1u);
    // The measured export finished its copy itself: one metadata copy per full export.
    EXPECT_EQ(count("Copying metadata"), static_cast<size_t>(q.fullEncodes));
    EXPECT_EQ(count("Checking quality throughout the video"), static_cast<size_t>(q.fullEncodes));
    EXPECT_EQ(count("Encoding with Hardware (VAAPI)"), 0u);
    EXPECT_EQ(stages[stages.size() - 2], "Validating");
    if (auto note = q.note()) {
        EXPECT_EQ(report.warnings.back(), *note);
    }
    EXPECT_EQ(MediaProbe{tools}.probe(out / "copy.mov", {}).videoCodec, "hevc");
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

TEST_F(MeasuredHardware, AnOriginalNoExportCanBeatFallsBackAndIsKept) {
    const fs::path source = taggedClip("quality-hw-smallest-320.mov", smallestPicture, smallestCodec);
    if (source.empty()) return;
    try {
        measured().transcode(source, out / "copy.mov", record, {});
        ADD_FAILURE() << "no error";
    } catch (const AdaptiveQualityError& e) {
        EXPECT_EQ(e.kind(), AdaptiveQualityError::Kind::keepOriginal);
    }
    // The hardware export refused first, then the size-limited x265 route.
    EXPECT_EQ(count("Using libx265 instead of Hardware (VAAPI): Every tested encoding exceeded the original file size."), 1u);
    EXPECT_FALSE(fs::exists(out / "copy.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

TEST_F(MeasuredHardware, CancellingDuringTheCheckLeavesNothing) {
    const fs::path source = taggedClip("quality-hw-short-320.mov", "320x240", 30, 2, {"-c:v", "libx264", "-crf", "8"});
    if (source.empty()) return;
    std::stop_source stop;
    auto onProgress = [&](const TranscodeProgress& p) {
        record(p);
        if (p.message == "Checking quality throughout the video") stop.request_stop();
    };
    EXPECT_THROW(measured().transcode(source, out / "copy.mov", onProgress, stop.get_token()), CancelledError);
    EXPECT_EQ(count("Copying metadata"), 1u);
    EXPECT_EQ(count("Validating"), 0u);
    EXPECT_FALSE(fs::exists(out / "copy.mov"));
    EXPECT_EQ(leftovers(out.path()), std::vector<std::string>{});
    EXPECT_TRUE(leftovers(temp.path()).empty());
}

} // namespace
} // namespace shrinkwell
