/*
 * Checks the rules applied to a VideoCandidate and its ProbeResult: whether Dolby Vision is kept,
 * which target size and scaling decision result, and which risks are listed with which texts.
 * Rules for dates, places and source sizes, the JSON form and the guessing of frame rates follow.
 * The tests start from a plain candidate or from the Dolby Vision fixture, which passes the keep
 * rule, and change it. A change to a candidate's probe shows in the next call of risks().
 */
#include "model/media/VideoCandidate.h"

#include "ProbeFixtures.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;

namespace {

ProbeResult dolbyVision84() { return test::dolbyVision84Probe(); }

VideoCandidate candidate(int width = 1920, int height = 1080, double duration = 10, std::int64_t size = 20'000'000) {
    VideoCandidate c;
    c.id = "6C8E1C1A-0000-4000-8000-000000000001/L0/001";
    c.filename = "IMG_0001.MOV";
    c.pixelWidth = width;
    c.pixelHeight = height;
    c.duration = Seconds{duration};
    c.sizeBytes = size;
    return c;
}

std::vector<std::string> ids(const std::vector<MediaRisk>& risks) {
    std::vector<std::string> out;
    for (const auto& r : risks) out.push_back(r.id());
    return out;
}

} // namespace

// Keeping is the narrow case: starting from a probe that passes, one different field is enough to
// turn kept into lost. Either answer needs a profile, so the two are not opposites; without a
// profile both are false.
TEST(ProbeResultRules, DolbyVisionKeptOrLost) {
    ProbeResult p = dolbyVision84();
    EXPECT_TRUE(p.keepsDolbyVision());
    EXPECT_FALSE(p.losesDolbyVision());

    // An absent flag is not taken as a pass: with dolbyVisionELPresent unknown, the result is
    // lost.
    ProbeResult elUnknown = p;
    elUnknown.dolbyVisionELPresent.reset();
    EXPECT_FALSE(elUnknown.keepsDolbyVision());
    EXPECT_TRUE(elUnknown.losesDolbyVision());

    for (const char* format : {"yuv420p12le", "yuv422p10le", "yuv420p"}) {
        ProbeResult other = p;
        other.pixelFormat = format;
        EXPECT_TRUE(other.losesDolbyVision()) << format;
    }
    ProbeResult capitals = p;
    capitals.videoCodec = "HEVC";
    EXPECT_TRUE(capitals.losesDolbyVision());
    ProbeResult profile5 = p;
    profile5.dolbyVisionProfile = 5;
    EXPECT_TRUE(profile5.losesDolbyVision());
    ProbeResult none = p;
    none.dolbyVisionProfile.reset();
    EXPECT_FALSE(none.keepsDolbyVision());
    EXPECT_FALSE(none.losesDolbyVision()) << "no profile is never lost";
}

TEST(ProbeResultRules, TargetSizeAndScalingDecision) {
    struct Case {
        int w, h, rotation;
        FrameSize expected;
    };
    // The longer side is brought down to 1920 and both sides end up even. 4096x2160 scales by 1920
    // / 4096 to a height of 1012.5, which becomes 1012; 1279x719 goes up to 1280x720, and 1x1 to
    // 2x2 instead of falling to 0. 1280x720 is not enlarged, and a size with a 0 in it is returned
    // as it is.
    const Case cases[] = {
        {3840, 2160, 0, {1920, 1080}}, {4096, 2160, 0, {1920, 1012}},  {2160, 3840, 0, {1080, 1920}},
        {3840, 2160, 90, {1080, 1920}}, {3840, 2160, 270, {1080, 1920}}, {3840, 2160, -90, {1080, 1920}},
        {3840, 2160, 450, {1080, 1920}}, {1280, 720, 0, {1280, 720}},     {1279, 719, 0, {1280, 720}},
        {1, 1, 0, {2, 2}},               {0, 1080, 0, {0, 1080}},
    };
    for (const auto& c : cases) {
        ProbeResult p;
        p.width = c.w;
        p.height = c.h;
        p.rotation = c.rotation;
        EXPECT_EQ(p.targetSize(), c.expected) << c.w << "x" << c.h << " @" << c.rotation;
    }

    using F = ResolutionFilter;
    using D = ScalingDecision;
    struct Decision {
        int w, h;
        D above, fullHD, all;
    };
    // Full HD is judged by both sides and in either orientation: one pixel more, 1921x1080 or
    // 1920x1081, already counts as above. A size of 0x0 is reported as unknown by two filters,
    // while aboveFullHD answers notSelectedWithinFullHD for it.
    const Decision decisions[] = {
        {1920, 1080, D::notSelectedWithinFullHD, D::selectedWithinFullHD, D::selectedWithinFullHD},
        {1080, 1920, D::notSelectedWithinFullHD, D::selectedWithinFullHD, D::selectedWithinFullHD},
        {1920, 1081, D::selectedAboveFullHD, D::notSelectedAboveFullHD, D::selectedAboveFullHD},
        {1921, 1080, D::selectedAboveFullHD, D::notSelectedAboveFullHD, D::selectedAboveFullHD},
        {0, 0, D::notSelectedWithinFullHD, D::unknownSize, D::unknownSize},
    };
    for (const auto& d : decisions) {
        ProbeResult p;
        p.width = d.w;
        p.height = d.h;
        EXPECT_EQ(p.scalingDecision(F::aboveFullHD), d.above) << d.w << "x" << d.h;
        EXPECT_EQ(p.scalingDecision(F::fullHD), d.fullHD) << d.w << "x" << d.h;
        EXPECT_EQ(p.scalingDecision(F::all), d.all) << d.w << "x" << d.h;
    }
}

