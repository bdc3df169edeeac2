#include "archive/OutputName.h"
#include "runtime/Unicode.h"
#include "runtime/Utf8.h"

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

// A copy's name, and the work names made from it, must fit in a file name whatever the original's
// length; a shortened stem never ends inside a character.
TEST(OutputName, ACopyOfALongNameFitsWithRoomForItsWorkNames) {
    EXPECT_EQ(OutputName::copyName("IMG_0001", "heic"), "IMG_0001__Pressbloom.heic");
    const std::string longStem = "a" + [] {
        std::string s;
        for (int i = 0; i < 125; ++i) s += "\u00e9"; // 2 bytes each: 251 bytes in all
        return s;
    }();
    for (const char* extension : {"mov", "heic"}) {
        const std::string name = OutputName::copyName(longStem, extension);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size() + derivedNameRoom, fileNameMaxBytes);
        EXPECT_TRUE(name.ends_with(std::string("__Pressbloom.") + extension));
        EXPECT_TRUE(isValidUtf8(name));
        EXPECT_TRUE(longStem.starts_with(name.substr(0, name.find("__Pressbloom"))));
    }
}
