/*
 * Checks lookups in a nested album tree, the two-way mapping between media types and the browser's
 * photo and video filters, and the parsing and renaming of keywords. The album tests each build a
 * fresh tree, so one may reorder its copy without touching the other. The media type tests run
 * over the full case lists of the enums, so a newly added case is checked without editing the
 * loops. No state is shared, and the tests can run in any order.
 */
#include "model/settings/Keywords.h"
#include "model/media/MediaType.h"
#include "model/photos/PhotoAlbum.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {
using AlbumKind = PhotoAlbum::Kind;
// Titles repeat on purpose of the lookups: "Summer" sits inside a folder and "summer" at the root,
// while "Trips" names both a folder and a later album. Order matters, since the tests expect the
// first match and index the folder as the third root.
std::vector<PhotoAlbum> tree() {
    return {
        {"fav", "Favorites", AlbumKind::favorites, {}},
        {"shots", "Screenshots", AlbumKind::screenshots, {}},
        {"f1", "Trips", AlbumKind::folder,
         {{"f2", "Empty", AlbumKind::folder, {}}, {"a1", "Summer", AlbumKind::album, {}}, {"a2", "\u00C9t\u00E9", AlbumKind::album, {}}}},
        {"a3", "summer", AlbumKind::album, {}},
        {"a1dup", "Trips", AlbumKind::album, {}},
    };
}
} // namespace

TEST(PhotoAlbum, LookUpsWalkDepthFirstAndSkipFolders) {
    const auto roots = tree();
    EXPECT_EQ(PhotoAlbum::find("a1", {}), nullptr);
    EXPECT_EQ(PhotoAlbum::find("f1", roots), nullptr) << "a folder is never a result";
    EXPECT_EQ(PhotoAlbum::find("f2", roots), nullptr);
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_NE(PhotoAlbum::find("a1", roots), nullptr);
    EXPECT_EQ(PhotoAlbum::find("a1", roots)->title, "Summer");
    EXPECT_EQ(PhotoAlbum::find("fav", roots)->kind, AlbumKind::favorites);
    EXPECT_EQ(PhotoAlbum::find("A1", roots), nullptr) << "identifiers match exactly";

    EXPECT_EQ(PhotoAlbum::findTitled("SUMMER", roots)->id, "a1") << "a match inside an earlier folder wins";
    EXPECT_EQ(PhotoAlbum::findTitled("screenshots", roots)->id, "shots");
    EXPECT_EQ(PhotoAlbum::findTitled("trips", roots)->id, "a1dup") << "the folder's own title is passed over";
    // The stored title ends in a lowercase accented letter, so ignoring case has to work beyond
    // ASCII.
    EXPECT_EQ(PhotoAlbum::findTitled("\u00C9T\u00C9", roots)->id, "a2");
    EXPECT_EQ(PhotoAlbum::findTitled("Summe", roots), nullptr);
}

TEST(PhotoAlbum, TreesAreEqualOnlyNodeForNode) {
    auto a = tree();
    auto b = tree();
    EXPECT_EQ(a, b);
    // The folder still holds the same albums, only in another order, which is enough to make the
    // trees unequal.
    std::swap(b[2].children[1], b[2].children[2]);
    EXPECT_NE(a, b);
    EXPECT_EQ(enumFromRaw<AlbumKind>("screenshots"), AlbumKind::screenshots);
    EXPECT_EQ(enumFromRaw<AlbumKind>("Folder"), std::nullopt);
}