TEST(MediaRisk, RisksInOrderWithTheirLabels) {
    VideoCandidate c = candidate();
    c.isCinematic = true;
    c.isSlomo = true;
    c.isTimelapse = true;
    EXPECT_EQ(ids(c.risks()), (std::vector<std::string>{"Cinematic", "Slo-mo", "Time-lapse"}));

    VideoCandidate dv = candidate();
    dv.probe = dolbyVision84();
    EXPECT_EQ(dv.risks(), (std::vector<MediaRisk>{MediaRisk::dolbyVisionKept(84), MediaRisk::hdr()}));
    EXPECT_EQ(ids(dv.risks()), (std::vector<std::string>{"Dolby Vision 8.4", "HDR"}));

    // Without the compatibility ID the code is 8 instead of 84 and the entry changes from kept to
    // lost, although the profile is the same.
    dv.probe->dolbyVisionCompatibilityID.reset();
    EXPECT_EQ(dv.risks().front(), MediaRisk::dolbyVision(8));
    EXPECT_EQ(dv.risks().front().id(), "Dolby Vision 8");
    dv.probe->dolbyVisionProfile = 5;
    dv.probe->colorTransfer = "bt709";
    EXPECT_EQ(dv.risks(), (std::vector<MediaRisk>{MediaRisk::dolbyVision(5)}));
    EXPECT_NE(dv.risks().front().consequence(MediaRisk::ShippedTools::present).find("Profile 5 has no backward-compatible base layer"),
              std::string::npos);
    EXPECT_NE(MediaRisk::dolbyVision(81).consequence(MediaRisk::ShippedTools::present).find("Base HDR remains \u2014"), std::string::npos);
    EXPECT_EQ(MediaRisk::profileText(84), "8.4");
    EXPECT_EQ(MediaRisk::profileText(5), "5");
    // The ID is joined to profile 8, but profile 7 with ID 6 stays 7. profileText turns the two
    // digits of 84 back into 8.4.
    EXPECT_EQ(MediaRisk::profileCode(8, 1), 81);
    EXPECT_EQ(MediaRisk::profileCode(7, 6), 7);
}

TEST(MediaRisk, Consequences) {
    EXPECT_EQ(MediaRisk::dolbyVisionKept(84).consequence(MediaRisk::ShippedTools::present),
              "Dolby Vision 8.4 is kept. The copy\u2019s per-frame metadata is checked against the original before "
              "the copy is accepted.");
    EXPECT_EQ(MediaRisk::timelapse().consequence(MediaRisk::ShippedTools::present),
              "Handled as ordinary video \u2014 the speed-up is already baked into the frames and is not lost.");
    std::string bundled = MediaRisk::cinematic().consequence(MediaRisk::ShippedTools::present);
    EXPECT_EQ(bundled.find("MP4Box"), std::string::npos) << "our own MP4Box ships with the application";
    std::string unbundled = MediaRisk::cinematic().consequence(MediaRisk::ShippedTools::absent);
    EXPECT_EQ(unbundled, bundled + " Needs MP4Box (sudo apt install gpac).");
}

// A modify date does not count, while xmpDateCreated does. A place needs latitude and longitude
// together, or gpsCoordinates, which holds both in one string.
TEST(MediaMetadata, DateAndGps) {
    MediaMetadata m;
    m.quickTimeModifyDate = "2026:12:12 09:30:00";
    m.gpsLatitude = "48 deg 51' 24.00\" N";
    EXPECT_FALSE(m.hasDate()) << "a modify date is no capture date";
    EXPECT_FALSE(m.hasGPS()) << "a latitude alone is no place";
    m.gpsLongitude = "2 deg 21' 3.00\" E";
    m.xmpDateCreated = "2026:12:12";
    EXPECT_TRUE(m.hasDate());
    EXPECT_TRUE(m.hasGPS());
    MediaMetadata coordinates;
    coordinates.gpsCoordinates = "48.85 N, 2.35 E";
    EXPECT_TRUE(coordinates.hasGPS());
}

