/*
 * Checks how an encoding profile turns its stored fields into derived answers: the CRF level,
 * matching preset, measured quality, resolved resolution, summary, estimate key and JSON. The
 * profile tests start from a baseline of x265 at CRF 24/22 and 1080p and change a few fields, so a
 * failure points at those fields. Much of the logic flows from the SDR CRF: it gives a level when
 * the quality level is automatic, and that level feeds measured quality and resolution. The
 * helpers return fresh profiles, so tests share no state.
 */
#include "model/settings/EncodingOptions.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace shrinkwell;

namespace {

using Q = QualityLevel;

// Its values must keep matching the standard preset, because several tests take that match as
// their starting point. Frame rate, scaler, custom sizes and the two optional flags stay at their
// defaults, which the estimate key and JSON tests then rely on.
EncodingProfile x265Standard() {
    EncodingProfile p;
    p.encoder = Encoder::libx265;
    p.x265Preset = "medium";
    p.sdrCRF = 24;
    p.hdrCRF = 22;
    p.output.resolution = OutputResolution::p1080;
    p.audioMode = AudioMode::copy;
    p.aacBitrate = AACBitrate::k192;
    p.qualityLevel = Q::automatic;
    return p;
}

// The CRF pair stays at 24/22, so with an automatic level the CRF still decides, while a fixed
// level overrides it.
EncodingProfile hardware(Q level) {
    EncodingProfile p = x265Standard();
    p.encoder = Encoder::hardware;
    p.qualityLevel = level;
    return p;
}

} // namespace

TEST(SettingsEnums, RawValuesAreExactCaseNames) {
    Encoder e;
    // The raw string is the stored form and can differ from the C++ case name, as here; matching
    // is case-sensitive. After a failed lookup the output variable is not read.
    EXPECT_TRUE(fromRaw("videotoolbox", &e));
    EXPECT_EQ(e, Encoder::hardware);
    EXPECT_FALSE(fromRaw("VideoToolbox", &e));
    EXPECT_EQ(allCases<SpeedMode>(),
              (std::vector<SpeedMode>{SpeedMode::maximum, SpeedMode::balanced, SpeedMode::fast, SpeedMode::custom}));
    EXPECT_EQ(rawValue(ResolutionFilter::aboveFullHD), "aboveFullHD");
    EXPECT_EQ(Json(CollisionPolicy::uniqueName), "uniqueName");
    EXPECT_THROW(Json("rename").get<CollisionPolicy>(), JsonFormatError);
    EXPECT_EQ(allCases<QualityLevel>(), (std::vector<Q>{Q::low, Q::standard, Q::high}))
        << "menus never offer automatic";
    // The conversion accepts listed bitrates and does not round to the nearest one: 224 gives
    // nothing, 160 gives k160.
    EXPECT_EQ(aacBitrate(224), std::nullopt);
    EXPECT_EQ(aacBitrate(160), AACBitrate::k160);
}

TEST(EncodingProfile, CrfLevelAndPresets) {
    // The pairs sit on the edges of the bands: 23 is still high, 24 and 26 are standard, 27 is
    // low. There is no lower bound, so -4 counts as high.
    const std::pair<int, Q> levels[] = {{23, Q::high}, {24, Q::standard}, {26, Q::standard}, {27, Q::low}, {-4, Q::high}};
    for (auto [crf, level] : levels) EXPECT_EQ(crfLevel(crf), level) << crf;

    EXPECT_EQ(x265Standard().qualityPreset(), QualityPreset::standard);
    // The preset is recognised by comparing values, not stored, so changing the scaler or the
    // frame rate limit alone is enough to turn standard into custom.
    EncodingProfile spline = x265Standard();
    spline.output.scaler = ScalingAlgorithm::spline;
    EXPECT_EQ(spline.qualityPreset(), QualityPreset::custom);
    EncodingProfile capped = x265Standard();
    capped.output.frameRate = FrameRateLimit::fps30;
    EXPECT_EQ(capped.qualityPreset(), QualityPreset::custom);

    // Resolution, frame rate and both CRFs together make this preset; the encoder preset and audio
    // settings stay as the baseline has them.
    EncodingProfile smallest = x265Standard();
    smallest.output.resolution = OutputResolution::p720;
    smallest.output.frameRate = FrameRateLimit::fps29_97;
    smallest.sdrCRF = 30;
    smallest.hdrCRF = 28;
    EXPECT_EQ(smallest.qualityPreset(), QualityPreset::smallest);

    EncodingProfile mismatched = hardware(Q::high);
    mismatched.usesMeasuredQuality = true;
    EXPECT_EQ(mismatched.qualityPreset(), QualityPreset::custom) << "values match standard, the level says high";
    // Going from a preset to its values and back must land on the same preset. Custom has no
    // values, so the result has to be checked before it is dereferenced wherever custom is
    // possible.
    EXPECT_EQ(matchingPreset(*values(QualityPreset::low)), QualityPreset::low);
    EXPECT_EQ(values(QualityPreset::custom), std::nullopt);
}

