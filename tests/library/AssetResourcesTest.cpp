// Choosing originals, companions and Live halves from a resource list, and the names of exports.
#include "library/AssetResources.h"

#include "runtime/Unicode.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::PhotoLibraryService;

namespace {

// Resources of the given types, named after their type and position.
Resources list(std::initializer_list<int> types) {
    Resources result;
    // The braces are evaluated left to right, so the name is built after the increment: list({1,
    // 5}) gives ordinal 0 named "r1-t1" and ordinal 1 named "r2-t5".
    int ordinal = 0;
    for (int type : types)
        result.push_back({.ordinal = ordinal++, .type = type, .originalFilename = "r" + std::to_string(ordinal) + "-t" + std::to_string(type)});
    return result;
}

// Order and repeats are kept, so comparing with a vector checks the sequence of the resources as
// well as which ones were chosen.
std::vector<int> typesOf(const Resources& resources) {
    std::vector<int> types;
    for (const auto& r : resources) types.push_back(r.type);
    return types;
}

// An absent resource becomes nullopt, which lets a case expect "nothing chosen" with the same
// EXPECT_EQ as a type.
std::optional<int> typeOf(const std::optional<AssetResource>& r) { return r ? std::optional<int>(r->type) : std::nullopt; }

} // namespace

TEST(AssetResources, OriginalsAndCompanions) {
    struct Case {
        const char* name;
        Resources resources;
        std::optional<int> photo, video;
        std::vector<int> photoCompanions, videoCompanions;
        // Rows that leave this out get an empty vector, so they also check that videoEditResources
        // finds nothing; "edited photo" does so for {1, 5}.
        std::vector<int> videoEdit; // what a clip holds beside its videos
    };
    // A rendering wins over the file it was made from, which then becomes a companion: {1, 5}
    // gives photo 5 with companion 1. Without a rendering, {1, 4} gives photo 1 with companion 4,
    // but 4 alone is never promoted to the photo. For {2, 7} the video stays 2, and 7 counts as
    // edit data, not as a companion.
    const Case cases[] = {
        {"edited photo", list({1, 5}), 5, std::nullopt, {1}, {}},
        {"edited RAW + JPEG", list({1, 4, 5}), 5, std::nullopt, {1, 4}, {}},
        {"RAW + JPEG", list({1, 4}), 1, std::nullopt, {4}, {}},
        {"only an alternate", list({4}), std::nullopt, std::nullopt, {}, {}},
        {"edited video", list({2, 6}), std::nullopt, 6, {}, {2}},
        {"edited video with its edit's files", list({2, 6, 7, 12, 16}), std::nullopt, 6, {}, {2}, {7, 12, 16}},
        {"edit data before its rendering", list({2, 7}), std::nullopt, 2, {}, {}, {7}},
        {"video", list({2}), std::nullopt, 2, {}, {}},
        {"rendering alone", list({6}), std::nullopt, 6, {}, {}},
        {"two photos", list({1, 1, 5}), 5, std::nullopt, {1, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typeOf(photoResource(c.resources)), c.photo);
        EXPECT_EQ(typeOf(videoResource(c.resources)), c.video);
        EXPECT_EQ(typesOf(photoCompanionResources(c.resources)), c.photoCompanions);
        EXPECT_EQ(typesOf(videoCompanionResources(c.resources)), c.videoCompanions);
        EXPECT_EQ(typesOf(videoEditResources(c.resources)), c.videoEdit);
    }
}

TEST(AssetResources, LivePairNeedsBothHalvesOfTheAskedVersion) {
    auto unedited = livePairResources(list({1, 9, 5}), LivePairVersion::original);
    ASSERT_TRUE(unedited);
    EXPECT_EQ(unedited->first.type, 1);
    EXPECT_EQ(unedited->second.type, 9);
    // Type 9 is present, but the edited version needs type 10. Falling back to the unedited pair
    // would join a picture and a video of different versions.
    EXPECT_FALSE(livePairResources(list({1, 9, 5}), LivePairVersion::edited)) << "no edited video, even though an unedited pair exists";
    auto edited = livePairResources(list({1, 9, 5, 10}), LivePairVersion::edited);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->second.type, 10);
    // A Live video without its still picture is no pair either.
    EXPECT_FALSE(livePairResources(list({9}), LivePairVersion::original));
}