TEST(SourceResolution, Classify) {
    using S = SourceResolution;
    struct Case {
        int w, h, min;
        S expected;
    };
    // The minimum matters above Full HD: 1920x1080 is accepted even with 9999. Above it, a width
    // equal to the minimum is enough, 2560 against 2560, while 2304 is excluded. 1440x1440 is
    // above Full HD by its height, yet below the minimum. A width of 0 is excluded even when the
    // minimum is 0.
    const Case cases[] = {
        {3840, 2160, 2560, S::aboveFullHD}, {2304, 1296, 2560, S::excluded},     {2560, 1440, 2560, S::aboveFullHD},
        {1440, 1440, 2560, S::excluded},    {1920, 1080, 9999, S::fullHDOrLess}, {1920, 1080, 0, S::fullHDOrLess},
        {0, 1080, 0, S::excluded},
    };
    for (const auto& c : cases) EXPECT_EQ(classifySourceResolution(c.w, c.h, c.min), c.expected) << c.w << "x" << c.h;
}

// Dates are ISO text in UTC here, whereas LocalFile writes them as numbers. The flags are written
// even when false, and a missing isCinematic is rejected instead of being read as false.
TEST(VideoCandidate, JsonRoundTripAndRejection) {
    VideoCandidate c = candidate();
    c.creationDate = fromUtc(2026, 6, 1, 12, 0, 5);
    c.isSlomo = true;
    c.probe = dolbyVision84();
    c.photosHDR = true;
    c.headerFrameRate = 29.97;
    c.originalCompanionBytes = 30'000'000;
    c.editBytes = 2'000;
    Json j = c;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "pixelWidth", "pixelHeight", "duration", "sizeBytes",
                                              "creationDate", "isSlomo", "isTimelapse", "isCinematic", "probe",
                                              "originalCompanionBytes", "editBytes", "photosHDR", "headerFrameRate"}));
    EXPECT_EQ(j["creationDate"], "2026-06-01T12:00:05Z");
    EXPECT_EQ(parseJson(dumpJson(j))->get<VideoCandidate>(), c);

    for (const char* key : {"id", "duration", "isCinematic"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<VideoCandidate>(), JsonFormatError) << key;
    }
    Json badDate = j;
    badDate["modificationDate"] = "last week";
    EXPECT_THROW(badDate.get<VideoCandidate>(), JsonFormatError);
    // The error from the nested probe is passed on, so one bad field in it rejects the whole
    // candidate.
    Json badProbe = j;
    badProbe["probe"].erase("videoTimeBase");
    EXPECT_THROW(badProbe.get<VideoCandidate>(), JsonFormatError);
}

TEST(FrameRateShare, GuessesFromFiveKnownRatesOfTheSameGroup) {
    // 20 MB over 10 s is 16 Mbit/s; all of these share one group.
    std::vector<VideoCandidate> list;
    for (double rate : {120.0, 23.976, 30.0, 30.0}) {
        VideoCandidate known = candidate();
        known.headerFrameRate = rate;
        list.push_back(known);
    }
    list.push_back(candidate()); // unknown
    auto filled = FrameRateShare::filled(list);
    EXPECT_FALSE(filled.back().expectedFrameRate) << "four known rates are not enough";

    // Put in front so that the unknown candidate stays last, where back() finds it; filled() keeps
    // the order of the list.
    VideoCandidate fifth = candidate();
    fifth.headerFrameRate = 30.0;
    list.insert(list.begin(), fifth);
    filled = FrameRateShare::filled(list);
    ASSERT_TRUE(filled.back().expectedFrameRate);
    // 120 is lowered to 60 and 23.976 raised to 24 before averaging: 174 / 5 = 34.8.
    EXPECT_DOUBLE_EQ(*filled.back().expectedFrameRate, (60 + 24 + 30 + 30 + 30) / 5.0) << "rates clamped to 24...60";
    EXPECT_FALSE(filled.front().expectedFrameRate) << "a known rate gets no guess";

    FrameRateShare share(list);
    ASSERT_EQ(share.groups.size(), 1u);
    EXPECT_EQ(share.groups.begin()->first, (FrameRateShare::Key{2, false, 7}));

    VideoCandidate hdr = candidate();
    hdr.photosHDR = true;
    VideoCandidate slow = candidate(1920, 1080, 100, 1'000'000); // 0.08 Mbit/s
    // 1e-320 is above zero, so a check for a zero duration would not catch it; 8,000,000 bits
    // divided by it overflow a double to infinity, and such a candidate gets no key.
    VideoCandidate instant = candidate(1920, 1080, 1e-320, 1'000'000);
    list.insert(list.end(), {hdr, slow, instant});
    filled = FrameRateShare::filled(list);
    EXPECT_FALSE(filled[filled.size() - 3].expectedFrameRate) << "HDR is another group";
    EXPECT_FALSE(FrameRateShare::key(slow));
    EXPECT_FALSE(filled[filled.size() - 2].expectedFrameRate);
    EXPECT_FALSE(FrameRateShare::key(instant)) << "an infinite bitrate takes no part";
}
