/*
 * Checks the two ways of reading Dolby Vision frames against each other, and the reading of stream
 * times from an ffprobe report. The first test needs only JSON text. The RealClip tests run the
 * discovered tools, and skip when the shared clip or a tool is absent. Frames from ffprobe and
 * from the container have to match in pts, RPU flag and digest once both lists are sorted by pts.
 */
#include "runtime/Json.h"
#include "video/dolbyvision/DolbyVisionFrameReading.h"

#include "DiscoveredTools.h"
#include "TestSupport.h"
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"
#include "video/dolbyvision/StreamTiming.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shrinkwell {
namespace {

using DolbyVisionContainerReader::ExtensionBlocks;

TEST(StreamTiming, ReadsFfprobesStreamList) {
    // Times may be strings or plain numbers. Text that is not a number, such as "N/A" or "abc",
    // gives no value but keeps the stream in the list, so positions still match the report.
    auto report = parseJson(R"({"streams": [
        {"codec_type": "video", "start_time": "0.020000", "duration": "10.5"},
        {"codec_type": "audio", "start_time": 0, "duration": "N/A"},
        {"start_time": "abc"}]})");
    ASSERT_TRUE(report);
    EXPECT_EQ(StreamTiming::fromReport(*report),
              (std::vector<StreamTiming>{{"video", 0.02, 10.5}, {"audio", 0.0, std::nullopt}, {"", std::nullopt, std::nullopt}}));
    // A report of the wrong shape gives an empty list instead of an error, and a list entry that
    // is not an object is passed over.
    for (const char* text : {R"({})", R"({"streams": 3})", R"({"streams": [1]})", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(StreamTiming::fromReport(*parseJson(text)).empty());
    }
}

struct RealClip : ::testing::Test {
    std::filesystem::path clip = test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    Transcoder transcoder;

    void SetUp() override {
        if (!std::filesystem::exists(clip)) GTEST_SKIP() << "the shared Dolby Vision clip is absent";
        auto tools = test::discoveredTools();
        // The discovery result holds either the tools or a text saying what is missing; the text
        // becomes the skip message.
        if (auto* missing = std::get_if<std::string>(&tools)) GTEST_SKIP() << *missing;
        transcoder.tools = std::get<Toolchain>(tools);
    }
};

// ffprobe prints the mapping pieces as "[SECTION]"; the decoder's canonical lines follow that
// text, so both readings digest the same frames the same way.
TEST_F(RealClip, FfprobeAndContainerReadingsAgreeFrameByFrame) {
    std::vector<TranscodeProgress> reports;
    auto probed = DolbyVisionFrameReading::readDolbyVisionFrames(
        transcoder, clip, TimeBase{1, 600}, Seconds{0.1}, "Checking", [&](const TranscodeProgress& p) { reports.push_back(p); }, {});
    EXPECT_EQ(probed.untimed, 0);
    EXPECT_TRUE(reports.empty()); // fewer than 30 frames

    // Extension blocks are left out because the digests compared here must cover the same lines as
    // the ffprobe reading.
    auto contained = DolbyVisionContainerReader::read(clip, ExtensionBlocks::excluded);
    auto byPts = [](const DolbyVisionFrame& a, const DolbyVisionFrame& b) { return a.pts < b.pts; };
    std::stable_sort(contained.frames.begin(), contained.frames.end(), byPts);
    std::stable_sort(probed.frames.begin(), probed.frames.end(), byPts);
    ASSERT_EQ(probed.frames.size(), 4u);
    EXPECT_EQ(probed.frames, contained.frames);
    EXPECT_TRUE(std::all_of(probed.frames.begin(), probed.frames.end(), [](auto& f) { return f.hasRPU; }));

    auto timings = StreamTiming::read(transcoder.tools, clip, {});
    ASSERT_GE(timings.size(), 2u);
    EXPECT_EQ(timings[0].codecType, "video");
    EXPECT_EQ(timings[1].codecType, "audio");
    EXPECT_NEAR(timings[1].duration.value_or(0), 0.105, 0.001);
}

TEST_F(RealClip, ReportsProgressEveryThirtyFramesAndFailsOnAnUnreadableFile) {
    test::TempDir dir;
    // Two seconds at 30 frames a second give 60 frames, enough for two reports. Although this clip
    // is generated, the fixture still skips the test when the shared clip is absent.
    auto clipOf60 = test::generatedMedia("dv-reading-60-frames.mov", {"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=30:duration=2",
                                                                   "-c:v", "libx264", "-preset", "ultrafast"});
    if (clipOf60.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    std::vector<TranscodeProgress> reports;
    auto frames = DolbyVisionFrameReading::readDolbyVisionFrames(
        transcoder, clipOf60, TimeBase{1, 15360}, Seconds{2.0}, "Checking", [&](const TranscodeProgress& p) { reports.push_back(p); }, {});
    ASSERT_EQ(frames.frames.size(), 60u);
    EXPECT_FALSE(frames.frames[0].hasRPU);
    EXPECT_EQ(frames.frames[0].digest, DolbyVisionRPUDecoder::Frame::hash({}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (TranscodeProgress{"Checking 48%", std::nullopt})); // frame 30 starts at 29/30 s
    // Frame 60 starts at 59/30 s, about 1.967 s, which is 98% of the 2.0 s passed in.
    EXPECT_EQ(reports[1].message, "Checking 98%");

    test::writeFile(dir / "broken.mov", "not a movie");
    try {
        DolbyVisionFrameReading::readDolbyVisionFrames(transcoder, dir / "broken.mov", TimeBase{1, 600}, Seconds{1.0}, "x", {}, {});
        FAIL() << "no error";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.kind(), ToolError::Kind::failed);
        EXPECT_EQ(e.tool(), "ffprobe");
    }
}

} // namespace
} // namespace shrinkwell
