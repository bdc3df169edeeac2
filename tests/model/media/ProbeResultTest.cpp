/*
 * Checks that a ProbeResult survives the way through JSON text, that a malformed record throws,
 * and that the rotation decides the displayed size. The JSON tests start from the Dolby Vision
 * fixture and change copies of it, so the first record stays intact for the next case.
 */
#include "model/media/ProbeResult.h"

#include "ProbeFixtures.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {

ProbeResult iphoneDolbyVision84() {
    ProbeResult p = test::dolbyVision84Probe();
    p.rotation = -90;
    return p;
}

} // namespace

// The key list fixes the order of writing as well as the set of keys. The fixture has no
// ambientViewingEnvironment, so that key is left out instead of being written as null.
TEST(ProbeResult, JsonKeepsFieldOrderLeavesOutAbsentAndRoundTrips) {
    ProbeResult p = iphoneDolbyVision84();
    Json j = p;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"duration", "sizeBytes", "container", "videoCodec", "audioCodec",
                                              "width", "height", "pixelFormat", "colorTransfer", "colorPrimaries",
                                              "colorSpace", "frameRate", "dolbyVisionProfile",
                                              "dolbyVisionCompatibilityID", "rotation", "dolbyVisionRPUPresent",
                                              "dolbyVisionBLPresent", "dolbyVisionELPresent", "videoTimeBase"}));
    auto back = parseJson(dumpJson(j));
    // ASSERT stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<ProbeResult>(), p);

    ProbeResult bare;
    bare.videoTimeBase = "1/30";
    Json b = bare;
    EXPECT_FALSE(b.contains("duration"));
    EXPECT_FALSE(b.contains("dolbyVisionProfile"));
    EXPECT_FALSE(b.contains("ambientViewingEnvironment"));
    EXPECT_EQ(b.get<ProbeResult>(), bare);
}

TEST(ProbeResult, MalformedRecordsAreRejected) {
    Json j = iphoneDolbyVision84();
    Json noTimeBase = j;
    noTimeBase.erase("videoTimeBase");
    EXPECT_THROW(noTimeBase.get<ProbeResult>(), JsonFormatError);
    Json wrongType = j;
    wrongType["width"] = "3840";
    EXPECT_THROW(wrongType.get<ProbeResult>(), JsonFormatError);
    EXPECT_THROW(Json::array().get<ProbeResult>(), JsonFormatError);
    // For an optional field, null and a missing key mean the same when read.
    Json optionalNull = j;
    optionalNull["ambientViewingEnvironment"] = nullptr;
    optionalNull.erase("dolbyVisionProfile");
    auto read = optionalNull.get<ProbeResult>();
    EXPECT_FALSE(read.ambientViewingEnvironment);
    EXPECT_FALSE(read.dolbyVisionProfile);
}

TEST(ProbeResult, QuarterTurnsInEitherDirectionSwapTheDisplaySize) {
    struct Case {
        int degrees;
        bool quarter;
    };
    // A quarter turn is an odd multiple of 90 degrees, whatever the sign: -630 is -7 * 90 and
    // swaps the sides, 720 is 8 * 90 and does not. 45 is no multiple of 90, so the size stays
    // 1920x1080.
    Case cases[] = {{0, false},  {90, true},   {-90, true},  {180, false}, {-180, false}, {270, true},
                    {-270, true}, {450, true}, {-450, true}, {720, false}, {-630, true},  {45, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(isQuarterTurn(c.degrees), c.quarter);
        ProbeResult p;
        p.width = 1920;
        p.height = 1080;
        p.rotation = c.degrees;
        EXPECT_EQ(p.displaySize(), c.quarter ? (FrameSize{1080, 1920}) : (FrameSize{1920, 1080}));
    }
}
