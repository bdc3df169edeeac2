// Sample-based estimates: real x265 samples of small generated clips, the sample plan through a
// recording stand-in for the hardware export, and the audio rate from a stand-in ffprobe.
#include "video/estimate/CompressionEstimator.h"

#include "EstimateFixtures.h"
#include "video/estimate/EstimateError.h"
#include "runtime/AtomicFile.h"
#include "video/transcode/TranscodeError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::EstimateTest;

// The clip is short enough for a single sample over its whole length, so the estimate counts as a
// full encode and progress is reported once, at 1.0. The low and high bounds are compared by their
// distance from the estimate, with 2 bytes allowed for rounding.
TEST_F(EstimateTest, QuickX265EstimateOfAShortClipEncodesItWhole) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    std::vector<double> progress;
    const auto estimate = estimator().estimate(source, info, info.sizeBytes, x265Profile(), EstimateMode::quick,
                                               [&](double f) { progress.push_back(f); }, {});
    EXPECT_EQ(estimate.mode, EstimateMode::quick);
    EXPECT_EQ(estimate.originalBytes, info.sizeBytes);
    EXPECT_EQ(estimate.sampleCount, 1);
    EXPECT_TRUE(estimate.isFullEncode);
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_TRUE(estimate.notes.empty());
    ASSERT_EQ(estimate.sampleKbps.size(), 1u);
    EXPECT_GT(estimate.sampleKbps[0], 0);
    EXPECT_NEAR(estimate.audioKbps, 96, 8); // the copied AAC stream's own rate
    EXPECT_GT(estimate.estimatedBytes, 49152);
    // A whole-clip estimate is 3 percent either side.
    EXPECT_NEAR(static_cast<double>(estimate.highBytes - estimate.estimatedBytes),
                static_cast<double>(estimate.estimatedBytes - estimate.lowBytes), 2);
    EXPECT_TRUE(leftovers().empty());
}

// The in-process export stands in for the hardware encoder where no render node works.
TEST_F(EstimateTest, HardwareEstimateExportsItsSamplesAtTheBitRateModel) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    // Accurate mode also takes a clip of up to 60 seconds whole, hence the single rate below. The
    // null progress handler is allowed and simply means that no one listens.
    const auto estimate = estimator().estimate(source, info, info.sizeBytes, hardwareProfile(), EstimateMode::accurate,
                                               nullptr, {});
    EXPECT_EQ(estimate.notes, std::vector<std::string>{"Hardware (VAAPI) encodes at a target bitrate, so the size "
                                                       "tracks the bitrate rather than the content."});
    ASSERT_EQ(estimate.sampleKbps.size(), 1u);
    EXPECT_GT(estimate.sampleKbps[0], 0);
    EXPECT_EQ(estimate.mode, EstimateMode::accurate);
    EXPECT_TRUE(leftovers().empty());
}

