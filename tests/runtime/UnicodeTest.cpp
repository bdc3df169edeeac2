// Characters, normalisation, case and name ordering of UTF-8 text.
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace shrinkwell;

TEST(Unicode, GraphemesKeepCombiningMarksAndEmojiSequencesWhole) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // man ZWJ woman ZWJ girl
    // Ten code points make four characters: the accent stays with its e, the joiners bind the
    // three people into one, and CR LF counts as a single character.
    const std::string text = "e\u0301x" + family + "\r\n";
    auto chars = graphemes(text);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0], "e\u0301");
    EXPECT_EQ(chars[1], "x");
    EXPECT_EQ(chars[2], family);
    EXPECT_EQ(chars[3], "\r\n");
    EXPECT_TRUE(graphemes("").empty());

    // Invalid bytes stand alone and are kept as they are.
    auto bad = graphemes("a\xFF\xC3");
    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[1], "\xFF");
    EXPECT_EQ(bad[2], "\xC3");
}

TEST(Unicode, Normalisation) {
    EXPECT_EQ(normalizedNFC("e\u0301"), "\u00E9");
    // Normalising replaces an invalid byte with U+FFFD, whereas graphemes keeps it.
    EXPECT_EQ(normalizedNFC("caf\xFF"), "caf\uFFFD");
}

TEST(Unicode, StandardCompareOrdersNumbersByValueAndIgnoresCaseFirst) {
    std::vector<std::string> names = {"Trip 10", "trip 9", "Album", "Trip 9b", "album 2"};
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return localizedStandardCompare(a, b) < 0; });
    // 9 sorts before 10 because digits compare as a number, and "trip 9" before "Trip 9b" because
    // the shorter name ends first, whatever the case.
    EXPECT_EQ(names, (std::vector<std::string>{"Album", "album 2", "trip 9", "Trip 9b", "Trip 10"}));
    EXPECT_EQ(localizedStandardCompare("x", "x"), 0);
    // Case still decides between names that are otherwise equal, so only identical ones should be
    // expected to give 0.
    EXPECT_NE(localizedStandardCompare("A", "a"), 0);
}

TEST(Unicode, TrimmedScalarsStopsAtTheFirstKeptScalar) {
    // An invalid byte reaches the predicate as U+FFFD; accepting that value here is what lets the
    // stray bytes below be trimmed.
    auto spaces = [](char32_t c) { return c == ' ' || c == 0x3000 || c == 0xFFFD; };
    EXPECT_EQ(trimmedScalars("\u3000 a b \u3000", spaces), "a b");
    EXPECT_EQ(trimmedScalars("   ", spaces), "");
    EXPECT_EQ(trimmedScalars("\xFF" "x\xC3", spaces), "x");
    EXPECT_EQ(trimmedScalars("\u00E9", spaces), "\u00E9");
}