TEST(EncodingProfile, MeasuredQualityAndResolution) {
    // With an automatic level the flag is not needed: CRF 24 gives standard although
    // usesMeasuredQuality is unset. A fixed level counts as measured once the flag is true, and
    // then the level itself is returned, not the one the CRF would give.
    EXPECT_EQ(x265Standard().measuredQuality(), Q::standard) << "automatic: the CRF level";
    EncodingProfile fixed = x265Standard();
    fixed.qualityLevel = Q::low;
    EXPECT_EQ(fixed.measuredQuality(), std::nullopt);
    fixed.usesMeasuredQuality = true;
    EXPECT_EQ(fixed.measuredQuality(), Q::low);

    // A resolution picked by hand passes through untouched, custom short side included, until
    // followsQualityLevel is set. Then CRF 24 means standard, which means 1080p, and the short
    // side of 500 is cleared so that it cannot linger beside the new resolution.
    EncodingProfile byHand = x265Standard();
    byHand.output.resolution = OutputResolution::p720;
    byHand.output.customShortSide = 500;
    EXPECT_EQ(byHand.resolvingResolution(), byHand);
    byHand.followsQualityLevel = true;
    EXPECT_EQ(byHand.resolvingResolution().output.resolution, OutputResolution::p1080);
    EXPECT_EQ(byHand.resolvingResolution().output.customShortSide, std::nullopt);
    EncodingProfile high = byHand;
    // The SDR value alone moves the level: 22 falls in the high band, and high keeps the original
    // size.
    high.sdrCRF = 22;
    EXPECT_EQ(high.resolvingResolution().output.resolution, OutputResolution::original);

    // An automatic resolution is replaced by a concrete one, but the result also gets
    // followsQualityLevel, so a later CRF change can still move the resolution.
    EncodingProfile automatic = x265Standard();
    automatic.output.resolution = OutputResolution::automatic;
    EXPECT_EQ(automatic.resolvingResolution().output.resolution, OutputResolution::p1080);
    EXPECT_EQ(automatic.resolvingResolution().followsQualityLevel, true);
    EXPECT_EQ(hardware(Q::high).resolutionLevel(), Q::high);
    EncodingProfile fixedHigh = x265Standard();
    fixedHigh.qualityLevel = Q::high;
    EXPECT_EQ(fixedHigh.resolutionLevel(), Q::standard) << "fixed x265: the CRF level decides";
}

