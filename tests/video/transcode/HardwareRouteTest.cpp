// The hardware route end to end on the in-process encoder (this machine has no VAAPI device), its
// bit-rate model, and quiet mode's hold on a running export.
#include "video/transcode/Transcoder.h"

#include "DiscoveredTools.h"
#include "TestSupport.h"
#include "platform/photos/FileFacts.h"
#include "tools/MediaProbe.h"
#include "video/transcode/NativeExportControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(HardwareBitrate, FollowsSizeCRFAndSloMoRate) {
    struct Case {
        const char* name;
        FrameSize target;
        std::string transfer;
        double frameRate;
        int crf;
        double scale;
        std::optional<VideoKind> keeps;
        double kbps;
    } cases[] = {
        {"full HD SDR", {1920, 1080}, "bt709", 30, 24, 1.0, {}, 4500},
        {"UHD HLG kept", {3840, 2160}, "arib-std-b67", 30, 22, 1.0, {}, 80000},
        {"HLG fitted into full HD", {1920, 1080}, "arib-std-b67", 30, 22, 1.0, {}, 20000},
        {"Slo-mo at 240", {1920, 1080}, "bt709", 240, 24, 1.0, VideoKind::slomo, 18000},
        {"Slo-mo at exactly 60", {1920, 1080}, "bt709", 60, 24, 1.0, VideoKind::slomo, 4500},
        {"120 fps not kept as Slo-mo", {1920, 1080}, "bt709", 120, 24, 1.0, {}, 4500},
        {"small picture raised to 0.12", {320, 240}, "bt709", 30, 24, 1.0, {}, 540},
        {"CRF 30 at scale 0.7", {1920, 1080}, "bt709", 30, 30, 0.7, {}, 1575},
        {"CRF above 51 counts as 51", {1920, 1080}, "bt709", 30, 60, 1.0, {}, 4500 * std::pow(2.0, (24 - 51) / 6.0)},
        {"negative CRF counts as 0", {1920, 1080}, "bt709", 30, -3, 1.0, {}, 4500 * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeResult info;
        info.colorTransfer = c.transfer;
        info.frameRate = c.frameRate;
        TranscodeConfig config;
        config.sdrCRF = config.hdrCRF = c.crf;
        config.hardwareBitrateScale = c.scale;
        config.keeps = c.keeps;
        EXPECT_NEAR(HardwareExport::bitrateKbps(info, config, c.target), c.kbps, 1e-6);
    }
}

// Quiet mode as the route sees it: records what it holds, and may hold the export for a while.
struct HoldingGovernor : EncoderGovernor {
    std::mutex mutex;
    std::vector<std::string> events;
    std::shared_ptr<ProcessControl> held;
    std::chrono::milliseconds holdFor{0};
    std::thread releaser;
    ~HoldingGovernor() override {
        if (releaser.joinable()) releaser.join();
    }
    Token attach(std::shared_ptr<ProcessControl> control) override {
        std::lock_guard lock(mutex);
        events.push_back(std::dynamic_pointer_cast<NativeExportControl>(control) ? "attach export" : "attach process");
        held = control;
        if (holdFor.count() > 0) {
            control->suspend();
            releaser = std::thread([control, wait = holdFor] {
                std::this_thread::sleep_for(wait);
                control->resume();
            });
        }
        return 1;
    }
    void detach(Token) override {
        std::lock_guard lock(mutex);
        events.push_back("detach");
        held.reset();
    }
};

class HardwareRoute : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = test::discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        HardwareEncoder::setCheck([] { return true; }); // the route is taken; the export picks x265
    }
    void TearDown() override { HardwareEncoder::setCheck({}); }

    // Tagged BT.709 colour lets the hardware route take it; PCM audio makes it larger than any copy.
    static fs::path pcmClip() {
        return test::generatedMedia("hardware-pcm.mov",
                                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                     "-c:a", "pcm_s16le"});
    }

    Transcoder transcoder() {
        Transcoder t{tools, {}, governor};
        t.config.encoder = Encoder::hardware;
        t.config.preset = "ultrafast";
        t.config.maxDurationDifference = Seconds(0.1);
        return t;
    }

    std::vector<std::string> stages;
    TranscodeProgressHandler record = [this](const TranscodeProgress& p) {
        if (stages.empty() || stages.back() != p.message) stages.push_back(p.message);
    };
    Toolchain tools;
    std::shared_ptr<HoldingGovernor> governor = std::make_shared<HoldingGovernor>();
    test::TempDir dir;
};

