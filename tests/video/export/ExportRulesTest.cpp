// The export's settings, session start and progress rules, without encoding anything.
#include "video/export/NativeVideoExporter.h"

#include "model/settings/TranscodeConfig.h"
#include "platform/media/VaapiProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shrinkwell {
namespace {

using Exporter = NativeVideoExporter;

// The copy states what its frames are: the source's tags as they are (untagged stays untagged), or
// BT.2020 with HLG for an HDR export, whose frames are HLG.
TEST(ExportRules, EncoderSettingsFollowTheSourceHDRAndBitDepth) {
    const media::ColourDescription pal{AVCOL_PRI_BT470BG, AVCOL_TRC_SMPTE170M, AVCOL_SPC_BT470BG};
    Exporter::Request hdr{.width = 1920, .height = 1080, .isHDR = true};
    auto s = Exporter::encoderSettings(hdr, pal, {1, 600}, {30, 1});
    EXPECT_TRUE(s.tenBit); // absent: as isHDR
    EXPECT_EQ(s.colour, (media::ColourDescription{AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL}));

    Exporter::Request sdr10{.isHDR = false, .tenBit = true};
    s = Exporter::encoderSettings(sdr10, pal, {1, 600}, {30, 1});
    EXPECT_TRUE(s.tenBit);
    EXPECT_EQ(s.colour, pal);
    s = Exporter::encoderSettings(Exporter::Request{}, {}, {1, 600}, {30, 1});
    EXPECT_FALSE(s.tenBit);
    EXPECT_EQ(s.colour, media::ColourDescription{});
}

TEST(ExportRules, QualityIsClampedBitRateKept) {
    struct Case {
        double given, written;
    } cases[] = {{1.7, 1}, {-0.2, 0}, {NAN, 0}, {0.55, 0.55}};
    for (auto c : cases) {
        SCOPED_TRACE(c.given);
        Exporter::Request r{.rate = Exporter::Quality{c.given}};
        auto s = Exporter::encoderSettings(r, {}, {1, 600}, {30, 1});
        EXPECT_DOUBLE_EQ(std::get<media::HevcQuality>(s.rate).value, c.written);
    }
    Exporter::Request r{.rate = Exporter::BitRate{4'500'000}};
    EXPECT_EQ(std::get<media::HevcBitRate>(Exporter::encoderSettings(r, {}, {1, 600}, {30, 1}).rate).bitsPerSecond, 4'500'000);
}

TEST(ExportRules, SessionStartsAtAFirstFrameWithinOneFrame) {
    const double frame = 1.0 / 30;
    struct Case {
        double start;
        std::optional<double> first;
        double expected;
    } cases[] = {
        {5.0, 5.010, 5.010}, // 10 ms after the range start
        {5.0, 5.040, 5.0},   // more than a frame after
        {5.0, 5.0, 5.0},     // exactly at the start
        {0.0, 0.020, 0.020}, // no range: from time zero
        {0.0, 0.0, 0.0},
        {0.0, std::nullopt, 0.0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.first.value_or(-1));
        EXPECT_DOUBLE_EQ(Exporter::sessionStart(c.start, c.first, frame), c.expected);
    }
    EXPECT_DOUBLE_EQ(Exporter::sessionStart(0, 0.02, 0), 0); // unknown frame rate: never moved
}

TEST(ExportRules, ProgressOncePerWholePercent) {
    std::vector<double> reports;
    Exporter::ProgressPercent progress(Seconds{10.0}, [&](double f) { reports.push_back(f); });
    for (int frame = 0; frame < 300; ++frame) progress.frameAt(frame / 30.0);
    progress.frameAt(12.0); // past the end counts as 1
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 1);
    EXPECT_EQ(reports.size(), 101u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    for (std::optional<Seconds> none : {std::optional<Seconds>{}, std::optional<Seconds>{Seconds{0.0}}}) {
        int calls = 0;
        Exporter::ProgressPercent silent(none, [&](double) { ++calls; });
        silent.frameAt(1);
        EXPECT_EQ(calls, 0);
    }
}

TEST(ExportRules, TheInstalledCheckAsksTheRenderNodeProbe) {
    Exporter::installHardwareCheck();
    const bool working = media::VaapiProbe::cachedRenderNode().has_value();
    EXPECT_EQ(HardwareEncoder::isAvailable(), working);
    if (!working) {
        ProbeResult sdr{.width = 1920, .height = 1080, .pixelFormat = "yuv420p", .colorTransfer = "bt709",
                        .colorPrimaries = "bt709", .colorSpace = "bt709"};
        EXPECT_EQ(TranscodeConfig{}.nativeFallbackReason(sdr), "this computer has no hardware HEVC encoder");
    }
    HardwareEncoder::setCheck({});
}

} // namespace
} // namespace shrinkwell