TEST(EncodingProfile, WithVideoQuality) {
    // The starting CRFs, 30/28, match none of the expected results, so each assertion proves that
    // the values were replaced and not left over.
    EncodingProfile p = x265Standard();
    p.output.resolution = OutputResolution::automatic;
    p.output.frameRate = FrameRateLimit::fps30;
    p.sdrCRF = 30;
    p.hdrCRF = 28;
    EncodingProfile a = p.withVideoQuality(Q::automatic);
    EXPECT_EQ(a.sdrCRF, 24);
    EXPECT_EQ(a.hdrCRF, 22);
    EXPECT_EQ(a.qualityLevel, Q::automatic);
    EXPECT_EQ(a.usesMeasuredQuality, true);
    EXPECT_EQ(a.output.resolution, OutputResolution::p1080);
    EXPECT_EQ(a.output.frameRate, FrameRateLimit::fps30) << "the preset's frame rate is not applied";

    // The CRFs written for a level fall back into that level's own band: crfLevel(22) is high and
    // crfLevel(27) is low.
    EncodingProfile h = p.withVideoQuality(Q::high);
    EXPECT_EQ(std::make_pair(h.sdrCRF, h.hdrCRF), std::make_pair(22, 20));
    EXPECT_EQ(h.output.resolution, OutputResolution::original);
    EncodingProfile l = p.withVideoQuality(Q::low);
    EXPECT_EQ(std::make_pair(l.sdrCRF, l.hdrCRF), std::make_pair(27, 25));
}

TEST(EncodingProfile, Summary) {
    // Parts at their plain setting are left out: no frame rate when it is original, no audio when
    // it is copied. The HDR CRF is not shown either.
    EXPECT_EQ(x265Standard().summary(), "1080p \u00B7 CRF 24 \u00B7 x265 medium");

    EncodingProfile hw = hardware(Q::high);
    hw.output.resolution = OutputResolution::original;
    hw.output.frameRate = FrameRateLimit::fps30;
    hw.audioMode = AudioMode::aac;
    EXPECT_EQ(hw.summary(), "Original size \u00B7 \u226430 fps \u00B7 Hardware high \u00B7 AAC 192k");

    // The hardware encoder shows a level in place of a CRF. An automatic level is worked out
    // first, so CRF 22 reads as high. Standard is worded "medium" here, a display word that the
    // JSON decoder rejects as a stored value.
    EncodingProfile automatic = hardware(Q::automatic);
    automatic.sdrCRF = 22;
    EXPECT_EQ(automatic.summary(), "1080p \u00B7 Hardware high");
    EXPECT_EQ(hardware(Q::standard).summary(), "1080p \u00B7 Hardware medium");

    // A custom limit without a number still has to read sensibly, so the word takes its place.
    // Numbers are rounded to two decimals: 23.976 becomes 23.98.
    EncodingProfile custom = x265Standard();
    custom.output.frameRate = FrameRateLimit::custom;
    EXPECT_EQ(custom.summary(), "1080p \u00B7 \u2264Custom fps \u00B7 CRF 24 \u00B7 x265 medium");
    custom.output.customFrameRate = 23.976;
    EXPECT_EQ(custom.summary(), "1080p \u00B7 \u226423.98 fps \u00B7 CRF 24 \u00B7 x265 medium");
}

TEST(EncodingProfile, EstimateKey) {
    // Absent custom values are written as 0 and 0.0, so the fields keep their positions. Changing
    // the format of any field changes the keys of otherwise equal profiles.
    EXPECT_EQ(x265Standard().estimateKey(), "libx265|medium|24|22|p1080|original|lanczos|0|0.0|copy|192|automatic");
    // rfind with position 0 tests for a prefix. Fixed and measured hardware encodes get different
    // prefixes, so their keys cannot coincide.
    EXPECT_EQ(hardware(Q::standard).estimateKey().rfind("native-hevc-v1|", 0), 0u);
    EncodingProfile measuredHw = hardware(Q::standard);
    measuredHw.usesMeasuredQuality = true;
    EXPECT_EQ(measuredHw.estimateKey().rfind("native-quality-bands-v6|", 0), 0u);

    // Following the level is left out of the key because it does not change the result here: the
    // resolution is 1080p either way.
    EncodingProfile follows = x265Standard();
    follows.followsQualityLevel = true;
    EXPECT_EQ(follows.estimateKey(), x265Standard().estimateKey());

    EncodingProfile custom = x265Standard();
    custom.output.customShortSide = 900;
    // A whole rate keeps one decimal, 24.0, while 29.97 is written without padding or rounding.
    custom.output.customFrameRate = 24.0;
    EXPECT_EQ(custom.estimateKey(), "libx265|medium|24|22|p1080|original|lanczos|900|24.0|copy|192|automatic");
    custom.output.customFrameRate = 29.97;
    EXPECT_NE(custom.estimateKey().find("|29.97|"), std::string::npos);
}