TEST(AssetResources, NamesOfExports) {
    // The stem comes from the first name and the extension from the second. If the second has
    // none, as below, the old extension is still dropped, since the rendering may be in another
    // format.
    EXPECT_EQ(renderName("IMG_0042.HEIC", "FullSizeRender.jpeg"), "IMG_0042.jpeg");
    EXPECT_EQ(renderName("IMG_0042", "FullSizeRender.jpeg"), "IMG_0042.jpeg");
    EXPECT_EQ(renderName("IMG_0042.HEIC", "FullSizeRender"), "IMG_0042");
    // With no original name to build on, the rendering keeps its own.
    EXPECT_EQ(renderName("", "FullSizeRender.mov"), "FullSizeRender.mov");
    // A trailing dot is removed with the empty extension; an inner one stays.
    EXPECT_EQ(renderName("Notes.", "FullSizeRender.jpeg"), "Notes.jpeg");
    EXPECT_EQ(renderName("a..HEIC", "FullSizeRender.jpeg"), "a..jpeg");
    // A leading dot does not begin an extension, so the whole of ".profile" is the stem.
    EXPECT_EQ(renderName(".profile", "FullSizeRender.jpeg"), ".profile.jpeg");

    // The rendering takes its stem from the type 1 resource in the same list, while the original
    // keeps its name untouched. With no original in the list, the rendering's own name is used.
    Resources edited = {{.type = 1, .originalFilename = "IMG_0042.HEIC"}, {.type = 5, .originalFilename = "FullSizeRender.jpeg"}};
    EXPECT_EQ(exportName(edited[1], edited), "IMG_0042.jpeg");
    EXPECT_EQ(exportName(edited[0], edited), "IMG_0042.HEIC");
    Resources alone = {{.type = 5, .originalFilename = "FullSizeRender.jpeg"}};
    EXPECT_EQ(exportName(alone[0], alone), "FullSizeRender.jpeg");

    // The key in the file names is the lower-cased start of this identifier, up to the first
    // hyphen. A short one such as "AB" is used whole.
    const std::string id = "3F2A9C1E-0000-4000-8000-000000000001/L0/001";
    // An extension already in the name wins and keeps its case; the type is consulted just for
    // names without one.
    EXPECT_EQ(exportFileName("IMG_0042.HEIC", "public.heic", id), "IMG_0042__3f2a9c1e.HEIC");
    EXPECT_EQ(exportFileName("clip", "com.apple.quicktime-movie", "AB"), "clip__ab.MOV");
    // A photo whose name lost its extension is still written as a photo, not as a movie.
    EXPECT_EQ(exportFileName("IMG_0042", "public.jpeg", id), "IMG_0042__3f2a9c1e.JPG");
    EXPECT_EQ(exportFileName("IMG_0042", "", id), "IMG_0042__3f2a9c1e.mov") << "nothing tells the type";
    EXPECT_EQ(exportFileName("Notes.", "", id), "Notes__3f2a9c1e.mov");
    // A 251-byte stem is shortened so the export, and the copy named after it, fit in a file name.
    const std::string exported = exportFileName(std::string(251, 'x') + ".HEIC", "public.heic", id);
    // Unshortened, the name would take 251 + 10 + 5 = 266 bytes: stem, key with its two
    // underscores, and extension. The room for the derived name has to be left over as well.
    EXPECT_LE(exported.size() + derivedNameRoom, fileNameMaxBytes);
    // What is cut comes off the stem; losing the key or the extension would break the link to the
    // asset or the file's type.
    EXPECT_TRUE(exported.ends_with("x__3f2a9c1e.HEIC")) << exported;
}
