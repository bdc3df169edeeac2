// Trimming, joining and case, Unicode-aware and ASCII-only; file-name parts and folders.
#include "runtime/Paths.h"
#include "runtime/Text.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// The three trims differ in reach: the first also takes Unicode spaces and separators, the second
// only ASCII white space, the third only spaces and tabs.
TEST(Text, Trimming) {
    EXPECT_EQ(trimmedWhitespace("\u00A0\u2003 Paris\n\u2028"), "Paris");
    EXPECT_EQ(trimmedWhitespace("\xFF keep \xFF"), "\xFF keep \xFF"); // invalid bytes are no white space
    EXPECT_EQ(trimmedAsciiWhitespace("\r\n\t error text \v\f"), "error text");
    EXPECT_EQ(trimmedAsciiWhitespace(" \n "), "");
    // The line feed is no blank, so it ends the trim from the right and the space before it stays.
    EXPECT_EQ(trimmedBlanks("\t 42 \n"), "42 \n");
    EXPECT_EQ(trimmedBlanks("\u00A0x"), "\u00A0x");
}

TEST(Text, Joining) {
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"one"}, ", "), "one");
    // An empty part keeps its place, and with it both separators.
    EXPECT_EQ(joined({"one", "", "three"}, "; "), "one; ; three");
}

TEST(Text, UnicodeCase) {
    EXPECT_EQ(lowercased("DC583B27-ÉTÉ"), "dc583b27-été");
    EXPECT_EQ(uppercased("heic"), "HEIC");
    // One letter becomes two here, so upper case cannot be made character by character.
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_TRUE(equalIgnoringCase("été", "ÉTÉ"));
    EXPECT_FALSE(equalIgnoringCase("ete", "été"));
}

TEST(Text, AsciiCaseChangesOnlyLettersAToZ) {
    // A lone byte above 0x7F passes through unchanged, even where it is not valid UTF-8.
    EXPECT_EQ(asciiLowercased("PCM_S24LE-\xC9"), "pcm_s24le-\xC9");
    EXPECT_EQ(asciiUppercased("hevc-\xE9"), "HEVC-\xE9");
    EXPECT_TRUE(equalIgnoringAsciiCase("IMG_0001.MOV", "img_0001.mov"));
    EXPECT_FALSE(equalIgnoringAsciiCase("\xC9", "\xE9"));
    EXPECT_FALSE(equalIgnoringAsciiCase("mov", "movie"));
}

TEST(Paths, ExtensionAndStem) {
    struct Case {
        const char* name;
        const char* extension;
        const char* stem;
    };
    // Only a dot in the last path component counts, and only with text on both sides of it;
    // otherwise the extension is empty and the stem is the whole name.
    Case cases[] = {
        {"archive.tar.gz", "gz", "archive.tar"},
        {".profile", "", ".profile"},
        {"Notes.", "", "Notes."},
        {"dir.d/Notes", "", "dir.d/Notes"},
        {"dir.d/IMG_0001.HEIC", "HEIC", "dir.d/IMG_0001"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Paths::extension(c.name), c.extension);
        EXPECT_EQ(Paths::stem(c.name), c.stem);
    }
}

// A path read from a state file decides nothing outside the folder it is checked against.
TEST(Paths, InsideAFolderByTheWordsAlone) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // Doubled slashes and single dots change nothing, but a step up leads out. The folder is not
    // inside itself, /old merely begins with the same letters as /o, and neither an empty folder
    // nor a relative path matches.
    Case cases[] = {
        {"/o/2024/a.heic", "/o", true},     {"/o//a.heic", "/o/", true}, {"/o/./a.heic", "/o", true},
        {"/o/../a.heic", "/o", false},      {"/o", "/o", false},        {"/o/", "/o", false},
        {"/old/a.heic", "/o", false},       {"/o/a.heic", "", false},   {"o/a.heic", "/o", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(Paths::isInside(c.path, c.folder), c.inside);
    }
}

} // namespace
} // namespace shrinkwell