TEST_F(HardwareRoute, RotatedClipWithPCMAudioBecomesAValidatedCopy) {
    auto source = pcmClip();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    // Held upright: stored sideways with a quarter turn (-90, read as 270) in the track header.
    fs::copy_file(source, dir / "phone.mov");
    source = dir / "phone.mov";
    ASSERT_EQ(test::runCommand({"exiftool", "-q", "-overwrite_original", "-Rotation=270", source.string()}), 0);
    governor->holdFor = std::chrono::milliseconds(200);
    auto output = dir / "Rotated.mov";
    auto started = Clock::now();
    auto report = transcoder().transcode(source, output, record, {});
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(200)); // quiet mode held the export
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    // The in-process stand-in encoded, so the copy does not claim the hardware encoder.
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    EXPECT_EQ(stages, (std::vector<std::string>{"Encoding with Hardware (VAAPI)", "Copying metadata", "Validating",
                                                "Checking playback"}));
    EXPECT_EQ(governor->events, (std::vector<std::string>{"attach export", "detach"}));

    MediaProbe probe{tools};
    auto copy = probe.probe(output, {});
    EXPECT_EQ(copy.videoCodec, "hevc");
    EXPECT_EQ(copy.audioCodec, "aac");
    EXPECT_EQ(std::abs(copy.rotation), 90); // the frames keep their stored orientation, the turn is kept
    EXPECT_EQ(copy.width, 320);
    EXPECT_EQ(copy.height, 240);
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
}

// The Keys lists of a movie: Apple's files have one, which every reader takes the date from.
std::size_t keysLists(const fs::path& movie) {
    const std::string bytes = test::readFile(movie);
    std::size_t count = 0;
    for (auto at = bytes.find("keys"); at != std::string::npos; at = bytes.find("keys", at + 4)) ++count;
    return count;
}

TEST_F(HardwareRoute, ACopyHasOneKeysListAndReadsAsTakenWhenAndWhereTheOriginalWas) {
    auto source = test::generatedMedia("hardware-dated.mov",
                                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264",
                                        "-crf", "10", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709",
                                        "-colorspace", "bt709", "-movflags", "use_metadata_tags", "-metadata",
                                        "creation_time=2017-02-01T18:00:00Z", "-metadata",
                                        "com.apple.quicktime.creationdate=2017-02-01T10:00:00-0800", "-metadata",
                                        "com.android.version=7.1.2"});
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    ASSERT_EQ(keysLists(source), 1u);
    auto t = transcoder();
    t.config.searchMarker = "#pressbloom";
    t.config.sdrCRF = 40;
    auto output = dir / "Dated.mov";
    auto report = t.transcode(source, output, record, {});
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    EXPECT_EQ(stages.front(), "Encoding with Hardware (VAAPI)");
    EXPECT_EQ(keysLists(output), 1u);
    // Read back as the library's import reads it: the same instant in the same zone.
    auto original = photos::readFileFacts(source), copy = photos::readFileFacts(output);
    ASSERT_TRUE(copy.creationDate && original.creationDate);
    EXPECT_EQ(*copy.creationDate, *original.creationDate);
    EXPECT_EQ(copy.timeZoneOffset, std::optional<std::int64_t>(-8 * 3600));
    auto tags = MediaProbe{tools}.metadata(output, {});
    EXPECT_EQ(tags.keysCreationDate, "2017:02:01 10:00:00-08:00");
    EXPECT_NE(tags.descriptionTag.find("#pressbloom"), std::string::npos);
    // Keys items the copy does not replace come along.
    EXPECT_NE(test::readFile(output).find("com.android.version"), std::string::npos);
}

