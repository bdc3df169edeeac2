/*
 * Feeds frame text to the parser one line at a time and checks the frames that come out: their
 * pts, their RPU flag and their digest. The parse helper runs a fresh parser over a whole text, so
 * no state passes between tests. The expected digests come from the decoder's own line hash, which
 * means the parser must have gathered exactly the lines a test spells out, in that order.
 */
#include "video/dolbyvision/DolbyVisionFrameParser.h"

#include "video/dolbyvision/DolbyVisionRPUDecoder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace shrinkwell {
namespace {

using Lines = std::vector<std::string>;

DolbyVisionFrameParser::Result parse(const std::string& text, int* closed = nullptr) {
    DolbyVisionFrameParser parser;
    std::istringstream in(text);
    // A "\r" before the line feed stays on the line, because getline cuts at "\n" alone, so the
    // parser itself has to cope with it.
    for (std::string line; std::getline(in, line);)
        if (parser.receive(line) && closed) ++*closed;
    return parser.result();
}

std::string digest(const Lines& lines) { return DolbyVisionRPUDecoder::Frame::hash(lines); }

TEST(DolbyVisionFrameParser, DigestsEachFramesDolbyVisionSections) {
    const std::string text = "[FRAME]\r\n"
                             "pts=0\r\n"
                             "[SIDE_DATA]\n"
                             "side_data_type=H.26[45] User Data Unregistered SEI message\n"
                             "[/SIDE_DATA]\n"
                             "[SIDE_DATA]\n"
                             "side_data_type=Dolby Vision RPU Data\n"
                             "[/SIDE_DATA]\n"
                             "[SIDE_DATA]\n"
                             "side_data_type=Dolby Vision Metadata\n"
                             "pts=5\n"
                             "rpu_type=2\n"
                             "[/SIDE_DATA]\n"
                             "[/FRAME]\n"
                             "[FRAME]\n"
                             "pts=40\n"
                             "[SIDE_DATA]\n"
                             "side_data_type=Dolby Vision Metadata\n"
                             "[SIDE_DATA]\n" // the open section is dropped
                             "side_data_type=Dolby Vision Metadata\n"
                             "rpu_type=2\n"
                             "[/SIDE_DATA]\n"
                             "[/FRAME]\n"
                             "[FRAME]\n"
                             "pts=60\n"
                             "[SIDE_DATA]\n"
                             "[/SIDE_DATA]\n"
                             "[/FRAME]\n"
                             "[/FRAME]\n"; // outside a frame: ignored
    int closed = 0;
    auto result = parse(text, &closed);
    // The stray [/FRAME] at the end makes receive return true as well, so the count is 4 although
    // only three frames are stored.
    EXPECT_EQ(closed, 4);
    EXPECT_EQ(result.untimed, 0);
    const Lines metadata = {"[SIDE_DATA]", "side_data_type=Dolby Vision Metadata", "rpu_type=2", "[/SIDE_DATA]"};
    Lines both = {"[SIDE_DATA]", "side_data_type=Dolby Vision RPU Data", "[/SIDE_DATA]"};
    both.insert(both.end(), metadata.begin(), metadata.end());
    // The first frame's sections print "pts=5" inside the metadata; it is a section line, not the pts.
    both.insert(both.begin() + 5, "pts=5");
    // Metadata alone does not set the RPU flag: the frame at 40 has a digest but says false. The
    // frame at 60 has a section without a type, which adds no lines, so its digest is that of an
    // empty list.
    EXPECT_EQ(result.frames, (std::vector<DolbyVisionFrame>{{0, true, digest(both)},
                                                             {40, false, digest(metadata)},
                                                             {60, false, digest({})}}));
}

TEST(DolbyVisionFrameParser, CountsFramesWithoutAReadablePtsApart) {
    // Here "N/A", a missing pts and "12x" are the three untimed frames; a number with trailing
    // text is not read in part. A negative pts is valid.
    auto result = parse("[FRAME]\npts=N/A\n[/FRAME]\n[FRAME]\n[/FRAME]\n[FRAME]\npts=12x\n[/FRAME]\n"
                        "[FRAME]\npts=-3\n[/FRAME]\n");
    EXPECT_EQ(result.untimed, 3);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].pts, -3);
}

} // namespace
} // namespace shrinkwell
