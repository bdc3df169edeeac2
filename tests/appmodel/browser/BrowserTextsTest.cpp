/*
 * Pins the wording and the small pieces of logic behind the browser's savings summary, activity
 * line and filter menus, and the geometry of the savings scale. Each test passes plain values to a
 * function and compares the returned text, flag or position, with no model or window involved. The
 * scale function builds the savings data shared by the summary and geometry tests. Tests that use
 * the fixture run with a fixed number locale, so the expected texts do not depend on the
 * computer's settings.
 */
#include "appmodel/browser/BrowserFilterText.h"
#include "appmodel/browser/PhotoActivity.h"
#include "appmodel/browser/SavingsScaleLayout.h"
#include "appmodel/browser/SavingsSummaryText.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

#include <locale>

using namespace shrinkwell;

namespace {

// Groups digits by threes with a comma: the string holds one character of value 3, not the digit,
// and the last size given repeats. So 1234 reads 1,234.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

class BrowserTexts : public ::testing::Test {
protected:
    // The locale takes ownership of the facet and deletes it with its last copy, so the bare new
    // needs no matching delete.
    void SetUp() override { Format::setNumberLocale(std::locale(std::locale::classic(), new Grouping)); }
    // The number locale is shared state and would otherwise carry over into tests outside this
    // fixture.
    void TearDown() override { Format::setNumberLocale(std::nullopt); }
};

constexpr std::int64_t GB = 1'000'000'000;

// `estimated` of `candidates` estimated, all chosen at one level unless `mixed`.
SavingsScale scale(std::int64_t items, std::int64_t candidates, std::int64_t estimated, SavingsScale::Levels saved,
                   bool mixed = false, std::int64_t measured = -1) {
    SavingsScale s;
    s.itemCount = items;
    // One GB for each item makes the expected totals easy to read: 10 items are "10 GB", and a
    // saving of 2 GB is a fifth of them.
    s.totalBytes = items * GB;
    s.candidateCount = candidates;
    s.estimatedCount = estimated;
    // The default of -1 means that all estimates come from measuring. A smaller number than
    // `estimated` makes the rest guesses.
    s.measuredCount = measured < 0 ? estimated : measured;
    s.saved = saved;
    // The levels stand in the order high, medium, low, and the saving at the current choice is
    // taken to be medium's even when `mixed` is set.
    s.currentSaved = saved.medium;
    // A mixed choice moves one item to high: of 9 estimated, 8 stay at medium. One item at another
    // level is enough to change the texts.
    s.chosen.medium = mixed ? estimated - 1 : estimated;
    s.chosen.high = mixed ? 1 : 0;
    return s;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// The rows follow the order of the rules. The second has no estimates either, yet is reported as
// having nothing to compress, so that rule comes first. In the last row only the low level saves
// anything, which is enough for no title, leaving the place to the amount.
TEST_F(BrowserTexts, HeadlineTitleTakesTheFirstRuleThatHolds) {
    struct Case {
        SavingsScale scale;
        bool photos;
        std::optional<std::string> title;
    } cases[] = {
        {scale(0, 0, 0, {}), true, "No photos to show"},
        {scale(4, 0, 0, {}), false, "Nothing to compress in the videos shown"},
        {scale(4, 4, 0, {}), false, "Savings not estimated yet"},
        {scale(4, 4, 4, {}), true, "No savings expected for the photos shown"},
        {scale(4, 4, 1, {0, 0, 5}), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.value_or("<amount>"));
        EXPECT_EQ(SavingsSummaryText::title(c.scale, c.photos), c.title);
    }
}

// The count is set against the candidates, not the items: 5000 items with 2500 candidates give "of
// 2,500". With no estimate at all there is no second line, as the title already says so.
TEST_F(BrowserTexts, SecondLineOnlyWhileSomeCandidatesLackAnEstimate) {
    EXPECT_EQ(SavingsSummaryText::partial(scale(10, 10, 3, {1, 2, 3})), "3 of 10 estimated");
    EXPECT_EQ(SavingsSummaryText::partial(scale(5000, 2500, 1234, {1, 2, 3})), "1,234 of 2,500 estimated");
    EXPECT_EQ(SavingsSummaryText::partial(scale(10, 10, 0, {})), std::nullopt);
    EXPECT_EQ(SavingsSummaryText::partial(scale(10, 10, 10, {1, 2, 3})), std::nullopt);
}

TEST_F(BrowserTexts, AmountNeverBreaksAcrossLines) {
    // One amount when both ends read the same; no plain space and no breakable dash otherwise.
    EXPECT_EQ(SavingsSummaryText::amount(scale(4, 4, 4, {GB * 12 / 10, GB * 12 / 10, GB * 12 / 10})),
              "about 1.2\u00a0GB");
    EXPECT_EQ(SavingsSummaryText::amount(scale(4, 4, 4, {GB * 12 / 10, 2 * GB, GB * 34 / 10})),
              "about 1.2\u2060\u2013\u20603.4\u00a0GB");
    // Ends in different units each keep their own, and the dash then gets spaces around it, which
    // must not break either.
    EXPECT_EQ(SavingsSummaryText::amount(scale(4, 4, 4, {850'000, 1'000'000, 1'200'000})),
              "about 850\u00a0KB\u00a0\u2060\u2013\u2060\u00a01.2\u00a0MB");
}

TEST_F(BrowserTexts, ExplanationCountsMissingEstimatesInTheRightNumber) {
    // 10 candidates less 3 estimated leave the 7 videos named below. The text consists of
    // paragraphs parted by blank lines, so cutting at the first one compares the opening paragraph
    // whole.
    const std::string plural = SavingsSummaryText::detail(scale(10, 10, 3, {GB, 2 * GB, 3 * GB}), false);
    EXPECT_EQ(plural.substr(0, plural.find("\n\n")),
              "For the 10 videos shown (10 GB). High frees about 1 GB, Medium frees about 2 GB, Low frees about "
              "3 GB. Lower quality compresses harder and frees more space.");
    EXPECT_TRUE(contains(plural, "\n\n7 videos have no estimate yet and are not counted."));
    EXPECT_TRUE(contains(plural, "\n\nMeasured by encoding samples of each video."));
    // All estimated videos share one level here, so a sentence on the quality chosen would only
    // repeat Medium's figure.
    EXPECT_FALSE(contains(plural, "With the quality chosen"));

    // 12 items with 10 candidates bring in "10 can be compressed", and 9 estimates leave exactly 1
    // missing for the singular. Only 4 of the 9 are measured, hence "Partly a rough guess".
    const std::string singular = SavingsSummaryText::detail(scale(12, 10, 9, {GB, 2 * GB, 3 * GB}, true, 4), true);
    EXPECT_TRUE(contains(singular, "For the 12 photos shown (12 GB), 10 can be compressed. High frees"));
    // Photos have their own names for two levels: Balanced where videos say Medium, Smaller where
    // they say Low.
    EXPECT_TRUE(contains(singular, "Balanced frees about 2 GB, Smaller frees"));
    EXPECT_TRUE(contains(singular, "\n\nWith the quality chosen for each photo: about 2 GB."));
    EXPECT_TRUE(contains(singular, "\n\n1 photo has no estimate yet and is not counted."));
    EXPECT_TRUE(contains(singular, "\n\nPartly a rough guess: some types of photos have no copies on this computer"));
}

TEST_F(BrowserTexts, MeasuredPhotoExplanationSpeaksOfThisComputer) {
    // All 2 estimates are measured, so the text describes the measuring and carries no words about
    // guesses.
    const std::string text = SavingsSummaryText::detail(scale(2, 2, 2, {1, 2, 3}), true);
    EXPECT_TRUE(contains(text, "stored on this computer were compressed at each quality. Originals that are not on "
                               "this computer were not downloaded."));
}

TEST_F(BrowserTexts, ScaleHelpNamesTheSharedLevelOrTheMixedChoice) {
    EXPECT_EQ(SavingsSummaryText::currentHelp(scale(4, 4, 4, {GB, 2 * GB, 3 * GB}), true),
              "Balanced quality: about 2 GB");
    // One item at high is enough to drop the level's name, as no single level describes the choice
    // any more.
    EXPECT_EQ(SavingsSummaryText::currentHelp(scale(4, 4, 4, {GB, 2 * GB, 3 * GB}, true), false),
              "The quality chosen for each video: about 2 GB");
    EXPECT_EQ(SavingsSummaryText::accessibilityLabel(scale(4, 4, 4, {GB, 2 * GB, 3 * GB}), false),
              "Savings scale. High quality frees about 1 GB, Medium quality frees about 2 GB, Low quality frees "
              "about 3 GB. Medium quality: about 2 GB.");
}

TEST(SavingsScaleGeometry, PlacesPartsByTheirShareOfTheListsBytes) {
    SavingsScale s = scale(10, 10, 10, {GB, 2 * GB, 5 * GB});
    // The helper sets the current saving to medium's; this moves the knob to the low level.
    s.currentSaved = 5 * GB;
    const auto layout = SavingsScaleLayout::make(s, 214, {40, 40, 40});
    // The scale keeps 7 free at each end: 214 - 14 = 200. A level stands at 7 plus its share of
    // the list's bytes, so 1 of 10 GB gives 7 + 20 and 5 of 10 GB give 7 + 100.
    EXPECT_DOUBLE_EQ(layout.span, 200);
    EXPECT_DOUBLE_EQ(layout.levelX[0], 7 + 20);
    EXPECT_DOUBLE_EQ(layout.levelX[2], 7 + 100);
    EXPECT_DOUBLE_EQ(layout.highCapsule, 27);
    EXPECT_DOUBLE_EQ(layout.lowCapsule, 107);
    // The knob is placed by its left edge, 7 before its centre: 107 - 7 = 100.
    EXPECT_DOUBLE_EQ(layout.knobLeft, 100); // its centre on the low notch
}

TEST(SavingsScaleGeometry, EmptyListPutsEverythingAtTheStart) {
    SavingsScale s;
    // Savings without any bytes in the list have no share to be placed by, so the result must be
    // fixed positions instead of a division by zero.
    s.saved = {1, 2, 3};
    s.currentSaved = 2;
    const auto layout = SavingsScaleLayout::make(s, 100, {30, 30, 30});
    // A capsule still ends at 8, one past the start at 7, where the notches stand.
    EXPECT_DOUBLE_EQ(layout.lowCapsule, 8);
    EXPECT_DOUBLE_EQ(layout.highCapsule, 8);
    for (double x : layout.levelX) EXPECT_DOUBLE_EQ(x, 7);
    EXPECT_DOUBLE_EQ(layout.knobLeft, 0);
    // Labels that cannot all fit are packed from the leading edge, 10 apart.
    EXPECT_EQ(layout.labelLeft, (std::array<double, 3>{0, 40, 80}));
}

// Reading sizes comes before checking the library, and that before measuring; the first row has
// all three flags set and shows the first. Waiting is reported only when no measuring runs, as the
// row with both flags shows its progress.
TEST_F(BrowserTexts, PhotoActivityShowsTheFirstRunningWork) {
    struct Case {
        PhotoActivity::Input input;
        PhotoActivity::Kind kind;
        std::string text;
        bool sortNow;
    } cases[] = {
        {{.isResolving = true, .resolutionDone = 1200, .resolutionTotal = 5000, .isCheckingLibrary = true,
          .isMeasuring = true, .sortKey = MediaSortKey::size},
         PhotoActivity::Kind::readingSizes, "Reading photo sizes · 1,200 of 5,000", true},
        {{.isResolving = true, .resolutionTotal = 3, .sortKey = MediaSortKey::date},
         PhotoActivity::Kind::readingSizes, "Reading photo sizes · 0 of 3", false},
        {{.isCheckingLibrary = true, .isMeasuring = true}, PhotoActivity::Kind::checkingLibrary,
         "Checking the library for changes…", false},
        {{.isMeasuring = true, .measureDone = 1500, .measureTotal = 2000}, PhotoActivity::Kind::measuring,
         "Measuring · 1500 of 2000", false},
        {{.isMeasuring = true, .measureTotal = 36, .measuringWaits = true}, PhotoActivity::Kind::measuring,
         "Measuring · 0 of 36", false},
        {{.measuringWaits = true}, PhotoActivity::Kind::measuring, "Measuring waits while the queue compresses", false},
        {{}, PhotoActivity::Kind::none, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PhotoActivity activity = PhotoActivity::of(c.input);
        EXPECT_EQ(activity.kind, c.kind);
        EXPECT_EQ(activity.text, c.text);
        EXPECT_EQ(activity.offersSortNow, c.sortNow);
    }
    // Sorting now is offered while sizes are read for these keys and for size, but not for date,
    // which the second row above covers.
    for (MediaSortKey key : {MediaSortKey::name, MediaSortKey::estimated, MediaSortKey::savings})
        EXPECT_TRUE(PhotoActivity::of({.isResolving = true, .sortKey = key}).offersSortNow);
}

TEST_F(BrowserTexts, FilterDetailsAndYearTitles) {
    using namespace BrowserFilterText;
    EXPECT_EQ(groupDetail(std::nullopt), "0 photos");
    EXPECT_EQ(groupDetail(PhotoGroupStat{1, 0}), "1 photo");
    EXPECT_EQ(groupDetail(PhotoGroupStat{1234, 0}), "1,234 photos");
    // The size follows only when there are bytes to report; the row above, with the same count and
    // 0 bytes, shows the count alone.
    EXPECT_EQ(groupDetail(PhotoGroupStat{1234, 2'100'000'000}), Format::photos(1234) + " · 2.1 GB");
    EXPECT_EQ(yearsHeader(PhotoShowFilter::all), "Photos Listed, by Year");
    EXPECT_EQ(yearsHeader(PhotoShowFilter::rawSingles), "RAW Only, by Year");
    EXPECT_EQ(yearMenuTitle(std::nullopt), "Year: All");
    // Year 0 stands for photos without a date and differs from no value, which means that no year
    // is chosen.
    EXPECT_EQ(yearMenuTitle(0), "Year: No Date");
    EXPECT_EQ(yearMenuTitle(2021), "Year: 2021");
    // An empty year can be left, but not picked.
    const PhotoYearStat empty{.year = 2019, .shown = {}};
    // The second argument is the year chosen now. An empty 2019 is enabled only while it is that
    // year, so the user can still switch it off.
    EXPECT_FALSE(isYearEnabled(empty, std::nullopt));
    EXPECT_FALSE(isYearEnabled(empty, 2020));
    EXPECT_TRUE(isYearEnabled(empty, 2019));
    // Three photos with 0 bytes are enough: the count decides, not the size. The group without a
    // date follows the same rule.
    EXPECT_TRUE(isYearEnabled({.year = 0, .shown = {3, 0}}, std::nullopt));
}

// Photos are judged by what is shown and by year, videos by resolution, and hiding finished items
// counts for both. A setting of the other kind is ignored: photos with fullHD and videos with a
// year are unfiltered. For photos the neutral choice is compressible, so even `all` counts as a
// filter, and so does year 0.
TEST(BrowserFilters, WhatCountsAsFiltered) {
    using BrowserFilterText::isFiltered;
    struct Case {
        bool photos;
        PhotoShowFilter show;
        std::optional<std::int64_t> year;
        ResolutionFilter resolution;
        bool hideFinished;
        bool filtered;
    } cases[] = {
        {true, PhotoShowFilter::compressible, std::nullopt, ResolutionFilter::all, false, false},
        {true, PhotoShowFilter::all, std::nullopt, ResolutionFilter::all, false, true},
        {true, PhotoShowFilter::compressible, 0, ResolutionFilter::all, false, true},
        {true, PhotoShowFilter::compressible, std::nullopt, ResolutionFilter::fullHD, false, false},
        {true, PhotoShowFilter::compressible, std::nullopt, ResolutionFilter::all, true, true},
        {false, PhotoShowFilter::all, 2020, ResolutionFilter::all, false, false},
        {false, PhotoShowFilter::compressible, std::nullopt, ResolutionFilter::aboveFullHD, false, true},
        {false, PhotoShowFilter::compressible, std::nullopt, ResolutionFilter::all, true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The rows carry no name, so the index tells which one failed.
        SCOPED_TRACE(i);
        EXPECT_EQ(isFiltered(c.photos, c.show, c.year, c.resolution, c.hideFinished), c.filtered);
    }
}

TEST_F(BrowserTexts, RawScopeSegmentsNameAllAndGroupTheirCounts) {
    using BrowserFilterText::rawScopeLabel;
    // The segment for all RAW photos is called "All", since the scope already says RAW. Without a
    // count the label stands alone; with one, two spaces part them.
    EXPECT_EQ(rawScopeLabel(PhotoShowFilter::raw, std::nullopt), "All");
    EXPECT_EQ(rawScopeLabel(PhotoShowFilter::raw, 12), "All  12");
    EXPECT_EQ(rawScopeLabel(PhotoShowFilter::rawPairs, 1234), "RAW + JPEG  1,234");
    EXPECT_EQ(rawScopeLabel(PhotoShowFilter::rawSingles, std::nullopt), "RAW Only");
}
