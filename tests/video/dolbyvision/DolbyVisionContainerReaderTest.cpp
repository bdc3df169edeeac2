/*
 * Checks how Dolby Vision RPUs are taken out of HEVC samples, from single bytes up to a whole
 * clip. The first tests assemble length-prefixed samples by hand and look at which unit is
 * accepted, what happens at the sample's end and how escaped bytes are restored. The later ones
 * decode real RPU files and a real movie and compare digests with recorded values; they skip
 * themselves when the shared fixtures are absent.
 */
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

// Lays the units out as an MP4 sample does, each behind its size as a big-endian number of
// lengthSize bytes. The 4-byte slice becomes 00 00 00 04 and its bytes, or 00 04 and its bytes
// with two-byte lengths. An empty unit leaves just a zero length.
Bytes sample(const std::vector<Bytes>& units, int lengthSize = 4) {
    Bytes out;
    for (auto& u : units) {
        for (int i = lengthSize - 1; i >= 0; --i) out.push_back(std::uint8_t(u.size() >> (8 * i)));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Reads the whole buffer as one sample, from offset 0 to its size.
std::optional<Bytes> lastRPU(const Bytes& s, int lengthSize = 4) {
    return Reader::lastRPU(s, 0, std::int64_t(s.size()), lengthSize);
}

const Bytes slice{0x02, 0x01, 0xAA, 0xBB};
// The header byte 0x7C holds type 62 in its middle six bits (0x7C >> 1). The payload has two 03
// bytes on purpose: the one after 00 00 is an escape and must go, the one after a single 00 is
// data and must stay. Hence the expected 19 00 00 01 00 03 80, without the two header bytes.
const Bytes rpu{0x7C, 0x01, 0x19, 0x00, 0x00, 0x03, 0x01, 0x00, 0x03, 0x80};

TEST(DolbyVisionContainerReader, TakesTheRPUOnlyWhenItIsTheLastNonEmptyUnit) {
    const Bytes sei{0x4E, 0x01, 0x05};
    // The rejected units differ from the good one by little: 0x7E makes the type 63, 0x09 sets a
    // layer bit, 0x02 raises the temporal id to 1, and a unit of two bytes is a header with no
    // payload. An RPU with no unit before it is refused too. Each refusal is an empty result, not
    // an error.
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
    // The sample is 22 bytes long: 4 + 4 for the slice and 4 + 10 for the RPU. With the end given
    // as 21, the RPU's stated length reaches one byte too far, which must raise an error rather
    // than return a shortened RPU.
    auto s = sample({slice, rpu});
    try {
        Reader::lastRPU(s, 0, std::int64_t(s.size()) - 1, 4);
        FAIL() << "no error";
    } catch (const MovieSampleTable::ReadError& e) {
        EXPECT_EQ(e.detail(), "NAL unit outside its sample");
    }
}

TEST(DolbyVisionContainerReader, RemovesEmulationPreventionBytes) {
    // A 03 is dropped after two or more zeros, even as the last byte, and the count of zeros then
    // starts again. So in 0 0 3 3 only the first 3 goes, and in 0 0 3 0 0 3 both do.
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
    // Each RPU runs from just past its start code to the next one, or to the end of the file for
    // the last. Escaping keeps 00 00 00 01 from occurring inside an RPU, so they must be split
    // before they are unescaped. A file without a start code gives an empty list.
    while (at != all.end()) {
        auto next = std::search(at + 4, all.end(), start.begin(), start.end());
        out.push_back(Reader::unescaped(Bytes(at + 4, next)));
        at = next;
    }
    return out;
}

// The digests of the frame lines alone and with the extension blocks, per RPU, as first read
// (the clip's digest equals the SHA-256 of ffprobe's own side-data text); they must not drift.
TEST(DolbyVisionContainerReader, DecodesRealRPUsToStableDigests) {
    auto folder = test::sharedDir() / "fixtures/dolby_vision/rpu";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "the shared Dolby Vision RPU fixtures are absent";
    // One pair per RPU, in file order. The three RPUs of the last file share their first digest
    // and differ in the second, so only their extension blocks tell them apart.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected = {
        {"profile84.bin",
         {{"05d8ccf26a5d6e50828357043ea458ec463ccf1e323b0edfad46fa650890651d",
           "a72bfb9aea4207aba15ee7f44d3b0b5f32e2233fe784e199c8c7e292d274b238"}}},
        {"p84-01-ref.bin",
         {{"1a9ea907d2bd0d63929f00f50d79789e8f495e15886e219d8b5ecbf6428b001e",
           "9b06ce233be35e5527a8a448e42abff54e5b0ffda1f3d9c04b8c044b52871b57"}}},
        {"profile8.bin",
         {{"134832c0b4eebeb0e380adb0e0992f3968e2058446ed031824b1c28236e0011e",
           "3e08aba10ca766eed9b80578960a1d3ab057fcd18967d270e8287510d0bb0fec"}}},
        {"p8_001_end_crc32.bin",
         {{"7e60aaeddaf2ad08cda647ad32f793d229cd465b60a45019b18fa7887d365fe2",
           "f69d0fa7fffcd15a5982a3372976977c1092f4de5836eae24c1a64a1d4be92fa"},
          {"7e60aaeddaf2ad08cda647ad32f793d229cd465b60a45019b18fa7887d365fe2",
           "471e7974ba8d890ca5963ec44eac12b15b7d515e5060c37c529b55aa5f2e9074"},
          {"7e60aaeddaf2ad08cda647ad32f793d229cd465b60a45019b18fa7887d365fe2",
           "a4899dbc77ba4434e37bbdb7950238f674cbe0e6156c78901696b7b5731d57e0"}}},
    };
    for (auto& [name, digests] : expected) {
        SCOPED_TRACE(name);
        DolbyVisionRPUDecoder d; // one per stream: the three RPUs of a file share it
        std::vector<std::pair<std::string, std::string>> got;
        for (auto& rbsp : rpusIn(folder / name)) {
            auto frame = d.decode(rbsp);
            // The extension lines go after the frame lines; the digest depends on that order.
            auto withExtensions = frame.lines;
            withExtensions.insert(withExtensions.end(), frame.extensions.begin(), frame.extensions.end());
            got.emplace_back(DolbyVisionRPUDecoder::Frame::hash(frame.lines),
                             DolbyVisionRPUDecoder::Frame::hash(withExtensions));
        }
        // Comparing the whole lists also catches an RPU too many or too few.
        EXPECT_EQ(got, digests);
    }
}

TEST(DolbyVisionContainerReader, ReadsEveryFrameOfARealClip) {
    auto clip = test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    if (!std::filesystem::exists(clip)) GTEST_SKIP() << "the shared Dolby Vision clip is absent";
    const std::string first = "1ccf52a9bba2193e9f07841f54f6e16feb931f0bd654b7677d8950ab63190539";
    auto lines = Reader::read(clip, Reader::ExtensionBlocks::excluded);
    EXPECT_EQ(lines.timeBase, (TimeBase{1, 600}));
    // An assertion, since the lines below index into the frames.
    ASSERT_EQ(lines.frames.size(), 4u);
    EXPECT_EQ(lines.frames[0], (DolbyVisionFrame{0, true, first}));
    std::vector<std::int64_t> pts;
    for (auto& f : lines.frames) {
        EXPECT_TRUE(f.hasRPU);
        EXPECT_EQ(f.digest, first);
        pts.push_back(f.pts);
    }
    // Frames come back in the order they are stored, not the order they are shown: tick 40
    // precedes tick 20. Sorted, they are 20 ticks of 1/600 s apart, or 30 fps.
    EXPECT_EQ(pts, (std::vector<std::int64_t>{0, 40, 20, 60}));

    // The last frame differs from the others only in its extension blocks.
    auto withExtensions = Reader::read(clip, Reader::ExtensionBlocks::included);
    ASSERT_EQ(withExtensions.frames.size(), 4u);
    // Including the blocks must change the digest even for the first frame, otherwise they were
    // not read.
    EXPECT_NE(withExtensions.frames[0].digest, first);
    EXPECT_EQ(withExtensions.frames[1].digest, withExtensions.frames[0].digest);
    EXPECT_NE(withExtensions.frames[3].digest, withExtensions.frames[0].digest);
}

} // namespace
} // namespace shrinkwell