// HDR sources reach the hardware export through the quality search and the estimates (the route
// table keeps whole HDR copies on x265): the export must keep them 10-bit HLG with their sound.
TEST_F(HardwareRoute, TenBitHLGWithAudioExportsToAValidatedHLGCopy) {
    auto source = test::generatedMedia("hardware-hlg-audio-crf16.mov",
                                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx265", "-preset",
                                        "ultrafast", "-crf", "16", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                        "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc",
                                        "-tag:v", "hvc1", "-c:a", "aac", "-shortest"});
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto t = transcoder();
    MediaProbe probe{tools};
    const ProbeResult info = probe.probe(source, {});
    ASSERT_TRUE(info.isHDR());
    auto output = dir / "HLG.mov";
    t.hardwareExport().run(source, output, info, {320, 240}, std::nullopt, HardwareExport::Tracks::all,
                           NativeVideoExporter::Quality{0.3}, {}, {});
    auto report = t.validator().validate(source, output, std::nullopt, std::nullopt, {}, {});
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    auto copy = probe.probe(output, {});
    EXPECT_EQ(copy.videoCodec, "hevc");
    EXPECT_EQ(copy.pixelFormat, "yuv420p10le");
    EXPECT_EQ(copy.colorTransfer, "arib-std-b67");
    EXPECT_EQ(copy.colorPrimaries, "bt2020");
    EXPECT_EQ(copy.audioCodec, "aac");
}

TEST_F(HardwareRoute, AFailedExportFallsBackToX265WithItsReasonAndLetsGo) {
    auto source = test::generatedMedia("hardware-two-videos.mov",
                                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                        "testsrc=size=320x240:rate=30:duration=1", "-map", "0", "-map", "1", "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc",
                                        "bt709", "-colorspace", "bt709"});
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto report = transcoder().transcode(source, dir / "Two.mov", record, {});
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_EQ(report.warnings.front(), "Using libx265 instead of Hardware (VAAPI): Multiple video tracks need software encoding");
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    ASSERT_GE(governor->events.size(), 2u);
    EXPECT_EQ(governor->events[0], "attach export");
    EXPECT_EQ(governor->events[1], "detach"); // let go before the software encode attaches its child
}

TEST_F(HardwareRoute, NoHardwareEncoderKeepsTheX265Route) {
    HardwareEncoder::setCheck([] { return false; });
    auto source = test::generatedMedia("hardware-plain.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto report = transcoder().transcode(source, dir / "Plain.mov", record, {});
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_EQ(report.warnings.front(), "Using libx265 instead of Hardware (VAAPI): this computer has no hardware HEVC encoder");
    EXPECT_EQ(governor->events.front(), "attach process");
}

// A good copy its caller will not have moved into place (the run lost its journal's lock, say) is no
// failed export: on either route the caller's sentence comes back alone, the copy is not made again
// in software, and nothing is left at the output's name or beside it.
TEST_F(HardwareRoute, ACopyItsCallerWillNotPlaceEndsWithTheCallersSentenceAlone) {
    // PCM audio makes the source larger than any copy, so the copy is good; tagged colour lets the
    // hardware route take it.
    auto source = pcmClip();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    const std::string refusal = "The job stopped before moving its copy into Compressed because the lock file could "
                                "not be made anew. Make that folder writable, then use Retry.";
    const struct {
        const char* route;
        bool hardware;
    } rows[] = {{"hardware", true}, {"x265, with no hardware encoder", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route);
        HardwareEncoder::setCheck([hardware = row.hardware] { return hardware; });
        const fs::path folder = dir / (row.hardware ? "hardware" : "x265");
        Transcoder t = transcoder();
        int asked = 0;
        t.beforePlacing = [&](const fs::path&, const fs::path&) {
            ++asked;
            throw Error(refusal);
        };
        try {
            t.transcode(source, folder / "Plain.mov", record, {});
            ADD_FAILURE() << "the copy was placed";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), refusal);
        }
        EXPECT_EQ(asked, 1) << "the good copy was made again";
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

} // namespace
} // namespace shrinkwell
