/*
 * Checks when a photo is reduced in size, to which dimensions, and whether a reduced result is
 * accepted again at import. Quality and resolution give a pixel limit, the photo's kind decides
 * whether that limit applies, and the arithmetic on width and height gives the target. An empty
 * result means that the photo keeps its size, whatever the reason. The enum, JSON and title tests
 * cover the values that carry these choices into settings and records.
 */
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoDownscale.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(PhotoEnums, ReadOnlyTheirExactRawStrings) {
    EXPECT_EQ(enumFromRaw<MediaKind>("livePhoto"), MediaKind::livePhoto);
    EXPECT_EQ(enumFromRaw<MediaKind>("LivePhoto"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoQuality>("balanced"), PhotoQuality::balanced);
    EXPECT_EQ(enumFromRaw<LiveEdit>("notRendered"), LiveEdit::notRendered);
    EXPECT_EQ(enumFromRaw<PhotoResolution>("Original"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoResolution>("original"), PhotoResolution::original);
    EXPECT_EQ(Json(PhotoQuality::smaller), "smaller");
    // Reading an unknown string from JSON throws, whereas enumFromRaw gives an empty result for
    // the same kind of input.
    EXPECT_THROW(Json("Smaller").get<PhotoQuality>(), JsonFormatError);
    EXPECT_EQ(heicQuality(PhotoQuality::high), 0.85);
    EXPECT_EQ(heicQuality(PhotoQuality::smaller), 0.6);
    EXPECT_EQ(allCases<MediaKind>(), (std::vector{MediaKind::video, MediaKind::photo, MediaKind::livePhoto}));
    EXPECT_EQ(allCases<PhotoQuality>(), (std::vector{PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller}));
}

TEST(PhotoResize, JsonKeepsKeyOrderAndNeedsEveryKey) {
    PhotoResize resize{{8064, 6048}, {5657, 4243}};
    Json j = resize;
    EXPECT_EQ(dumpJson(j), R"({"from":{"width":8064,"height":6048},"to":{"width":5657,"height":4243}})");
    EXPECT_EQ(j.get<PhotoResize>(), resize);

    // Each text is valid JSON, so the error comes from the conversion and not from the parser. A
    // missing side, a side given as text and a list in place of an object are all refused, with no
    // defaults filled in.
    for (const char* bad : {R"({"from":{"width":1,"height":2}})", R"({"from":{"width":1},"to":{"width":1,"height":2}})",
                            R"({"from":{"width":"1","height":2},"to":{"width":1,"height":2}})",
                            R"({"from":[],"to":{"width":1,"height":2}})", R"([])"})
        EXPECT_THROW(parseJson(bad)->get<PhotoResize>(), JsonFormatError) << bad;
}

TEST(PhotoDownscale, TargetSizes) {
    using PhotoDownscale::target;
    // The scale is the square root of limit over pixels, applied to both sides and rounded to the
    // nearest pixel. For 8064 x 6048 at 24,000,000 it is about 0.7015, giving 5657 x 4243.
    // Rounding can leave the result slightly above the limit, here at 24,002,651 pixels. Sides
    // that are zero or negative give no target.
    struct Case { std::int64_t w, h; std::optional<std::int64_t> limit; std::optional<PixelSize> expected; };
    const Case cases[] = {
        {4032, 3024, 12'000'000, std::nullopt},       // 12,192,768 is within the 10 % margin
        {8064, 6048, 24'000'000, PixelSize{5657, 4243}},
        {8064, 6048, 12'000'000, PixelSize{4000, 3000}},
        {8064, 6048, 5'000'000, PixelSize{4000, 3000}}, // limits below the floor act as the floor
        {6000, 4400, 24'000'000, std::nullopt},       // exactly 1.1 x the limit
        {6001, 4400, 24'000'000, PixelSize{5721, 4195}},
        {12000, 4800, 12'000'000, std::nullopt},      // aspect 2.5 keeps its size
        {4800, 12000, 12'000'000, std::nullopt},
        {0, 3000, 12'000'000, std::nullopt},
        {8064, -1, 12'000'000, std::nullopt},
        {8064, 6048, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(target(c.w, c.h, c.limit), c.expected) << c.w << "x" << c.h;
}

TEST(PhotoDownscale, OnlyPlainJpegHeicAndTiffPhotosAreDownscaled) {
    // At almost 49 million pixels this is far above both limits, so an empty result must come from
    // the quality, the resolution or the kind of photo, not from its size.
    auto big = [](const char* uti, const char* name = "") {
        PhotoCandidate c;
        c.uniformTypeIdentifier = uti;
        c.filename = name;
        c.pixelWidth = 8064;
        c.pixelHeight = 6048;
        c.sizeBytes = 20'000'000;
        return c;
    };
    const auto auto_ = PhotoResolution::automatic;
    EXPECT_EQ(PhotoDownscale::target(big("public.jpeg"), PhotoQuality::balanced, auto_), (PixelSize{5657, 4243}));
    // The type identifier is unknown here, so the .tif extension makes it count as TIFF.
    EXPECT_EQ(PhotoDownscale::target(big("com.unknown", "a.tif"), PhotoQuality::smaller, auto_), (PixelSize{4000, 3000}));
    EXPECT_EQ(PhotoDownscale::target(big("public.jpeg"), PhotoQuality::high, auto_), std::nullopt);
    EXPECT_EQ(PhotoDownscale::target(big("public.jpeg"), PhotoQuality::balanced, PhotoResolution::original), std::nullopt);

    std::vector<PhotoCandidate> kept;
    // Each subtype is set alone, so each one has to be enough to keep the full size.
    for (std::uint64_t bit : {PhotoSubtype::live, PhotoSubtype::panorama, PhotoSubtype::screenshot,
                              PhotoSubtype::depthEffect}) {
        kept.push_back(big("public.jpeg"));
        kept.back().mediaSubtypes = bit;
    }
    kept.push_back(big("public.jpeg"));
    kept.back().isEdited = true;
    kept.push_back(big("public.jpeg"));
    kept.back().hasRAWPair = true; // a pair without a known alternate counts as RAW
    kept.push_back(big("com.adobe.raw-image"));
    kept.push_back(big("public.png"));
    kept.push_back(big("com.compuserve.gif"));
    for (const auto& c : kept) {
        EXPECT_EQ(PhotoDownscale::target(c, PhotoQuality::smaller, auto_), std::nullopt) << dumpJson(Json(c));
        // The limit handed to a job follows the same exclusions as the target; if the two drifted
        // apart, a job could shrink a photo that was meant to keep its size.
        EXPECT_EQ(PhotoDownscale::jobLimit(24'000'000, &c), std::nullopt) << dumpJson(Json(c));
    }
    const PhotoCandidate plain = big("public.jpeg");
    // An eligible photo passes the given limit through unchanged. With no limit or no photo there
    // is none.
    EXPECT_EQ(PhotoDownscale::jobLimit(24'000'000, &plain), 24'000'000);
    EXPECT_EQ(PhotoDownscale::jobLimit(std::nullopt, &plain), std::nullopt);
    EXPECT_EQ(PhotoDownscale::jobLimit(24'000'000, nullptr), std::nullopt);
    EXPECT_EQ(PhotoDownscale::pixelLimit(PhotoQuality::balanced), 24'000'000);
}

TEST(PhotoDownscale, ProportionalReductionAtImport) {
    const PixelSize original{8064, 6048};
    // Both sides must shrink by nearly the same factor, leaving room for rounding: 5657 x 4243 is
    // not exactly 4:3. There is also a lower bound on pixels, a little under 12 million: 3900 x
    // 2925 (11,407,500) passes and 3897 x 2923 (11,390,931) does not, though both keep the shape.
    // In the last case, products of the sides do not fit in 64 bits, so the check cannot rely on
    // plain 64-bit multiplication.
    struct Case { PixelSize from, to; bool expected; };
    const Case cases[] = {
        {original, {5657, 4243}, true},  {original, {4000, 3000}, true},  {original, {3000, 3000}, false},
        {original, {3900, 2925}, true},  {original, {3897, 2923}, false}, {original, {8064, 4000}, false},
        {original, {9000, 7000}, false}, {original, {0, 3000}, false},    {original, {-4000, -3000}, false},
        {{INT64_MAX, INT64_MAX}, {5657, 4243}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoDownscale::isProportionalReduction(c.from, c.to), c.expected) << c.to.width << "x" << c.to.height;
}

TEST(PhotoDownscale, MegapixelTitles) {
    // Below ten there is one decimal, with a trailing zero dropped, so 2.04 becomes "2". From ten
    // on the number is whole. Rounding comes before that choice: 9.95 rounds up to "10 MP" and
    // never shows as "10.0 MP".
    const std::pair<std::int64_t, const char*> cases[] = {
        {2'300'000, "2.3 MP"}, {2'040'000, "2 MP"},   {9'940'000, "9.9 MP"}, {9'950'000, "10 MP"},
        {9'960'000, "10 MP"},  {12'192'768, "12 MP"}, {10'460'000, "10 MP"}, {0, "0 MP"},
        {48'771'072, "49 MP"},
    };
    // A height of 1 makes the pixel count equal to the width, so any total can be tested directly.
    for (const auto& [pixels, title] : cases) EXPECT_EQ((PixelSize{pixels, 1}.megapixelsTitle()), title) << pixels;
    EXPECT_EQ((PixelSize{4032, 3024}.megapixelsTitle()), "12 MP");
}

TEST(PhotoResolution, HelpTextIsTheThreeSentencesInOrder) {
    // The 24 and 12 MP in this text repeat the limits for Balanced and Smaller, so changing a
    // limit means changing the text too.
    EXPECT_EQ(std::string(photoResolutionInfo),
              "Automatic keeps up to 24 MP on Balanced and 12 MP on Smaller \u2014 more than any screen shows. High "
              "keeps the full size. Photos of 12 MP or less, panoramas, Portrait, Live Photos, RAW, screenshots and "
              "edited photos always keep their size.\n\nOriginal keeps every pixel for crops and prints.");
}
