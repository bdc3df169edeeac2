// Captions and keywords read and written directly in the library.
#include "library/CaptionAndKeywords.h"

#include "LibraryServiceFixture.h"
#include "scripting/FieldsPrinting.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
using Keywords = std::vector<std::string>;

class CaptionAndKeywords : public SharedLibraryTest {};

TEST_F(CaptionAndKeywords, ReadsHiddenAssetsAndAnEmptyCaption) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto hidden = addAsset(*library, {{1, photo}}, [](photos::AssetCreation& c) {
        c.isHidden = true;
        c.title = "Not read here";
        c.keywords = Keywords{"x"};
    });
    // The first field stays empty although the asset has a title. An asset without a caption gives
    // empty fields, while an unknown identifier gives nullopt, so a caller can tell the two apart.
    EXPECT_EQ(PhotoLibraryService::captionAndKeywords(hidden), (PhotosScripting::Fields{"", "", {"x"}}));
    EXPECT_EQ(PhotoLibraryService::captionAndKeywords("00000000-1111-4222-8333-444444444444/L0/001"), std::nullopt);
}

TEST_F(CaptionAndKeywords, WritesOnlyWhatIsGiven) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    struct Case {
        const char* name;
        // For the caption and the keywords, nullopt means "leave as it is", while an empty caption
        // is a value to write.
        std::optional<std::string> caption;
        std::optional<Keywords> keywords;
        Keywords removing;
        PhotosScripting::Fields expected;
    };
    // In the first row the asset holds {b, c}, is given {a, b} and may lose {b, c}. So c goes, b
    // stays because it is also given, and a is appended: {b, a}. In the second row the removals
    // have no effect, because no list came with them.
    const Case cases[] = {
        // Kept keywords stay where they were; new ones follow.
        {"removes what may go and is not new", std::nullopt, Keywords{"a", "b"}, {"b", "c"}, {"", "Before", {"b", "a"}}},
        {"no list changes no keyword", "After", std::nullopt, {"b", "c"}, {"", "After", {"b", "c"}}},
        {"an empty caption empties it", "", std::nullopt, {}, {"", "", {"b", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh asset for each case keeps one case's writes out of the next.
        auto item = addAsset(*library, {{1, photo}}, [](photos::AssetCreation& creation) {
            creation.caption = "Before";
            creation.keywords = Keywords{"b", "c"};
        });
        EXPECT_TRUE(PhotoLibraryService::writeCaptionAndKeywords(c.caption, c.keywords, c.removing, item).isOk());
        EXPECT_EQ(PhotoLibraryService::captionAndKeywords(item), c.expected);
    }

    auto item = addAsset(*library, {{1, photo}});
    // A refused change and an unknown identifier both come back as an outcome of kind failed, not
    // as an exception.
    library->faults().failNextChange("Refused.");
    EXPECT_EQ(PhotoLibraryService::writeCaptionAndKeywords("c", std::nullopt, {}, item).kind, PhotosScripting::Outcome::Kind::failed);
    EXPECT_EQ(PhotoLibraryService::writeCaptionAndKeywords("c", std::nullopt, {}, "00000000-1111-4222-8333-444444444444/L0/001").kind,
              PhotosScripting::Outcome::Kind::failed);
}
