/*
 * Pins the raw strings and HEIC quality numbers of the photo enums, and the JSON form of a resize
 * record, so that stored text keeps its meaning. Values are written out, compared as exact text
 * and read back, and damaged text has to be refused.
 */
#include "model/PhotoCandidate.h"
#include "model/PhotoDownscale.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(PhotoEnums, ReadOnlyTheirExactRawStrings) {
    EXPECT_EQ(enumFromRaw<MediaKind>("livePhoto"), MediaKind::livePhoto);
    EXPECT_EQ(enumFromRaw<MediaKind>("LivePhoto"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoQuality>("balanced"), PhotoQuality::balanced);
    EXPECT_EQ(enumFromRaw<LiveEdit>("notRendered"), LiveEdit::notRendered);
    EXPECT_EQ(enumFromRaw<PhotoResolution>("Original"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoResolution>("original"), PhotoResolution::original);
    EXPECT_EQ(Json(PhotoQuality::smaller), "smaller");
    EXPECT_THROW(Json("Smaller").get<PhotoQuality>(), JsonFormatError);
    EXPECT_EQ(heicQuality(PhotoQuality::high), 0.85);
    EXPECT_EQ(heicQuality(PhotoQuality::smaller), 0.6);
}

TEST(PhotoResize, JsonKeepsKeyOrderAndNeedsEveryKey) {
    PhotoResize resize{{8064, 6048}, {5657, 4243}};
    Json j = resize;
    EXPECT_EQ(dumpJson(j), R"({"from":{"width":8064,"height":6048},"to":{"width":5657,"height":4243}})");
    EXPECT_EQ(j.get<PhotoResize>(), resize);

    // Each text is valid JSON, so the throw comes from the conversion: a missing side, a missing
    // height, a width in quotes, and an array where an object belongs.
    for (const char* bad : {R"({"from":{"width":1,"height":2}})", R"({"from":{"width":1},"to":{"width":1,"height":2}})",
                            R"({"from":{"width":"1","height":2},"to":{"width":1,"height":2}})",
                            R"({"from":[],"to":{"width":1,"height":2}})", R"([])"})
        EXPECT_THROW(parseJson(bad)->get<PhotoResize>(), JsonFormatError) << bad;
}
