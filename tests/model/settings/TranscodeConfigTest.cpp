/*
 * Pins how an EncodingProfile turns into a TranscodeConfig, and when that config lets the hardware
 * encoder take a source. nativeFallbackReason returns nullopt when nothing stands in the way and a
 * sentence naming the obstacle otherwise. The tests therefore start from a config and probe that
 * pass, then change a little at a time so that the sentence can be traced to one cause. Whether
 * hardware exists is answered by a check shared through static calls, which the fixture installs
 * before each test and clears afterwards.
 */
#include "model/settings/TranscodeConfig.h"

#include "ProbeFixtures.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {

// The colour tags stay unset. At 1920×1080 such a source is accepted, while the same probe at
// 640×480 is refused.
ProbeResult sdr1080() {
    ProbeResult p;
    p.videoCodec = "h264";
    p.width = 1920;
    p.height = 1080;
    p.pixelFormat = "yuv420p";
    p.frameRate = 30;
    p.videoTimeBase = "1/600";
    return p;
}

// Size and rate match sdr1080, so the two probes differ only in format and colour fields.
ProbeResult dolbyVision84Probe1080() {
    ProbeResult p = test::dolbyVision84Probe();
    p.width = 1920;
    p.height = 1080;
    p.frameRate = 30;
    return p;
}

EncodingProfile hardwareProfile() {
    EncodingProfile p;
    p.encoder = Encoder::hardware;
    p.output.resolution = OutputResolution::p1080;
    return p;
}

class TranscodeConfigTest : public ::testing::Test {
protected:
    // Pretends the hardware is there, so a fallback reason can only come from the config or the
    // probe.
    void SetUp() override { HardwareEncoder::setCheck([] { return true; }); }
    // An empty function uninstalls the check; otherwise one test's answer would leak into the
    // next.
    void TearDown() override { HardwareEncoder::setCheck({}); }
};

} // namespace

TEST_F(TranscodeConfigTest, MadeFromAProfile) {
    EncodingProfile profile = hardwareProfile();
    profile.qualityLevel = QualityLevel::high;
    profile.aacBitrate = AACBitrate::k256;
    profile.x265Preset = "veryfast";
    TranscodeConfig c = profile.transcodeConfig(Seconds(0.5), std::string("marker"));
    EXPECT_EQ(c.encoder, Encoder::hardware);
    // The x265 preset is carried over even though the hardware encoder is chosen.
    EXPECT_EQ(c.preset, "veryfast");
    EXPECT_EQ(c.maxDurationDifference, Seconds(0.5));
    EXPECT_EQ(c.searchMarker, "marker");
    EXPECT_EQ(c.output, profile.output);
    EXPECT_EQ(c.aacBitrateKbps, 256) << "also when the audio is copied";
    EXPECT_EQ(c.hardwareBitrateScale, 1.45);
    EXPECT_EQ(c.measuredQuality, std::nullopt);
    EXPECT_EQ(c.resolutionFilter, ResolutionFilter::all);
    EXPECT_FALSE(c.keeps);
    EXPECT_FALSE(c.videoQuality);
    EXPECT_FALSE(c.keepsResolution);

    // Automatic starts from a neutral scale and asks for a measured quality, where the fixed level
    // above left measuredQuality empty.
    profile.qualityLevel = QualityLevel::automatic;
    c = profile.transcodeConfig(Seconds(0.25), std::nullopt);
    EXPECT_EQ(c.hardwareBitrateScale, 1.0);
    EXPECT_EQ(c.measuredQuality, QualityLevel::standard);
    profile.qualityLevel = QualityLevel::low;
    EXPECT_EQ(profile.transcodeConfig(Seconds(0), std::nullopt).hardwareBitrateScale, 0.7);
}

