/*
 * Assembles QuickTime and ISO boxes in memory as byte strings, hands them to MovieStructure and
 * checks the tracks, movie box and metadata that come back. Small builders nest boxes from the
 * inside out, so a test can damage one size field or cut one header and leave the rest whole. The
 * in-memory tests need no files; others write sparse files to a temporary folder, use FIFOs or
 * have ffmpeg make a real clip. Damage inside a movie is expected to shorten the result, while a
 * file with no usable movie box must end in a ReadError whose kind says why.
 */
#include "platform/mp4/MovieStructure.h"
#include "platform/mp4/SourceMovie.h"

#include "Boxes.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

using namespace test::boxes;
namespace MS = MovieStructure;

// The extra boxes go between the track header and the media box, where a tref belongs. The media
// timescale is fixed at 600, so a test that needs another one must build its own trak.
std::string trak(std::uint32_t id, const std::string& handler, const std::string& stblChildren,
                 const std::string& extra = "") {
    return box("trak", tkhd(id) + extra +
                           box("mdia", mdhd(600) + hdlr(handler) + box("minf", box("stbl", stblChildren))));
}

// Takes what is inside a moov box, without the moov header itself, because that is the form
// MS::tracks reads from memory.
std::vector<MovieTrack> tracksOf(const std::string& moovPayload) { return MS::tracks(bytes(moovPayload)); }

// Runs the top-level scan only for its exception. ADD_FAILURE does not leave the function, so a
// value must still be returned after it; unreadable differs from the noMovieBox the callers
// expect, so their comparison fails too.
MS::ReadError::Kind scanError(const std::string& file) {
    try {
        MS::movieBox(bytes(file), "clip.mov");
    } catch (const MS::ReadError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return MS::ReadError::Kind::unreadable;
}

TEST(MovieStructure, ReadsTrackFacts) {
    // The stsz fields are a common sample size of 0, meaning that each sample has its own, then
    // the count 3, then the three sizes 1, 2 and 3. The expected sampleCount is that count, not
    // the sum 6.
    std::string video = trak(1, "vide",
                             stsd(visualEntry("hvc1", hvcC(3))) + fullBox("stsz", 0, be32(0) + be32(3) + be32(1) + be32(2) + be32(3)) +
                                 fullBox("stss", 0, be32(0)),
                             box("tref", box("vmap", be32(3))));
    // Two mebx entries stand in the sample description, and only the keys of the first are
    // expected below. The first cdsc holds 10 bytes: the IDs 1 and 9, then 2 bytes too few for
    // another ID.
    std::string meta = trak(2, "meta", stsd(mebx({"com.apple.quicktime.video-orientation", "com.apple.quicktime.detected-face"}) +
                                                mebx({"ignored.second.entry"}),
                                            2),
                            box("tref", box("cdsc", be32(1) + be32(9) + "\x01\x02") + box("cdsc", be32(2)) + box("abcd", "xyz")));
    // After the four version and flag bytes come a word ending in the field size 8 and the sample
    // count 5. No sizes follow, so the count has to be taken from the header alone.
    std::string depth = trak(3, "auxv", box("stz2", std::string(4, '\0') + be32(8) + be32(5)));
    auto tracks = tracksOf(mvhd(600) + video + meta + depth);
    ASSERT_EQ(tracks.size(), 3u);

    EXPECT_EQ(tracks[0].trackID, 1);
    EXPECT_EQ(tracks[0].handlerType, "vide");
    EXPECT_EQ(tracks[0].sampleEntryType, "hvc1");
    EXPECT_EQ(tracks[0].sampleCount, 3);
    EXPECT_EQ(tracks[0].timescale, 600);
    EXPECT_EQ(tracks[0].syncSampleCount, 0); // an stss with no entries still says 0
    EXPECT_EQ(tracks[0].references, (std::map<std::string, std::vector<std::int64_t>>{{"vmap", {3}}}));

    EXPECT_EQ(tracks[1].sampleEntryType, "mebx");
    EXPECT_EQ(tracks[1].metadataKeys,
              (std::vector<std::string>{"com.apple.quicktime.video-orientation", "com.apple.quicktime.detected-face"}));
    // Two children of one type add up; trailing bytes are ignored; a short child gives an empty list.
    EXPECT_EQ(tracks[1].references,
              (std::map<std::string, std::vector<std::int64_t>>{{"cdsc", {1, 9, 2}}, {"abcd", {}}}));
    // An absent stss must stay distinct from one with no entries: in this format, absence means
    // that every sample is a sync sample, while an empty table names none.
    EXPECT_FALSE(tracks[1].syncSampleCount.has_value());

    EXPECT_EQ(tracks[2].sampleCount, 5); // compact sample sizes count too
}

TEST(MovieStructure, LeavesOutTracksWithoutAPositiveID) {
    // A version 1 header stores its two dates in 64 bits each, so 16 bytes come before the track
    // ID. Reading it with the version 0 layout would look after 8 bytes and find 0 instead of 7.
    std::string tkhdV1 = fullBox("tkhd", 1, std::string(16, '\0') + be32(7) + std::string(80, '\0'));
    std::string withV1 = box("trak", tkhdV1);
    std::string zero = box("trak", tkhd(0));
    std::string noHeader = box("trak", box("mdia", hdlr("vide")));
    // A version 0 header has its ID in bytes 8 to 11 after the version and flags. Ten bytes end in
    // the middle of it, so no ID can be read.
    std::string shortHeader = box("trak", fullBox("tkhd", 0, std::string(10, '\0')));
    std::string empty = box("trak", "");
    // The one usable track stands third, which shows that a track left out does not stop the walk
    // to those after it.
    auto tracks = tracksOf(zero + noHeader + withV1 + shortHeader + empty);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].trackID, 7);
}

