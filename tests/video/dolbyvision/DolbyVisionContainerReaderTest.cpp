#include "video/dolbyvision/DolbyVisionContainerReader.h"

#include "TestSupport.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"
#include "video/movie/MovieSampleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace shrinkwell {
namespace {

namespace Reader = DolbyVisionContainerReader;
using Bytes = std::vector<std::uint8_t>;

Bytes sample(const std::vector<Bytes>& units, int lengthSize = 4) {
    Bytes out;
    for (auto& u : units) {
        for (int i = lengthSize - 1; i >= 0; --i) out.push_back(std::uint8_t(u.size() >> (8 * i)));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

std::optional<Bytes> lastRPU(const Bytes& s, int lengthSize = 4) {
    return Reader::lastRPU(s, 0, std::int64_t(s.size()), lengthSize);
}

const Bytes slice{0x02, 0x01, 0xAA, 0xBB};
const Bytes rpu{0x7C, 0x01, 0x19, 0x00, 0x00, 0x03, 0x01, 0x00, 0x03, 0x80};

TEST(DolbyVisionContainerReader, TakesTheRPUOnlyWhenItIsTheLastNonEmptyUnit) {
    const Bytes sei{0x4E, 0x01, 0x05};
    struct Case {
        const char* name;
        Bytes sample;
        std::optional<Bytes> expected;
        int lengthSize = 4;
    } cases[] = {
        {"after a slice", sample({slice, rpu}), Bytes{0x19, 0x00, 0x00, 0x01, 0x00, 0x03, 0x80}},
        {"two-byte lengths", sample({slice, rpu}, 2), Bytes{0x19, 0x00, 0x00, 0x01, 0x00, 0x03, 0x80}, 2},
        {"empty units after it", sample({slice, rpu, {}, {}}), Bytes{0x19, 0x00, 0x00, 0x01, 0x00, 0x03, 0x80}},
        {"stray bytes too few for a length", [] { auto s = sample({slice, rpu}); s.insert(s.end(), {0, 0}); return s; }(),
         Bytes{0x19, 0x00, 0x00, 0x01, 0x00, 0x03, 0x80}},
        {"SEI after it", sample({slice, rpu, sei}), std::nullopt},
        {"alone", sample({rpu}), std::nullopt},
        {"too short", sample({slice, {0x7C, 0x01}}), std::nullopt},
        {"layer 1", sample({slice, {0x7D, 0x01, 0x19}}), std::nullopt},
        {"layer bits in the second byte", sample({slice, {0x7C, 0x09, 0x19}}), std::nullopt},
        {"temporal id 1", sample({slice, {0x7C, 0x02, 0x19}}), std::nullopt},
        {"type 63", sample({slice, {0x7E, 0x01, 0x19}}), std::nullopt},
        {"forbidden bit is not tested", sample({slice, {0xFC, 0x01, 0x19}}), Bytes{0x19}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastRPU(c.sample, c.lengthSize), c.expected);
    }
}

TEST(DolbyVisionContainerReader, RefusesAUnitThatRunsPastItsSample) {
    auto s = sample({slice, rpu});
    try {
        Reader::lastRPU(s, 0, std::int64_t(s.size()) - 1, 4);
        FAIL() << "no error";
    } catch (const MovieSampleTable::ReadError& e) {
        EXPECT_EQ(e.detail(), "NAL unit outside its sample");
    }
}

TEST(DolbyVisionContainerReader, RemovesEmulationPreventionBytes) {
    struct Case {
        Bytes in, out;
    } cases[] = {{{0, 0, 3, 1}, {0, 0, 1}},
                 {{0, 3}, {0, 3}},
                 {{0, 0, 0, 3, 0, 0, 3}, {0, 0, 0, 0, 0}},
                 {{0, 0, 3, 3}, {0, 0, 3}},
                 {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}}};
    for (auto& c : cases) EXPECT_EQ(Reader::unescaped(c.in), c.out);
}

// dovi_tool's RPU files: each RPU after an Annex-B start code, without the 2-byte NAL header.
std::vector<Bytes> rpusIn(const std::filesystem::path& file) {
    auto text = test::readFile(file);
    Bytes all(text.begin(), text.end());
    std::vector<Bytes> out;
    const Bytes start{0, 0, 0, 1};
    auto at = std::search(all.begin(), all.end(), start.begin(), start.end());
    while (at != all.end()) {
        auto next = std::search(at + 4, all.end(), start.begin(), start.end());
        out.push_back(Reader::unescaped(Bytes(at + 4, next)));
        at = next;
    }
    return out;
}

// The digests of the frame lines alone and with the extension blocks, per RPU, as first read
// (the clip's first frame checked line by line against ffprobe's side-data text); they must not drift.
TEST(DolbyVisionContainerReader, DecodesRealRPUsToStableDigests) {
    auto folder = test::sharedDir() / "fixtures/dolby_vision/rpu";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "the shared Dolby Vision RPU fixtures are absent";
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected = {
        {"profile84.bin",
         {{"3721b0fcad87b4c0e75e445f4eb9830e6857e218b4e2a0fbfdcd7ca892910ca5",
           "1e692bf56b00cc699cf3a8fa643cd6c6639ac21e7d849d9aab56d656aa9bf227"}}},
        {"p84-01-ref.bin",
         {{"b862a2d630a82bfaa9a8f6b179b6c4880288b0f906e1f2529a7247ab72825383",
           "350f2b0084a1f9ca88e9a2d14f8a745e7c62006fa243add0de457bdfb6035a0c"}}},
        {"profile8.bin",
         {{"521b24358761f195bb5e247c63cd0d75a28cf8eb3a4efceafe33281a1482e93f",
           "0e59e751a586fe16fc5c8488907981455a4316c7fe5b3db4cfeb115d748d6c87"}}},
        {"p8_001_end_crc32.bin",
         {{"a5d814dea04ff8292899a5e26851f4c8e4556c7185f4d33e89aa325a3f9d4c92",
           "7d4e9ab04088bc7fee8ca72b4cfb8d2c2894aae695532e8f0824a6cd74cdd4af"},
          {"a5d814dea04ff8292899a5e26851f4c8e4556c7185f4d33e89aa325a3f9d4c92",
           "5bce2cd12fea880a72c99f8ee585a69e2ff2a8aaa2425cd8cbf68f8654c12fd7"},
          {"a5d814dea04ff8292899a5e26851f4c8e4556c7185f4d33e89aa325a3f9d4c92",
           "e59cf7ed6a40205a3722a43929acccd477c328a4354eb42dc2bba2359659d60f"}}},
    };
    for (auto& [name, digests] : expected) {
        SCOPED_TRACE(name);
        DolbyVisionRPUDecoder d; // one per stream: the three RPUs of a file share it
        std::vector<std::pair<std::string, std::string>> got;
        for (auto& rbsp : rpusIn(folder / name)) {
            auto frame = d.decode(rbsp);
            auto withExtensions = frame.lines;
            withExtensions.insert(withExtensions.end(), frame.extensions.begin(), frame.extensions.end());
            got.emplace_back(DolbyVisionRPUDecoder::Frame::hash(frame.lines),
                             DolbyVisionRPUDecoder::Frame::hash(withExtensions));
        }
        EXPECT_EQ(got, digests);
    }
}

TEST(DolbyVisionContainerReader, ReadsEveryFrameOfARealClip) {
    auto clip = test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    if (!std::filesystem::exists(clip)) GTEST_SKIP() << "the shared Dolby Vision clip is absent";
    const std::string first = "11e2ccf53a8a4e48329d30356eea3db991e7b45083d473c20e1be5807196468b";
    auto lines = Reader::read(clip, false);
    EXPECT_EQ(lines.timeBase, (TimeBase{1, 600}));
    ASSERT_EQ(lines.frames.size(), 4u);
    EXPECT_EQ(lines.frames[0], (DolbyVisionFrame{0, true, first}));
    std::vector<std::int64_t> pts;
    for (auto& f : lines.frames) {
        EXPECT_TRUE(f.hasRPU);
        EXPECT_EQ(f.digest, first);
        pts.push_back(f.pts);
    }
    EXPECT_EQ(pts, (std::vector<std::int64_t>{0, 40, 20, 60}));

    // The last frame differs from the others only in its extension blocks.
    auto withExtensions = Reader::read(clip, true);
    ASSERT_EQ(withExtensions.frames.size(), 4u);
    EXPECT_NE(withExtensions.frames[0].digest, first);
    EXPECT_EQ(withExtensions.frames[1].digest, withExtensions.frames[0].digest);
    EXPECT_NE(withExtensions.frames[3].digest, withExtensions.frames[0].digest);
}

} // namespace
} // namespace shrinkwell
