/*
 * Builds small movie boxes in memory, parses them into sample tables, and checks the offsets,
 * sizes and presentation times that come out, or the error detail when the input is refused. The
 * synthetic tests start from a default Movie, whose five samples sit in two chunks, then replace
 * or remove single boxes and call read(), so a changed default in the shared helper shifts
 * expected numbers in several tests. The last test reads clips made by ffmpeg instead, which puts
 * the same table through real encoder output.
 */
#include "video/movie/MovieSampleTable.h"

#include "Boxes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using namespace test::boxes;
using Sample = MovieSampleTable::Sample;

// Turns a refusal into its detail text, so that cases can compare plain strings. A movie that
// parses gives "(no error)", which matches no expected detail; any other exception type passes
// through and fails the test.
std::string failure(const Movie& m) {
    try {
        m.read();
    } catch (const MovieSampleTable::ReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported movie structure: " + e.detail());
        return e.detail();
    }
    return "(no error)";
}

std::vector<std::int64_t> presentations(const MovieSampleTable& t) {
    std::vector<std::int64_t> v;
    for (auto& s : t.samples) v.push_back(s.presentation);
    return v;
}
std::vector<std::int64_t> offsets(const MovieSampleTable& t) {
    std::vector<std::int64_t> v;
    for (auto& s : t.samples) v.push_back(s.offset);
    return v;
}