TEST(MovieStructure, DamagedBoxEndsItsLevelOnly) {
    std::string good = trak(1, "vide", "");
    // A size of 4 is less than the 8 bytes of the header that holds it, so there is no way to tell
    // where the next box starts. Track 2 behind it is lost and track 1 is kept.
    std::string bad = be32(4) + "trak";
    EXPECT_EQ(tracksOf(good + bad + trak(2, "soun", "")).size(), 1u);

    // Inside a track, the damage hides only what follows it in the same box.
    std::string damagedStbl = box("trak", tkhd(5) + box("mdia", hdlr("soun") + be32(3) + "mdhd" + mdhd(44100)));
    auto tracks = tracksOf(damagedStbl);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].handlerType, "soun");
    // The damaged mdhd claims 3 bytes, which ends the walk through mdia before the good mdhd with
    // 44100. The handler was read earlier and stays, and the timescale keeps its 0.
    EXPECT_EQ(tracks[0].timescale, 0);

    // Sizes that point past the end, or a 64-bit size below its own header, end the walk.
    auto boxes = MS::children(bytes(box("free", "ab") + be32(100) + "mdat" + "xx"));
    // The mdat claims 100 bytes where 10 are left, so it is dropped whole rather than cut to fit.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, "free");
    // With a 64-bit size the header takes 16 bytes: 4 for the marker 1, 4 for the type and 8 for
    // the size. A size of 15 is therefore one too small.
    EXPECT_TRUE(MS::children(bytes(be32(1) + "mdat" + be64(15))).empty());
    // The largest 64-bit value would wrap around if it were added to an offset, so it has to be
    // compared with the bytes left.
    EXPECT_TRUE(MS::children(bytes(be32(1) + "mdat" + be64(~0ull))).empty());
    EXPECT_EQ(MS::children(bytes(largeBox("skip", "abc"))).at(0).payload.size(), 3u);
}

