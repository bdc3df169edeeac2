// The instant guess of a copy's size, on worked examples of each encoder branch.
#include "video/estimate/RoughEstimate.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Pins the size guess that is made from a video's properties alone, without encoding anything.
// Small builders make a source snapshot, a profile and a config, and the tests compare
// RoughEstimate::bytes with sums done by hand: seconds × (video + audio kbps) × 125, then a cap
// tied to the original's size. The last test uses the overload for a media item, which has to pick
// the encoder branch itself from the profile and the probe.
SourceSnapshot source(int width, int height, std::optional<double> fps, bool hdr, double seconds,
                      std::int64_t bytes = 200'000'000) {
    SourceSnapshot s;
    s.width = width;
    s.height = height;
    s.frameRate = fps;
    s.isHDR = hdr;
    s.duration = Seconds(seconds);
    s.sizeBytes = bytes;
    return s;
}

// A profile that keeps the original size and frame rate.
EncodingProfile x265Profile(AudioMode audio = AudioMode::copy, AACBitrate aac = AACBitrate::k192) {
    EncodingProfile p;
    p.encoder = Encoder::libx265;
    p.sdrCRF = 24;
    p.hdrCRF = 22;
    p.audioMode = audio;
    p.aacBitrate = aac;
    return p;
}

// The config's encoder selects the branch under test, even where the profile beside it still says
// x265; the profile then supplies the audio rate.
TranscodeConfig settings(Encoder encoder, std::optional<QualityLevel> measured = std::nullopt, double scale = 1.0,
                         std::optional<VideoKind> keeps = std::nullopt) {
    TranscodeConfig c;
    c.encoder = encoder;
    c.measuredQuality = measured;
    c.hardwareBitrateScale = scale;
    c.keeps = keeps;
    return c;
}

// The factor 125 turns kilobits per second into bytes per second, so the first case is 60 × (4500
// + 192) × 125 = 35,190,000.
TEST(RoughEstimate, WorkedExamples) {
    struct Case {
        const char* name;
        SourceSnapshot source;
        EncodingProfile profile;
        TranscodeConfig config;
        std::int64_t expected;
    };
    // The default original of 200,000,000 bytes is large enough to keep the caps out of the way.
    // With 20,000,000 the x265 sum of 60 × (4500 + 128) × 125 = 34,710,000 is cut to 90 percent,
    // 18,000,000. Hardware is cut only to the full original: Slo-mo comes to 136,440,000 and stops
    // at 50,000,000. The high scale gives 4500 × 1.45 = 6525.
    const Case cases[] = {
        // V 4500 + A 192 over 60 s.
        {"x265 1080p30 SDR", source(1920, 1080, 30, false, 60), x265Profile(), settings(Encoder::libx265), 35'190'000},
        {"x265 capped at 90 percent", source(1920, 1080, 30, false, 60, 20'000'000),
         x265Profile(AudioMode::aac, AACBitrate::k128), settings(Encoder::libx265), 18'000'000},
        // V 22000.
        {"x265 2160p60 HDR", source(3840, 2160, 60, true, 10), x265Profile(), settings(Encoder::libx265), 27'740'000},
        {"unknown frame rate counts as 30", source(1920, 1080, std::nullopt, false, 60), x265Profile(),
         settings(Encoder::libx265), 35'190'000},
        // V 4800, then 3200 for a frame larger than 1080p.
        {"measured high 1080p", source(1920, 1080, 30, false, 60), x265Profile(),
         settings(Encoder::hardware, QualityLevel::high), 60 * (4800 + 192) * 125},
        {"measured high 1440p", source(2560, 1440, 30, false, 60), x265Profile(),
         settings(Encoder::hardware, QualityLevel::high), 60 * (3200 + 192) * 125},
        // Slo-mo at 240 fps: r is 4 and V 18000; at 30 fps with the high scale V 6525.
        {"hardware Slo-mo 240 fps", source(1920, 1080, 240, false, 60), x265Profile(),
         settings(Encoder::hardware, std::nullopt, 1.0, VideoKind::slomo), 60 * (18000 + 192) * 125},
        {"hardware 30 fps high scale", source(1920, 1080, 30, false, 60), x265Profile(),
         settings(Encoder::hardware, std::nullopt, 1.45), std::int64_t(60) * (6525 + 192) * 125},
        {"hardware capped at the original", source(1920, 1080, 240, false, 60, 50'000'000), x265Profile(),
         settings(Encoder::hardware, std::nullopt, 1.0, VideoKind::slomo), 50'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoughEstimate::bytes(c.source, c.profile, c.config), c.expected);
    }
}

// Each call spoils one field of a good snapshot, so a missing guess can be blamed on that field
// alone.
TEST(RoughEstimate, NoGuessWithoutDurationSizeOrFrame) {
    const SourceSnapshot good = source(1920, 1080, 30, false, 60);
    auto without = [&](auto change) {
        SourceSnapshot s = good;
        change(s);
        return RoughEstimate::bytes(s, x265Profile(), settings(Encoder::libx265));
    };
    // The control: the untouched snapshot does give a guess, without which the checks below would
    // prove nothing.
    EXPECT_TRUE(without([](SourceSnapshot&) {}));
    EXPECT_FALSE(without([](SourceSnapshot& s) { s.duration = Seconds(0); }));
    EXPECT_FALSE(without([](SourceSnapshot& s) { s.width = 0; }));
    EXPECT_FALSE(without([](SourceSnapshot& s) { s.height = 0; }));
    EXPECT_FALSE(without([](SourceSnapshot& s) { s.sizeBytes = 0; }));
}

// A 60 fps source limited to 30 must cost exactly as much as the 30 fps example above, so the rate
// follows the output and not the source.
TEST(RoughEstimate, AFrameRateLimitLowersTheX265Rate) {
    EncodingProfile limited = x265Profile();
    limited.output.frameRate = FrameRateLimit::fps30;
    const auto at60 = source(1920, 1080, 60, false, 60);
    EXPECT_EQ(RoughEstimate::bytes(at60, limited, settings(Encoder::libx265)), 35'190'000);
}

TEST(RoughEstimate, AVideoTheHardwarePathCannotTakeIsGuessedAsX265) {
    EncodingProfile hardware = x265Profile();
    hardware.encoder = Encoder::hardware;
    hardware.qualityLevel = QualityLevel::standard;
    MediaItem item;
    item.source = MediaSource::file("/v/a.mov");
    item.duration = Seconds{60};
    // Small enough for both branches to hit their cap, so the result alone tells them apart: 100
    // percent for hardware, 90 percent for x265.
    item.sizeBytes = 20'000'000;
    ProbeResult probe;
    probe.width = 1920;
    probe.height = 1080;
    probe.frameRate = 30;
    probe.pixelFormat = "yuv420p";
    probe.colorSpace = "bt709";
    probe.colorPrimaries = "bt709";
    probe.colorTransfer = "bt709";
    item.probe = probe;
    // Makes sure the hardware path accepts this probe, so that the first figure really belongs to
    // that branch.
    ASSERT_FALSE(hardware.transcodeConfig(Seconds(0.25), std::nullopt).nativeFallbackReason(probe));
    EXPECT_EQ(RoughEstimate::bytes(item, hardware), 20'000'000) << "hardware: capped at the original only";

    // The pixel format is the only change, so it alone causes the switch to x265.
    item.probe->pixelFormat = "yuv422p10le";
    EXPECT_EQ(RoughEstimate::bytes(item, hardware), 18'000'000) << "x265: 90 percent of the original";
}

} // namespace
} // namespace shrinkwell