// Up to 18 seconds in quick mode and 60 in accurate mode, the whole video is one sample. Beyond
// that, quick takes 3 samples of 5 seconds and accurate takes 10. The starts are the midpoints of
// equal slots in the time a sample can start in: 18.5 - 5 = 13.5, in three slots of 4.5, gives
// 2.25, 6.75 and 11.25; 61 - 5 = 56, in ten slots of 5.6, gives 2.8, 8.4 and so on to 53.2. So the
// last sample ends before the video does.
TEST_F(EstimateTest, SamplePlanFollowsModeAndDuration) {
    const fs::path source = longClip(), movie = shortClip();
    if (source.empty() || movie.empty()) return;
    const ProbeResult real = probe(source);
    struct Case {
        EstimateMode mode;
        double duration;
        std::vector<double> starts;
        double length;
    } cases[] = {
        {EstimateMode::quick, 18, {0}, 18},
        {EstimateMode::quick, 18.5, {2.25, 6.75, 11.25}, 5},
        {EstimateMode::accurate, 60, {0}, 60},
        {EstimateMode::accurate, 61, {2.8, 8.4, 14, 19.6, 25.2, 30.8, 36.4, 42, 47.6, 53.2}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        ProbeResult info = real;
        info.duration = Seconds{c.duration};
        FakeHardware hardware{movie};
        auto e = estimator();
        e.hardware = hardware.seam();
        std::vector<double> progress;
        const auto estimate = e.estimate(source, info, 1'000'000, hardwareProfile(), c.mode,
                                         [&](double f) { progress.push_back(f); }, {});
        std::vector<double> starts;
        for (const auto& r : hardware.requests) {
            starts.push_back(r.range.start.count());
            EXPECT_EQ(r.range.duration.count(), c.length);
            // The samples measure the picture alone; sound enters the estimate separately, as
            // audioKbps. An excerpt for viewing asks for all tracks instead.
            EXPECT_EQ(r.tracks, HardwareExport::Tracks::videoOnly);
        }
        // The loop below indexes both lists, so a difference in length must end the test first.
        ASSERT_EQ(starts.size(), c.starts.size());
        // The starts come from divisions and sums in floating point, so they are compared with a
        // small tolerance, while the sample length is compared exactly.
        for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-9);
        EXPECT_EQ(estimate.sampleCount, static_cast<int>(c.starts.size()));
        EXPECT_EQ(estimate.isFullEncode, c.starts.size() == 1);
        // One progress call per sample, and the last one is exactly 1.0, so a progress bar ends
        // full.
        EXPECT_EQ(progress.size(), c.starts.size());
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_EQ(estimate.audioKbps, 0); // the long clip has no sound
        // The note is given once for the estimate, not once for each of up to ten samples.
        EXPECT_EQ(estimate.notes, std::vector<std::string>{"Hardware (VAAPI) encodes at a target bitrate, so the size "
                                                           "tracks the bitrate rather than the content."});
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(EstimateTest, FailedHardwareSampleFallsBackToX265ForThatSampleOnly) {
    const fs::path source = longClip(), movie = shortClip();
    if (source.empty() || movie.empty()) return;
    ProbeResult info = probe(source);
    // 18.5 seconds is just past the quick limit of 18, which gives three samples: enough for a
    // failure, a success and another failure.
    info.duration = Seconds{18.5};
    int calls = 0;
    FakeHardware hardware{movie};
    auto e = estimator();
    auto copy = hardware.seam();
    e.hardware = [&](const CompressionEstimator::HardwareSample& s, std::stop_token t) {
        if (++calls != 2) throw std::runtime_error("the encoder went away");
        copy(s, t);
    };
    const auto estimate = e.estimate(source, info, 1'000'000, hardwareProfile(), EstimateMode::quick, nullptr, {});
    EXPECT_EQ(calls, 3); // every sample tries the hardware encoder again
    EXPECT_EQ(estimate.sampleCount, 3);
    // Two samples failed for the same reason, but the reason is noted once.
    EXPECT_EQ(estimate.notes, std::vector<std::string>{"Using x265: the encoder went away"});
    // Samples from both encoders count: each of the three has a rate of its own.
    for (double kbps : estimate.sampleKbps) EXPECT_GT(kbps, 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(EstimateTest, SourceTheHardwareEncoderCannotTakeIsSampledWithX265AndSaysWhy) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    EncodingProfile profile = hardwareProfile();
    // Re-encoding the sound is what rules the hardware encoder out here. The picture is the same
    // clip that the hardware estimate above accepts.
    profile.audioMode = AudioMode::aac;
    profile.aacBitrate = AACBitrate::k256;
    auto e = estimator();
    // FAIL records a failure and returns without throwing, so a call here would be reported even
    // if the estimate then went on.
    e.hardware = [](const CompressionEstimator::HardwareSample&, std::stop_token) { FAIL() << "no hardware sample"; };
    const auto estimate = e.estimate(source, info, info.sizeBytes, profile, EstimateMode::quick, nullptr, {});
    EXPECT_EQ(estimate.notes, std::vector<std::string>{"Using x265: the audio track requires AAC encoding"});
    // The rate of the AAC to be made, not the roughly 96 kbps of the source's own stream.
    EXPECT_EQ(estimate.audioKbps, 256);
}

// Three ways to have nothing to sample: no width, no duration, and a duration of zero, which would
// otherwise pass as a value that is present.
TEST_F(EstimateTest, NoVideoIsRefusedBeforeAnythingIsMade) {
    ProbeResult noWidth;
    noWidth.duration = Seconds{10};
    ProbeResult noDuration;
    noDuration.width = 320;
    ProbeResult zeroDuration = noDuration;
    zeroDuration.duration = Seconds{0};
    for (const auto& info : {noWidth, noDuration, zeroDuration}) {
        try {
            // The path does not exist, so the refusal has to come from the probe result alone,
            // before the source is opened.
            estimator().estimate("/nonexistent.mov", info, 1, x265Profile(), EstimateMode::quick, nullptr, {});
            ADD_FAILURE() << "no error";
        } catch (const EstimateError& e) {
            EXPECT_EQ(e.kind(), EstimateError::Kind::noVideo);
            EXPECT_STREQ(e.what(), "The file has no readable video stream");
        }
    }
    // No work folder may be created for an input that is refused.
    EXPECT_FALSE(fs::exists(root / "Temp"));
}

TEST_F(EstimateTest, FailedSampleCarriesTheLast300CharactersOfFfmpegsError) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    auto e = estimator();
    const std::string tail(300, 'y');
    e.tools.ffmpeg = test::script(root / "ffmpeg", "printf '%s' '" + std::string(100, 'x') + tail + "' >&2\nexit 1\n");
    try {
        e.estimate(source, info, 1, x265Profile(), EstimateMode::quick, nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const EstimateError& error) {
        EXPECT_EQ(error.kind(), EstimateError::Kind::sampleFailed);
        EXPECT_EQ(std::string(error.what()), "Sample encoding failed: " + tail);
    }
    EXPECT_TRUE(leftovers().empty());
}

// A sample or excerpt that ffmpeg did not finish, though it exits 0, fails with the full-disk or
// the failure sentence and leaves nothing: no size is read from what it left.
TEST_F(EstimateTest, ASampleFfmpegLeftIncompleteFailsWithTheReasonWhateverItsExitCode) {
    const fs::path source = shortClip(), longer = longClip();
    if (source.empty() || longer.empty()) return;
    const ProbeResult info = probe(source), longInfo = probe(longer);
    const fs::path excerpt = root / "excerpt.mov";
    struct StandIn {
        const char* name;
        const char* body;
        bool diskFull;
    };
    // All three exit with 0, so the exit code alone cannot reveal the failure. The empty shell
    // loop leaves the last argument in $last, which is the output path on these command lines. The
    // third also prints the system's full-disk message, the only thing that sets it apart from the
    // second.
    const StandIn standIns[] = {
        {"leaves nothing", "exit 0\n", false},
        {"leaves a movie without its end", "for last; do :; done\necho partial > \"$last\"\nexit 0\n", false},
        {"cannot write the end",
         "for last; do :; done\necho partial > \"$last\"\n"
         "echo \"Error writing trailer of $last: No space left on device\" >&2\nexit 0\n",
         true},
    };
    struct Path {
        const char* name;
        std::function<void(CompressionEstimator&)> run;
    };
    const Path paths[] = {
        {"quick estimate", [&](CompressionEstimator& e) { e.estimate(source, info, 1, x265Profile(), EstimateMode::quick, nullptr, {}); }},
        {"size samples of a measured estimate",
         [&](CompressionEstimator& e) {
             // The search is scripted so that the broken ffmpeg is first met by the size samples,
             // not by the quality measurement. It answers with an x265 choice although the profile
             // asks for hardware, which sends those samples through ffmpeg.
             e.search = [](const fs::path&, const ProbeResult&, QualityRoute, const QualityTarget& target,
                           std::optional<media::TimeRange>, const TranscodeProgressHandler&, std::stop_token) {
                 QualityChoice c;
                 c.route = QualityRoute::x265;
                 c.knob = QualityKnob::crf(27);
                 c.target = target;
                 c.sampleVMAF = 93;
                 c.bytesPerSecond = 100'000;
                 c.reachesTarget = true;
                 return c;
             };
             e.estimate(longer, longInfo, longInfo.sizeBytes, hardwareProfile(QualityLevel::standard),
                        EstimateMode::accurate, nullptr, {});
         }},
        {"excerpt",
         [&](CompressionEstimator& e) { e.preview(source, info, x265Profile(), Seconds(0), Seconds(1), excerpt, nullptr, {}); }},
    };
    for (const auto& standIn : standIns)
        for (const auto& path : paths) {
            // Names the pair in any failure message, since all nine runs share the checks below.
            SCOPED_TRACE(std::string(path.name) + ", ffmpeg " + standIn.name);
            auto e = estimator();
            e.tools.ffmpeg = test::script(root / "ffmpeg", standIn.body);
            try {
                path.run(e);
                ADD_FAILURE() << "no error";
            } catch (const FileError& error) {
                EXPECT_TRUE(standIn.diskFull) << error.what();
                EXPECT_EQ(error.error(), ENOSPC);
            } catch (const EstimateError& error) {
                EXPECT_FALSE(standIn.diskFull) << error.what();
                EXPECT_EQ(std::string(error.what()), "Sample encoding failed: ffmpeg ended without writing a complete sample");
            } catch (const TranscodeError& error) {
                EXPECT_FALSE(standIn.diskFull) << error.what();
                EXPECT_STREQ(error.what(), TranscodeError::ffmpegFailed(0, longer).what());
            }
            EXPECT_TRUE(leftovers().empty());
            EXPECT_FALSE(fs::exists(excerpt));
        }
}

TEST_F(EstimateTest, CancellingDuringASampleStopsFfmpegAndCleansUp) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    const ProbeResult info = probe(source);
    auto e = estimator();
    // exec makes the sleep take the shell's place, so stopping the child stops the sleep itself
    // and not just a shell around it.
    e.tools.ffmpeg = test::script(root / "ffmpeg", "exec sleep 30\n");
    std::stop_source stop;
    // The 200 ms give the estimate time to start its sample. The thread uses stop by reference and
    // joins in its destructor, so it must be declared after it.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(e.estimate(source, info, 1, x265Profile(), EstimateMode::quick, nullptr, stop.get_token()), CancelledError);
    // Well under the 30 seconds of the sleep, so the child was stopped and not waited for; the
    // margin allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(leftovers().empty());
}

// Rates add up over all audio streams. Copies use their own, given as text or as a number: 128000
// + 96000 bits is 224 kbps. A copied stream with a missing or unreadable rate counts as 192, so
// two make 384. Re-encoding ignores the source rates: 2 * 256 = 512. PCM is encoded to AAC even in
// copy mode, so it counts as 256 and not as 1411.2.
TEST_F(EstimateTest, AudioRateOfTheCopy) {
    struct Case {
        const char* name;
        std::string streams; // ffprobe's "streams" member
        AudioMode mode;
        std::string sourceCodec;
        double kbps;
    } cases[] = {
        {"no sound", "[]", AudioMode::copy, "aac", 0},
        {"copied at their own rates", R"([{"codec_name":"aac","bit_rate":"128000"},{"codec_name":"aac","bit_rate":96000}])",
         AudioMode::copy, "aac", 224},
        {"copied without a rate", R"([{"codec_name":"aac"},{"codec_name":"aac","bit_rate":"n/a"}])", AudioMode::copy, "aac", 384},
        {"re-encoded", R"([{"codec_name":"aac","bit_rate":"128000"},{"codec_name":"aac"}])", AudioMode::aac, "aac", 512},
        {"PCM becomes AAC", R"([{"codec_name":"pcm_s16le","bit_rate":"1411200"}])", AudioMode::copy, "pcm_s16le", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(root / "report.json", R"({"streams":)" + c.streams + "}");
        auto e = estimator();
        e.tools.ffprobe = test::script(root / "ffprobe", "cat '" + (root / "report.json").string() + "'\n");
        EncodingProfile profile = x265Profile();
        profile.audioMode = c.mode;
        profile.aacBitrate = AACBitrate::k256;
        ProbeResult info;
        info.audioCodec = c.sourceCodec;
        EXPECT_EQ(e.outputAudioKbps("/any.mov", info, profile, {}), c.kbps);
    }
}

} // namespace
} // namespace shrinkwell