TEST(MovieStructure, FindsTheMovieBoxAtTheTopLevel) {
    std::string moov = mvhd(600) + trak(1, "vide", "");
    struct Case {
        const char* name;
        std::string file;
    };
    // Each file holds the same movie payload behind a different header or neighbour. Unlike
    // MS::children, the top-level scan accepts a moov that claims more than the file has, and
    // returns what is there.
    Case cases[] = {
        {"after media data", box("ftyp", "qt  ") + box("mdat", std::string(100, 'x')) + box("moov", moov)},
        {"size 0 runs to the end", box("ftyp", "qt  ") + be32(0) + "moov" + moov},
        {"64-bit size", largeBox("moov", moov)},
        {"declared past the end", be32(std::uint32_t(8 + moov.size() + 1000)) + "moov" + moov},
        {"64-bit size too large for a signed count", be32(1) + "moov" + be64(~0ull) + moov},
        {"second movie box ignored", box("moov", moov) + box("moov", mvhd(600))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = MS::movieBox(bytes(c.file), "clip.mov");
        // Comparing the whole payload shows that the 8 or 16 header bytes were taken off and that
        // an overlong size was cut at the end of the file.
        EXPECT_EQ(std::string(found.payload.begin(), found.payload.end()), moov);
        EXPECT_EQ(found.fileSize, c.file.size());
    }
}

TEST(MovieStructure, RejectsFilesWithoutAReadableMovieBox) {
    using K = MS::ReadError::Kind;
    EXPECT_EQ(scanError(""), K::noMovieBox);
    EXPECT_EQ(scanError(box("ftyp", "qt  ")), K::noMovieBox);
    EXPECT_EQ(scanError(box("ftyp", "qt  ") + "\0\0\0"), K::noMovieBox);           // ends mid-header
    // A header takes 8 bytes, so a size of 5 ends the scan and the valid moov behind it is not
    // found.
    EXPECT_EQ(scanError(be32(5) + "ftyp" + box("moov", "")), K::noMovieBox);        // size 5
    EXPECT_EQ(scanError(be32(1) + "ftyp" + "\0\0\0\0"), K::noMovieBox);             // 64-bit size cut short
    EXPECT_EQ(scanError(be32(1) + "free" + be64(8) + box("moov", "")), K::noMovieBox); // below its header
    // The overlong size that is tolerated on a moov ends the search on any other box, since
    // nothing can follow it.
    EXPECT_EQ(scanError(be32(1) + "mdat" + be64(~0ull) + box("moov", "")), K::noMovieBox);
    // Size 0 makes the free box run to the end of the file, so the moov bytes belong to its
    // contents.
    EXPECT_EQ(scanError(box("mdat", "xx") + be32(0) + "free" + box("moov", "")), K::noMovieBox);

    try {
        MS::tracks(std::filesystem::path("/nonexistent/Clip.mov"));
        FAIL();
    } catch (const MS::ReadError& e) {
        // The message names the file without its folder.
        EXPECT_STREQ(e.what(), "Could not read the structure of Clip.mov");
    }
    EXPECT_STREQ(MS::ReadError(K::noMovieBox, "Clip.mov").what(), "Clip.mov has no movie box");

    // A FIFO with a movie's name is refused at once rather than waited on.
    shrinkwell::test::TempDir dir;
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // check on the file type has to come before any such wait.
    EXPECT_TRUE(shrinkwell::test::returnsPromptlyOnFifo(dir / "fifo.mov", [&] {
        EXPECT_THROW(MS::movieBox(dir / "fifo.mov"), MS::ReadError);
    }));
    EXPECT_TRUE(shrinkwell::test::returnsPromptlyOnFifo(dir / "source.mov", [&] {
        try {
            shrinkwell::SourceMovie movie(dir / "source.mov");
            ADD_FAILURE() << "the FIFO was read as a movie";
        } catch (const shrinkwell::Error& e) {
            EXPECT_STREQ(e.what(), "\u201csource.mov\u201d is not a regular file, so it cannot be read as a movie.");
        }
    }));
}

TEST(MovieStructure, SkipsMediaDataWithoutReadingIt) {
    // A sparse file: 4 GB of media data that was never written, then the movie box.
    test::TempDir dir;
    auto path = dir / "big.mov";
    std::string head = box("ftyp", "qt  ") + largeBox("mdat", "");
    std::uint64_t mdatSize = 4ull << 30;
    // The empty mdat ends the string, so the last 8 bytes are its 64-bit size and can be
    // overwritten in place. A size of 4 GB does not fit the 32-bit field.
    head.replace(head.size() - 8, 8, be64(mdatSize));
    std::string moov = box("moov", mvhd(600) + trak(3, "vide", ""));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    // A box size counts its own header, so the next box starts at the beginning of mdat plus
    // mdatSize. The head is 28 bytes and mdat starts at 12, which puts moov at 4294967308.
    std::uint64_t moovAt = head.size() - 16 + mdatSize;
    ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), off_t(moovAt)), ssize_t(moov.size()));
    ::close(fd);
    auto tracks = MS::tracks(path);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].trackID, 3);

    // A movie box that would need more memory than any real one is refused, not allocated.
    auto huge = dir / "huge.mov";
    // Less the 16 header bytes, this leaves a payload of maxMovieBoxBytes + 1, the smallest size
    // over the limit.
    std::string header = be32(1) + "moov" + be64(MS::maxMovieBoxBytes + 17);
    fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
    // Stretches the file to the declared size without writing data. Otherwise the box would be cut
    // at the end of the file and the limit would not be reached.
    ASSERT_EQ(::ftruncate(fd, off_t(MS::maxMovieBoxBytes + 17)), 0);
    ::close(fd);
    try {
        MS::tracks(huge);
        FAIL();
    } catch (const MS::ReadError& e) {
        EXPECT_EQ(e.kind(), MS::ReadError::Kind::unreadable);
    }
}

