/*
 * Checks the estimated size and savings shown for a row, as text and as numbers. Each case builds
 * a row from a size, a measured estimate and a rough one, and compares all five resulting figures,
 * so that text, fraction and flags cannot drift apart.
 */
#include "appmodel/collection/MediaCellFigures.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

#include <memory>

using namespace shrinkwell;

namespace {

// Leaving out the measured size leaves the row without an estimate at all, which differs from an
// estimate of zero bytes. The rough size is passed on separately.
MediaRow row(std::int64_t size, std::optional<std::int64_t> measured, std::optional<std::int64_t> rough,
             StatusLabelKind status = StatusLabelKind::none()) {
    auto item = std::make_shared<MediaItem>();
    item->kind = MediaKind::video;
    item->source = MediaSource::file("/videos/clip.mov");
    item->sizeBytes = size;
    std::optional<CompressionEstimate> estimate;
    if (measured) {
        estimate = CompressionEstimate{};
        estimate->originalBytes = size;
        estimate->estimatedBytes = *measured;
    }
    return MediaRow(item, estimate, rough, status);
}

} // namespace

TEST(MediaCellFigures, RoughFiguresCarryTheSignALargerCopySavesNothingAndMissingOnesShowADash) {
    struct Case {
        const char* name;
        MediaRow row;
        std::string estimated;
        std::string savings;
        double fraction;
        bool hasSavings;
        bool isRough;
    };
    const std::string dash = "\u2014";
    // Savings are 1 − estimate / size, so 60 MB of 100 MB gives 40%. A measured size wins over a
    // rough one: the second case shows 40%, not the 30% of its rough 70 MB. A copy of 110 MB would
    // give −10% and is held at 0%, which still counts as known savings.
    const Case cases[] = {
        {"rough", row(100'000'000, std::nullopt, 60'000'000), "\u2248 " + Format::bytes(60'000'000), "\u2248 40%", 0.4,
         true, true},
        {"measured", row(100'000'000, 60'000'000, 70'000'000), Format::bytes(60'000'000), "40%", 0.4, true, false},
        {"larger copy", row(100'000'000, 110'000'000, std::nullopt), Format::bytes(110'000'000), "0%", 0, true, false},
        {"no size", row(0, std::nullopt, 60'000'000), "\u2248 " + Format::bytes(60'000'000), dash, 0, false, true},
        {"no estimate", row(100'000'000, std::nullopt, std::nullopt), dash, dash, 0, false, false},
        {"a copy, not compressed again", row(100'000'000, std::nullopt, 60'000'000, StatusLabelKind::processedEarlier()),
         dash, dash, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figures = MediaCellFigures::of(c.row);
        EXPECT_EQ(figures.estimated, c.estimated);
        EXPECT_EQ(figures.savings, c.savings);
        EXPECT_DOUBLE_EQ(figures.savingsFraction, c.fraction);
        EXPECT_EQ(figures.hasSavings, c.hasSavings);
        EXPECT_EQ(figures.isRough, c.isRough);
    }
}
