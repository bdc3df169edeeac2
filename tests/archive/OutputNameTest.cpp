#include "archive/OutputName.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(OutputName, RecognisesTheMarkerAnywhereExactly) {
    struct Case { const char* name; bool compressed; };
    const Case cases[] = {
        {"IMG_0001__Pressbloom.mov", true},
        {"FullSizeRender__Pressbloom.mov", true},
        {"clip__Shrinkwell.mov", true},
        {"clip__Parcelwick.HEIC", true},
        {"clip__Pressbloom-2.mov", true},
        {"/videos/Trip__Pressbloom/clip.mov", true},
        {"IMG_0001_Pressbloom.mov", false},
        {"IMG_0001 Pressbloom.mov", false},
        {"IMG_0001__pressbloom.mov", false},
        {"IMG_0001__PRESSBLOOM.mov", false},
        {"", false},
        {"IMG_0001.mov", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputName::isCompressed(c.name), c.compressed) << c.name;
}
