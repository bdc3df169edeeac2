/*
 * Checks how SettingsLinks finds mentions of settings tabs in a text, as a list of tabs and as
 * pieces of text with or without a tab.
 */
#include "appmodel/settings/SettingsLinks.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using Segment = SettingsLinks::Segment;

// A mention has to be exact: the case counts, a letter or underscore right after the name spoils
// it, and "System Settings" is not this app's settings. Storage is mentioned twice in the first
// text and listed once, ahead of General.
TEST(SettingsLinks, TabsAreListedOnceInTheOrderOfFirstMention) {
    struct Case {
        const char* text;
        std::vector<SettingsTab> tabs;
    } cases[] = {
        {"Free space in Settings → Storage, or Settings → General, or again Settings → Storage.",
         {SettingsTab::storage, SettingsTab::general}},
        {"Open System Settings → General to change it.", {}},
        {"No mention at all.", {}},
        {"Settings → Storages is not a tab, Settings → Photos_x neither.", {}},
        {"Settings → Advanced", {SettingsTab::advanced}},
        {"Settings → photos is lower case.", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SettingsLinks::tabs(c.text), c.tabs);
    }
}

TEST(SettingsLinks, SegmentsKeepEveryCharacterInOrder) {
    auto pieces = SettingsLinks::segments("See Settings → Photos. Then System Settings → General.");
    // The pieces joined together give the input back. The second mention belongs to "System
    // Settings", so it stays inside the plain text.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (Segment{"See ", std::nullopt}));
    EXPECT_EQ(pieces[1], (Segment{"Settings → Photos", SettingsTab::photos}));
    EXPECT_EQ(pieces[2], (Segment{". Then System Settings → General.", std::nullopt}));

    EXPECT_EQ(SettingsLinks::segments("plain"), (std::vector<Segment>{{"plain", std::nullopt}}));
    // An empty text still gives one empty piece, not an empty list.
    EXPECT_EQ(SettingsLinks::segments(""), (std::vector<Segment>{{"", std::nullopt}}));
    // "GeneralSettings" is no whole word; the mention right after it still counts.
    EXPECT_EQ(SettingsLinks::segments("Settings → GeneralSettings → Storage"),
              (std::vector<Segment>{{"Settings → General", std::nullopt}, {"Settings → Storage", SettingsTab::storage}}));
}