TEST(MovieStructure, ReadsMovieMetadataValues) {
    std::string keys = fullBox("keys", 0, be32(3) + box("mdta", "com.apple.quicktime.full-frame-rate-playback-intent") +
                                              box("mdta", "com.apple.quicktime.make") + box("mdta", "never.used"));
    // An item's box type is not text but the number of its key, counted from 1 in the keys table.
    // The data box has two 32-bit fields ahead of the value, and these must not end up in the
    // result.
    auto item = [](std::uint32_t index, const std::string& value) {
        return box(be32(index), box("data", be32(1) + be32(0) + value));
    };
    // Key 2 is given twice and the later value wins. Indexes 9 and 0 lie outside the table of
    // three and are ignored, and key 3 has no item, so two values remain.
    std::string ilst = box("ilst", item(1, std::string("\x01", 1)) + item(2, "Apple") + item(2, "Later") + item(9, "bad index") +
                                       item(0, "zero"));
    std::string quickTimeMeta = box("meta", hdlr("mdta") + keys + ilst);
    auto values = MS::metadataValues(bytes(quickTimeMeta));
    EXPECT_EQ(MS::metadataValues(bytes(box("udta", quickTimeMeta))), values);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("mdta/com.apple.quicktime.full-frame-rate-playback-intent"), std::vector<std::uint8_t>{1});
    auto make = values.at("mdta/com.apple.quicktime.make");
    EXPECT_EQ(std::string(make.begin(), make.end()), "Later");

    // The ISO form of the meta box has a version and flags first.
    EXPECT_EQ(MS::metadataValues(bytes(fullBox("meta", 0, hdlr("mdta") + keys + ilst))), values);
    // A keys table that lies about its entries yields what it really holds.
    std::string lying = fullBox("keys", 0, be32(1000) + box("mdta", "a") + be32(400) + "mdta");
    EXPECT_EQ(MS::metadataValues(bytes(box("meta", hdlr("mdta") + lying + box("ilst", item(1, "v"))))).size(), 1u);
    // An unreadable file gives an empty map here, where MS::tracks throws for the same reason.
    EXPECT_TRUE(MS::metadataValues(std::filesystem::path("/nonexistent.mov")).empty());
}

TEST(MovieStructure, ReadsARealMovie) {
    auto clip = test::generatedMedia("structure-audio.mov",
                                     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                      "-shortest"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    auto tracks = MS::tracks(clip);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].handlerType, "vide");
    EXPECT_EQ(tracks[0].sampleEntryType, "avc1");
    // One second at 30 frames per second gives 30 samples.
    EXPECT_EQ(tracks[0].sampleCount, 30);
    EXPECT_GT(tracks[0].timescale, 0);
    EXPECT_TRUE(tracks[0].syncSampleCount.has_value());
    ASSERT_TRUE(tracks[0].duration.has_value());
    EXPECT_NEAR(*tracks[0].duration, 1.0, 0.001);
    EXPECT_EQ(tracks[1].handlerType, "soun");
    EXPECT_EQ(tracks[1].sampleEntryType, "mp4a");
}

} // namespace
} // namespace shrinkwell