TEST(MediaType, MapsBackFromTheFilterInForce) {
    EXPECT_EQ(mediaTypeOf(PhotoShowFilter::raw), MediaType::raw);
    EXPECT_EQ(mediaTypeOf(PhotoShowFilter::rawPairs), MediaType::raw);
    EXPECT_EQ(mediaTypeOf(PhotoShowFilter::rawSingles), MediaType::raw);
    EXPECT_EQ(mediaTypeOf(PhotoShowFilter::png), MediaType::screenshots);
    for (auto f : {PhotoShowFilter::compressible, PhotoShowFilter::jpeg, PhotoShowFilter::heic, PhotoShowFilter::tiff,
                   PhotoShowFilter::hdr, PhotoShowFilter::keptAsIs, PhotoShowFilter::all})
        EXPECT_EQ(mediaTypeOf(f), std::nullopt) << rawValue(f);
    // Each video filter shares its raw string with its media type, so renaming one without the
    // other fails here.
    for (auto v : allCases<VideoTypeFilter>()) EXPECT_EQ(rawValue(mediaTypeOf(v)), rawValue(v));

    // Every entry opens exactly one filter, and maps back to itself from it.
    for (auto type : allCases<MediaType>()) {
        // Comparing the two flags for inequality fails both when a type opens no filter and when
        // it opens two.
        EXPECT_NE(photoFilter(type).has_value(), videoFilter(type).has_value());
        if (auto f = photoFilter(type)) {
            EXPECT_EQ(mediaTypeOf(*f), type);
        }
        if (auto v = videoFilter(type)) {
            EXPECT_EQ(mediaTypeOf(*v), type);
        }
    }
}

TEST(MediaType, TitlesSymbolsAndRawStrings) {
    // Collected in the order of allCases, so moving an enum case changes this list as well as
    // renaming one.
    std::vector<std::string> titles;
    for (auto type : allCases<MediaType>()) titles.push_back(title(type));
    EXPECT_EQ(titles, (std::vector<std::string>{"Live Photos", "Portrait", "RAW", "Screenshots", "Panoramas", "Slo-mo",
                                                "Cinematic", "Time-lapse"}));
    EXPECT_EQ(symbolName(MediaType::portrait), "f.cursive.circle");
    EXPECT_EQ(symbolName(MediaType::slomo), "slowmo");
    for (const char* bad : {"Raw", "RAW", "livephotos", ""}) EXPECT_EQ(enumFromRaw<MediaType>(bad), std::nullopt) << bad;
    EXPECT_EQ(enumFromRaw<MediaType>("livePhotos"), MediaType::livePhotos);
    EXPECT_EQ(enumFromRaw<BrowserGrouping>("months"), BrowserGrouping::months);
    EXPECT_EQ(enumFromRaw<VideoTypeFilter>("Slomo"), std::nullopt);
}

TEST(Keywords, SplitTrimAndDropRepeats) {
    using PhotosScripting::keywords;
    // Text is split at commas, pieces are trimmed and empty ones dropped. Trimming covers tabs,
    // line breaks, the no-break space and U+2028, but keeps inner spaces. Repeats are found after
    // trimming and by exact case, so "a b" appears once and "A b" stays. A byte that is not valid
    // UTF-8 passes through unchanged.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {" , ,\n", {}},
        {"Pressbloom, Compressed", {"Pressbloom", "Compressed"}},
        {"\ta b \n,a b,A b,\u00A0x\u2028", {"a b", "A b", "x"}},
        {"one,,two,", {"one", "two"}},
        {"bad\xFF", {"bad\xFF"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(keywords(text), expected) << text;
    EXPECT_EQ(PhotosScripting::defaultCopyKeywords, (std::vector<std::string>{"Pressbloom", "Compressed"}));
}

TEST(Keywords, LegacyNameBecomesTheCurrentOne) {
    // The old name matches in any case and is replaced where it stands; repeats are then dropped,
    // keeping the first. So "shrinkWELL" puts "Pressbloom" ahead of "Trip", and the three later
    // entries vanish.
    EXPECT_EQ(PhotosScripting::renamingLegacyKeyword({"shrinkWELL", "Trip", "Pressbloom", "Shrinkwell", "Trip"}),
              (std::vector<std::string>{"Pressbloom", "Trip"}));
    // Only a whole keyword is renamed, and a lowercase "pressbloom" is left as written.
    EXPECT_EQ(PhotosScripting::renamingLegacyKeyword({"Shrinkwells", "pressbloom"}),
              (std::vector<std::string>{"Shrinkwells", "pressbloom"}));
}