TEST_F(TranscodeConfigTest, FallbackReasonsInTheirOrder) {
    TranscodeConfig base = hardwareProfile().transcodeConfig(Seconds(0.25), std::nullopt);
    EXPECT_EQ(base.nativeFallbackReason(sdr1080()), std::nullopt);

    TranscodeConfig cinematic = base;
    cinematic.keeps = VideoKind::cinematic;
    EXPECT_EQ(cinematic.nativeFallbackReason(sdr1080()), "Cinematic depth and focus tracks require software assembly");

    TranscodeConfig capped = base;
    // The source runs at 30 frames per second, so a limit of 24 would mean dropping frames.
    capped.output->frameRate = FrameRateLimit::fps24;
    EXPECT_EQ(capped.nativeFallbackReason(sdr1080()), "the selected frame-rate limit requires frame conversion");
    capped.keeps = VideoKind::slomo;
    EXPECT_EQ(capped.nativeFallbackReason(sdr1080()), std::nullopt) << "Slo-mo keeps its rate";
    capped.output->scaler = ScalingAlgorithm::bicubic;
    EXPECT_EQ(capped.nativeFallbackReason(sdr1080()), "the selected scaler requires FFmpeg");

    // Still holds the 24 fps limit and bicubic scaler until output is reset. Clearing keeps first
    // rules out the slo-mo exemption as the cause of the nullopt.
    TranscodeConfig noOutput = capped;
    noOutput.keeps.reset();
    noOutput.output.reset();
    EXPECT_EQ(noOutput.nativeFallbackReason(sdr1080()), std::nullopt) << "no output format: neither test applies";

    TranscodeConfig aac = base;
    aac.audioMode = AudioMode::aac;
    EXPECT_EQ(aac.nativeFallbackReason(sdr1080()), "the audio track requires AAC encoding");
    aac.output->scaler = ScalingAlgorithm::bicubic;
    EXPECT_EQ(aac.nativeFallbackReason(sdr1080()), "the selected scaler requires FFmpeg") << "the scaler is named first";
}

TEST_F(TranscodeConfigTest, ColourFormats) {
    TranscodeConfig c = hardwareProfile().transcodeConfig(Seconds(0.25), std::nullopt);

    ProbeResult bt709 = sdr1080();
    bt709.pixelFormat = "yuvj420p";
    bt709.colorTransfer = bt709.colorPrimaries = bt709.colorSpace = "bt709";
    EXPECT_EQ(c.nativeFallbackReason(bt709), std::nullopt);
    // Only the pixel format changes and the tags remain bt709, so 4:2:2 10-bit alone causes the
    // refusal.
    bt709.pixelFormat = "yuv422p10le";
    EXPECT_EQ(c.nativeFallbackReason(bt709),
              "the source colour format requires software encoding (pixel format yuv422p10le, matrix bt709, "
              "primaries bt709, transfer bt709)");

    ProbeResult untaggedSD = sdr1080();
    untaggedSD.width = 640;
    untaggedSD.height = 480;
    EXPECT_FALSE(TranscodeConfig::directExportReadsAsBT709(untaggedSD));
    EXPECT_EQ(c.nativeFallbackReason(untaggedSD),
              "the source colour format requires software encoding (pixel format yuv420p, matrix unspecified, "
              "primaries unspecified, transfer unspecified)");
    ProbeResult taggedSD = untaggedSD;
    taggedSD.colorTransfer = taggedSD.colorPrimaries = taggedSD.colorSpace = "bt709";
    EXPECT_TRUE(TranscodeConfig::directExportReadsAsBT709(taggedSD));
    // Even at HD size, where missing tags are accepted, a contradicting matrix stops the source
    // from being read as BT.709.
    ProbeResult mixed = sdr1080();
    mixed.colorPrimaries = "unknown";
    mixed.colorSpace = "smpte170m";
    EXPECT_FALSE(TranscodeConfig::directExportReadsAsBT709(mixed));

    ProbeResult hdr10 = dolbyVision84Probe1080();
    // Without this reset the source would still count as Dolby Vision and the colour message would
    // not be reached.
    hdr10.dolbyVisionProfile.reset();
    hdr10.colorTransfer = "smpte2084";
    EXPECT_EQ(c.nativeFallbackReason(hdr10),
              "the source colour format requires software encoding (pixel format yuv420p10le, matrix bt2020nc, "
              "primaries bt2020, transfer smpte2084)");

    ProbeResult profile5 = sdr1080();
    profile5.dolbyVisionProfile = 5;
    EXPECT_NE(c.nativeFallbackReason(profile5), std::nullopt) << "a Dolby Vision profile that is not kept";
}

TEST_F(TranscodeConfigTest, DolbyVision84AndMachinesWithoutHardwareTakeTheX265Route) {
    TranscodeConfig c = hardwareProfile().transcodeConfig(Seconds(0.25), std::nullopt);
    EXPECT_EQ(c.nativeFallbackReason(dolbyVision84Probe1080()), "the hardware encoder cannot carry Dolby Vision 8.4 metadata");

    // The config was made while the check said yes, so availability must be asked at each call and
    // not stored in the config.
    HardwareEncoder::setCheck([] { return false; });
    EXPECT_EQ(c.nativeFallbackReason(sdr1080()), "this computer has no hardware HEVC encoder");
    HardwareEncoder::setCheck({});
    EXPECT_TRUE(HardwareEncoder::isAvailable()) << "no check installed";
}
