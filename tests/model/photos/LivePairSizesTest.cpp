/*
 * Checks how the parts of a live pair and their sizes before and after are collected, summed,
 * described and stored as JSON, and how size changes are worded. resources() turns numbered
 * resource types into parts of three kinds; totals and titles then depend on which parts have both
 * sizes. An unmeasured size is an absent value, in the parts as in the JSON, and is not replaced
 * by 0.
 */
#include "model/media/Format.h"
#include "model/photos/LivePairSizes.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {
using Part = LivePairSizes::Part;
using Kind = LivePartKind;
LivePairSizes of(std::vector<Part> parts) { return LivePairSizes{std::move(parts)}; }
} // namespace

TEST(LivePairSizes, ResourcesMapTypesToKindsAndDropUnmeasuredSizes) {
    // The type number decides the kind and the edited flag, not the name: type 2 becomes an edit
    // part although it is called "v.mov", and so do the types 12 and -3. A size of 0 or -1 is
    // taken as not measured.
    const auto sizes = LivePairSizes::resources({{1, "IMG.HEIC", 100, 0},
                                                 {9, "IMG.MOV", 200, 50},
                                                 {7, "Adjustments.plist", 1, 1},
                                                 {5, "FullSizeRender.heic", 300, 30},
                                                 {10, "FullSizeRender.mov", -1, 40},
                                                 {2, "v.mov", 5, 5},
                                                 {12, "x", 5, 5},
                                                 {-3, "y", 5, 5},
                                                 {8, "base.heic", 5, 5},
                                                 {11, "base.mov", 5, 5}});
    const std::vector<Part> expected{
        {Kind::photo, "IMG.HEIC", false, 100, std::nullopt},
        {Kind::video, "IMG.MOV", false, 200, 50},
        {Kind::edit, "Adjustments.plist", false, 1, 1},
        {Kind::photo, "FullSizeRender.heic", true, 300, 30},
        {Kind::video, "FullSizeRender.mov", true, std::nullopt, 40},
        {Kind::edit, "v.mov", false, 5, 5},
        {Kind::edit, "x", false, 5, 5},
        {Kind::edit, "y", false, 5, 5},
        {Kind::photo, "base.heic", false, 5, 5},
        {Kind::video, "base.mov", false, 5, 5},
    };
    EXPECT_EQ(sizes.parts, expected);
}

TEST(LivePairSizes, TotalsKindsAndTexts) {
    // A pair with no parts counts as complete, with sums of 0 and nothing missing.
    const LivePairSizes empty;
    EXPECT_EQ(empty.total(), (LivePairSizes::Sum{0, 0, true, 0}));
    EXPECT_EQ(empty.missing(), std::nullopt);
    EXPECT_EQ(empty.measuredTitle(), "Photo + Video");

    // A part adds to the sums when both its sizes are known: the 3000 bytes of the video are left
    // out, so before and after cover the same parts.
    const auto videoUnmeasured = of({{Kind::photo, "p", false, 1000, 400}, {Kind::video, "v", false, 3000, std::nullopt}});
    EXPECT_EQ(videoUnmeasured.total(), (LivePairSizes::Sum{1000, 400, false, 1}));
    EXPECT_EQ(videoUnmeasured.missing(), "Video size not measured");
    EXPECT_EQ(videoUnmeasured.measuredTitle(), "Photo only");

    const auto photoUnmeasured = of({{Kind::photo, "p", false, std::nullopt, 1}, {Kind::video, "v", false, 5, 2}});
    EXPECT_EQ(photoUnmeasured.measuredTitle(), "Video only");
    EXPECT_EQ(photoUnmeasured.missing(), "Photo size not measured");

    // The sums leave out the edit part: 5 + 9 + 6 = 20 before and 2 + 3 + 1 = 6 after, from 3
    // parts. kinds() names each kind once, photo first, although the list starts with a video.
    const auto editUnmeasured = of({{Kind::video, "v", false, 5, 2}, {Kind::edit, "e", false, 1, std::nullopt},
                                    {Kind::photo, "p", false, 9, 3}, {Kind::video, "v2", true, 6, 1}});
    EXPECT_EQ(editUnmeasured.kinds(), (std::vector{Kind::photo, Kind::video, Kind::edit}));
    EXPECT_EQ(editUnmeasured.measuredTitle(), "Not measured");
    EXPECT_EQ(editUnmeasured.missing(), "Edit data size not measured");
    EXPECT_EQ(editUnmeasured.total(), (LivePairSizes::Sum{20, 6, false, 3}));

    const auto nothing = of({{Kind::photo, "p", false, {}, {}}, {Kind::video, "v", false, {}, {}},
                             {Kind::edit, "e", false, {}, {}}});
    EXPECT_EQ(nothing.measuredTitle(), "Not measured");
    EXPECT_EQ(nothing.missing(), "Photo and video and edit data size not measured");
}