TEST(MovieSampleTable, PlacesSamplesInTheirChunks) {
    auto t = Movie{}.read();
    EXPECT_EQ(t.timescale, 600);
    EXPECT_EQ(t.nalLengthSize, 4);
    EXPECT_EQ(t.partialSamples, 0);
    // The numbers are offset, size and presentation time. Offsets add up the sizes within a chunk,
    // 1000 + 10 = 1010 and 1010 + 11 = 1021, and the fourth sample starts again at the second
    // chunk's own offset, 2000.
    EXPECT_EQ(t.samples, (std::vector<Sample>{{1000, 10, 0}, {1010, 11, 100}, {1021, 12, 200}, {2000, 13, 300}, {2013, 14, 400}}));

    struct Case {
        const char* name;
        std::map<std::string, std::string> stbl;
        std::vector<std::int64_t> offsets;
    };
    auto five = fullBox("stco", 0, be32(5) + table32({100, 200, 300, 400, 500}));
    // One common size of 1 for five samples, so an expected offset of 101 reads as the second
    // place in the chunk at 100.
    auto ones = fullBox("stsz", 0, be32(1) + be32(5));
    // An stsc entry is first chunk, samples per chunk, description index, and holds until the next
    // entry's first chunk. In the first row chunks 1 and 2 take two samples each and chunk 3 the
    // fifth, so chunks 4 and 5 stay unused. In the second row both entries start at chunk 1, so
    // the one with 9 samples covers no chunk. In the third, two chunks of four give eight places
    // for five samples: the fourth sample lands at 1021 + 12 = 1033 and the fifth opens chunk 2.
    Case cases[] = {
        {"runs of two entries", {{"stco", five}, {"stsz", ones}, {"stsc", fullBox("stsc", 0, be32(2) + table32({1, 2, 1, 3, 1, 1}))}},
         {100, 101, 200, 201, 300}},
        {"an entry with an empty run", {{"stco", five}, {"stsz", ones}, {"stsc", fullBox("stsc", 0, be32(2) + table32({1, 9, 1, 1, 1, 1}))}},
         {100, 200, 300, 400, 500}},
        {"more places than samples", {{"stsc", fullBox("stsc", 0, be32(1) + table32({1, 4, 1}))}}, {1000, 1010, 1021, 1033, 2000}},
        {"co64 when stco is too short", {{"stco", fullBox("stco", 0, "")}, {"co64", fullBox("co64", 0, be32(2) + be64(3000) + be64(4000))}},
         {3000, 3010, 3021, 4000, 4013}},
        {"stco wins over co64", {{"co64", fullBox("co64", 0, be32(2) + be64(3000) + be64(4000))}}, {1000, 1010, 1021, 2000, 2013}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m;
        for (auto& [k, v] : c.stbl) m.stbl[k] = v;
        EXPECT_EQ(offsets(m.read()), c.offsets);
    }
}

TEST(MovieSampleTable, ReadsEntryTypesAndTimes) {
    Movie m;
    // The configuration box stores the NAL length size minus one, so 1 must be read as 2.
    m.stbl["stsd"] = stsd(visualEntry("hev1", hvcC(1)));
    EXPECT_EQ(m.read().nalLengthSize, 2);
    // The explicit length 5 keeps the zero byte inside the string; without it the text would end
    // after two bytes. The low two bits of the last byte, 0xfd, are 1, which again means a length
    // size of 2.
    std::string avcC = box("avcC", std::string("\x01\x64\x00\x1f\xfd", 5));
    m.stbl["stsd"] = stsd(visualEntry("avc1", avcC));
    EXPECT_EQ(m.read().nalLengthSize, 2);

    m = Movie{};
    // The first sample moves by 200; the other four by 0xFFFFFFFE, which must count as -2 even in
    // a version 0 box: 100 - 2 = 98. The results stay in decoding order, so 200 comes before 98.
    m.stbl["ctts"] = fullBox("ctts", 0, be32(2) + table32({1, 200, 4, 0xFFFFFFFE}));
    EXPECT_EQ(presentations(m.read()), (std::vector<std::int64_t>{200, 98, 198, 298, 398}));

    m = Movie{};
    m.stbl["stsz"] = fullBox("stsz", 0, be32(7) + be32(5));
    auto t = m.read();
    EXPECT_EQ(offsets(t), (std::vector<std::int64_t>{1000, 1007, 1014, 2000, 2007}));
    EXPECT_EQ(t.samples[4].size, 7);
}

TEST(MovieSampleTable, AppliesTheEditWindow) {
    struct Case {
        const char* name;
        std::string edts;
        std::vector<std::int64_t> presentations;
        std::int64_t partial;
    };
    // Samples start at 0, 100, 200, 300 and 400, and times are counted from the edit's start.
    // Starting at 150 drops the sample at 0, while the one at 100 runs on to 200 and is kept at
    // -50 + 100 = 50 only as a partial count, not as a listed time.
    Case cases[] = {
        {"no edit", "", {0, 100, 200, 300, 400}, 0},
        {"start at 150, to the end", elst(0, 1, 0, 150), {50, 150, 250}, 1},
        {"start on a frame", elst(0, 1, 0, 200), {0, 100, 200}, 0},
        {"start at zero", elst(1, 1, 0, 0), {0, 100, 200, 300, 400}, 0},
        {"window of 200 ticks from 100", elst(0, 1, 200, 100), {0, 100}, 0},
        {"64-bit entry", elst(1, 1, 300, 100), {0, 100, 200}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m;
        m.edts = c.edts;
        auto t = m.read();
        EXPECT_EQ(presentations(t), c.presentations);
        EXPECT_EQ(t.partialSamples, c.partial);
    }
    // Conversion rounds: movie timescale 600, media 90000, 600 movie ticks are 90000 media ticks.
    Movie m;
    m.mdhd = mdhd(90000);
    // Samples start every 45000 ticks, so the 90000-tick window keeps 0 and 45000; the one at
    // 90000 starts exactly at the window's end and is left out.
    m.stbl["stts"] = fullBox("stts", 0, be32(1) + table32({5, 45000}));
    m.edts = elst(0, 1, 600, 0);
    EXPECT_EQ(presentations(m.read()), (std::vector<std::int64_t>{0, 45000}));
    m.edts = elst(0, 1, 1, 0); // 150 ticks
    EXPECT_EQ(presentations(m.read()), (std::vector<std::int64_t>{0}));
}

// A row passes only if its detail comes from the first check that fails, so its damage must leave
// the earlier checks satisfied.
TEST(MovieSampleTable, RejectsWhatItCannotReadFaithfully) {
    struct Case {
        std::string detail;
        std::function<void(Movie&)> damage;
    };
    // Both helpers capture by copy, because the returned functions run long after the call that
    // made them.
    auto set = [](const char* type, std::string value) { return [=](Movie& m) { m.stbl[type] = value; }; };
    auto drop = [](const char* type) { return [=](Movie& m) { m.stbl.erase(type); }; };
    // The edit length row overflows 64 bits: 2^40 movie ticks times a media timescale near 2^32.
    // The row with too many samples raises fileSize to 2^40, or the check that the sizes fit in
    // the file would answer first. Two samples in each of two chunks cover only 4 of 5, and a
    // chunk at 9990 puts its 13-byte sample's end at 10003.
    Case cases[] = {
        {"fragmented movie", [](Movie& m) { m.before = box("mvex", ""); }},
        {"no movie header", [](Movie& m) { m.mvhd = ""; }},
        {"no movie header", [](Movie& m) { m.mvhd = mvhd(0); }},
        {"no movie header", [](Movie& m) { m.mvhd = fullBox("mvhd", 0, "short"); }},
        {"no video track", [](Movie& m) { m.handler = "soun"; }},
        {"incomplete video track", [](Movie& m) { m.mdhd = mdhd(0); }},
        {"2 edits", [](Movie& m) { m.edts = elst(0, 2, 0, 0); }},
        {"0 edits", [](Movie& m) { m.edts = elst(0, 0, 0, 0); }},
        {"short edit list", [](Movie& m) { m.edts = box("edts", fullBox("elst", 0, "")); }},
        {"short edit list", [](Movie& m) { m.edts = box("edts", fullBox("elst", 1, be32(1) + std::string(12, '\0'))); }},
        {"empty or scaled edit", [](Movie& m) { m.edts = elst(0, 1, 0, -1); }},
        {"empty or scaled edit", [](Movie& m) { m.edts = elst(0, 1, 0, 0, 0x20000); }},
        {"edit length", [](Movie& m) { m.mvhd = mvhd(1); m.mdhd = mdhd(0xFFFFFFFF); m.edts = elst(1, 1, 1ull << 40, 0); }},
        {"not an HEVC track", set("stsd", stsd(visualEntry("mp4v", ""))) },
        {"not an HEVC track", set("stsd", stsd(visualEntry("avc1", "")))},
        {"not an HEVC track", set("stsd", stsd(visualEntry("hvc1", box("hvcC", std::string(10, '\0')))))},
        {"not an HEVC track", set("stsd", stsd(box("hvc1", std::string(78, '\0'))))},
        {"not an HEVC track", drop("stsd")},
        {"no sample sizes", [](Movie& m) { m.stbl.erase("stsz"); m.stbl["stz2"] = box("stz2", std::string(4, '\0') + be32(8) + be32(5)); }},
        {"sample sizes", set("stsz", fullBox("stsz", 0, be32(0) + be32(0)))},
        {"sample sizes", set("stsz", fullBox("stsz", 0, be32(0) + be32(5) + table32({1, 2, 3, 4})))},
        {"sample sizes", set("stsz", fullBox("stsz", 0, be32(3000) + be32(5)))}, // cannot fit in the file
        {"more than 16777216 samples", [](Movie& m) { m.stbl["stsz"] = fullBox("stsz", 0, be32(1) + be32(0x2000000)); m.fileSize = 1ull << 40; }},
        {"chunk offsets", set("stco", fullBox("stco", 0, be32(3) + table32({1, 2})))},
        {"no chunk map", drop("stsc")},
        {"no chunk map", [](Movie& m) { m.stbl.erase("stco"); }},
        {"chunk map", set("stsc", fullBox("stsc", 0, be32(0)))},
        {"chunk map", set("stsc", fullBox("stsc", 0, be32(2) + table32({1, 3, 1})))},
        {"chunk map", set("stsc", fullBox("stsc", 0, be32(1) + table32({0, 3, 1})))},
        {"chunk map", set("stsc", fullBox("stsc", 0, be32(2) + table32({2, 3, 1, 1, 3, 1})))},
        {"chunk map", set("stsc", fullBox("stsc", 0, be32(2) + table32({1, 3, 1, 4, 3, 1})))},
        {"chunk map covers 4 of 5 samples", set("stsc", fullBox("stsc", 0, be32(1) + table32({1, 2, 1})))},
        {"sample data beyond the end of the file", set("stco", fullBox("stco", 0, be32(2) + table32({1000, 9990})))},
        {"no decoding times", drop("stts")},
        {"decoding times", set("stts", fullBox("stts", 0, be32(2) + table32({5, 100})))},
        {"decoding times cover 4 of 5 samples", set("stts", fullBox("stts", 0, be32(2) + table32({3, 100, 1, 5})))},
        {"composition offsets", set("ctts", fullBox("ctts", 0, be32(1)))},
    };
    for (const auto& c : cases) {
        // A fresh movie for each row keeps one row's damage out of the next.
        Movie m;
        c.damage(m);
        EXPECT_EQ(failure(m), c.detail);
    }
    // Only the first video track counts, even when a later one is HEVC.
    Movie m;
    m.stbl["stsd"] = stsd(visualEntry("mp4v", ""));
    // Cutting the leading movie header off a default movie leaves its HEVC track, which can then
    // follow the unreadable one under a single header.
    std::string hevcTrack = Movie{}.moov().substr(Movie{}.mvhd.size());
    std::string moov = m.moov() + hevcTrack;
    EXPECT_THROW(MovieSampleTable::fromMovieBox(bytes(moov), 10000), MovieSampleTable::ReadError);
}

TEST(MovieSampleTable, ReadsAnEncodedMovie) {
    auto clip = test::generatedMedia("sampletable-hevc.mov",
                                     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx265",
                                      "-x265-params", "log-level=error:bframes=3", "-tag:v", "hvc1", "-pix_fmt", "yuv420p"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto t = MovieSampleTable::video(clip);
    EXPECT_EQ(t.samples.size(), 30u);
    EXPECT_EQ(t.nalLengthSize, 4);
    auto size = std::filesystem::file_size(clip);
    for (auto& s : t.samples) EXPECT_LE(std::uint64_t(s.offset + s.size), size);
    // B-frames reorder the presentation times, but the edit window starts at the first one.
    auto times = presentations(t);
    // Samples come in decoding order, so the first and last presentation times are known only
    // after sorting.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times.front(), 0);
    // The last of 30 frames starts 29 frame lengths after the first; the integer division is exact
    // only while the timescale is a multiple of 30.
    EXPECT_EQ(times.back(), 29 * (t.timescale / 30));

    // An MP4 with an H.264 track reads the same way.
    auto mp4 = test::generatedMedia("sampletable-avc.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (mp4.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto avc = MovieSampleTable::video(mp4);
    EXPECT_EQ(avc.samples.size(), 25u);
    EXPECT_EQ(avc.nalLengthSize, 4);
}

} // namespace
} // namespace shrinkwell