TEST(EncodingProfile, EstimateKeyTellsAVmafTargetedX265EncodeFromAFixedOne) {
    // An estimate made at a fixed CRF must not be reused for a copy searched to the level's VMAF target.
    EncodingProfile fixed = x265Standard();
    fixed.qualityLevel = Q::low;
    EncodingProfile measured = fixed;
    measured.usesMeasuredQuality = true;
    EXPECT_NE(fixed.estimateKey(), measured.estimateKey());
    EXPECT_EQ(fixed.estimateKey().rfind("libx265|", 0), 0u);
    EXPECT_EQ(measured.estimateKey().rfind("libx265-measured|", 0), 0u);
    // Two measured profiles share the prefix, so the level and CRF fields further on must tell
    // them apart.
    EXPECT_NE(measured.estimateKey(), measured.withVideoQuality(Q::high).estimateKey());
}

TEST(EncodingProfile, JsonRoundTripAndRejection) {
    EncodingProfile p = hardware(Q::high);
    p.usesMeasuredQuality = true;
    p.aacBitrate = AACBitrate::k256;
    Json j = p;
    // The comparison is on the exact text, so key order counts as well. The quality level is
    // stored as videoToolboxQuality, the bitrate as a number, and unset optional fields are
    // omitted.
    EXPECT_EQ(dumpJson(j),
              R"({"encoder":"videotoolbox","x265Preset":"medium","sdrCRF":24,"hdrCRF":22,)"
              R"("output":{"resolution":"p1080","frameRate":"original","scaler":"lanczos"},)"
              R"("audioMode":"copy","aacBitrate":256,"videoToolboxQuality":"high","usesMeasuredQuality":true})");
    EXPECT_EQ(j.get<EncodingProfile>(), p);

    Json old = x265Standard();
    EXPECT_FALSE(old.contains("usesMeasuredQuality"));
    EncodingProfile read = old.get<EncodingProfile>();
    // usesMeasuredQuality is an optional, so this checks that it is absent; an optional holding
    // false would count as true here and fail.
    EXPECT_FALSE(read.usesMeasuredQuality);
    EXPECT_FALSE(read.followsQualityLevel);
    EXPECT_EQ(read.measuredQuality(), Q::standard);

    for (auto [key, value] : std::vector<std::pair<std::string, Json>>{
             {"aacBitrate", 224}, {"aacBitrate", "192"}, {"encoder", "x264"}, {"videoToolboxQuality", "medium"},
             {"sdrCRF", 24.5}, {"output", "p1080"}}) {
        // Each round starts from a good copy, so exactly one field is wrong when decoding throws.
        Json bad = old;
        bad[key] = value;
        EXPECT_THROW(bad.get<EncodingProfile>(), JsonFormatError) << key;
    }
    // Unlike the optional flags, audioMode has no fallback when its key is gone.
    Json missing = old;
    missing.erase("audioMode");
    EXPECT_THROW(missing.get<EncodingProfile>(), JsonFormatError);
}

TEST(EncodingProfile, EqualProfilesHashAlikeAndAbsentDiffersFromFalse) {
    EncodingProfile a = x265Standard();
    EncodingProfile b = x265Standard();
    EXPECT_EQ(std::hash<EncodingProfile>{}(a), std::hash<EncodingProfile>{}(b));
    b.usesMeasuredQuality = false;
    EXPECT_NE(a, b) << "an absent optional equals only an absent one";
    // A hash may legally collide for unequal values, so this asks more than std::hash promises:
    // absence has to be mixed in differently from false.
    EXPECT_NE(std::hash<EncodingProfile>{}(a), std::hash<EncodingProfile>{}(b));
    std::unordered_set<EncodingProfile> set = {a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