TEST(LivePairSizes, JsonLeavesOutAbsentSizesAndRejectsMalformedParts) {
    const auto sizes = of({{Kind::photo, "IMG.HEIC", true, 100, std::nullopt}, {Kind::edit, "a", false, 1, 2}});
    const Json j = sizes;
    EXPECT_EQ(dumpJson(j), R"({"parts":[{"kind":"photo","name":"IMG.HEIC","isEdited":true,"before":100},)"
                           R"({"kind":"edit","name":"a","isEdited":false,"before":1,"after":2}]})");
    EXPECT_EQ(j.get<LivePairSizes>(), sizes);
    EXPECT_EQ(parseJson(R"({"parts":[{"kind":"video","name":"v","isEdited":false,"before":null}]})")->get<LivePairSizes>(),
              of({{Kind::video, "v", false, std::nullopt, std::nullopt}}));
    // These are all valid JSON, so the error comes from the conversion. Kind names are matched
    // with their case, and a size must be a number rather than text.
    for (const char* bad : {R"({})", R"({"parts":{}})", R"({"parts":[{"kind":"Video","name":"v","isEdited":false}]})",
                            R"({"parts":[{"kind":"video","isEdited":false}]})",
                            R"({"parts":[{"kind":"video","name":"v","isEdited":false,"after":"5"}]})",
                            R"({"parts":[7]})"})
        EXPECT_THROW(parseJson(bad)->get<LivePairSizes>(), JsonFormatError) << bad;
}

TEST(LivePairSizes, SizeDifferenceAndSizeChangeTexts) {
    // Zero and less give a dash, one byte is singular, and at 1000 the text is that of byteCount.
    const std::pair<std::int64_t, std::string> differences[] = {
        {0, "\u2014"}, {-5, "\u2014"}, {1, "1 byte"}, {2, "2 bytes"}, {999, "999 bytes"}, {1000, Format::byteCount(1000)},
    };
    for (const auto& [n, text] : differences) EXPECT_EQ(Format::sizeDifference(n), text) << n;

    EXPECT_EQ(Format::sizeChange(0, 500'000), "\u2014 \u2192 " + Format::byteCount(500'000) + " \u00B7 +" +
                                                  Format::byteCount(500'000));
    EXPECT_EQ(Format::sizeChange(1'000'000, 1'000'000),
              Format::byteCount(1'000'000) + " \u2192 " + Format::byteCount(1'000'000) + " \u00B7 same");
    // A shrink is given as a share of the old size, (4 - 1) / 4 = 75%, while growth is given as an
    // amount, which also works when the old size is 0.
    EXPECT_EQ(Format::sizeChange(4'000'000, 1'000'000),
              Format::byteCount(4'000'000) + " \u2192 " + Format::byteCount(1'000'000) + " \u00B7 \u221275%");
    EXPECT_EQ(Format::sizeChange(1000, 1500), Format::byteCount(1000) + " \u2192 " + Format::byteCount(1500) +
                                                  " \u00B7 +500 bytes");
    EXPECT_EQ(Format::sizeChange(500, 0), Format::byteCount(500) + " \u2192 \u2014 \u00B7 \u2212100%");
    // Sizes below zero show as dashes, yet their order still counts: -20 is less than -10, so this
    // reads as a shrink, of 0%.
    EXPECT_EQ(Format::sizeChange(-10, -20), "\u2014 \u2192 \u2014 \u00B7 \u22120%");
    // The difference between these two limits does not fit in a signed 64-bit integer.
    EXPECT_NO_THROW(Format::sizeChange(INT64_MIN, INT64_MAX));
}
