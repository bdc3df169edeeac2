/*
 * Checks how an output format's resolution and frame rate choices become a bounding box, a pixel
 * size and a frame rate written as a fraction. The size tests go from the resolution to a box and
 * then fit a source into it; the rate tests go from the limit to a target for a given source rate.
 * Throughout, an empty optional means that no box or rate change applies. The last test fixes the
 * stored JSON form.
 */
#include "model/settings/OutputFormat.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;

namespace {

// The custom short side and custom rate stay unset, so passing a custom case here means custom
// without a number.
OutputFormat format(OutputResolution r, FrameRateLimit f = FrameRateLimit::original) {
    OutputFormat o;
    o.resolution = r;
    o.frameRate = f;
    return o;
}

// An empty fps stands for a custom limit that was chosen but not filled in.
OutputFormat customRate(std::optional<double> fps) {
    OutputFormat o = format(OutputResolution::original, FrameRateLimit::custom);
    o.customFrameRate = fps;
    return o;
}

} // namespace

TEST(OutputFormat, BoxesAndTitles) {
    using R = OutputResolution;
    struct Case {
        R resolution;
        // Empty for original and for custom without a short side, since neither bounds the
        // picture.
        std::optional<OutputFormat::Box> box;
        const char* title;
    };
    const Case cases[] = {
        {R::automatic, OutputFormat::Box{1920, 1080}, "Automatic"}, {R::original, std::nullopt, "Original"},
        {R::uhd4K, OutputFormat::Box{3840, 2160}, "4K"},            {R::p1440, OutputFormat::Box{2560, 1440}, "1440p"},
        {R::p1080, OutputFormat::Box{1920, 1080}, "1080p"},         {R::p720, OutputFormat::Box{1280, 720}, "720p"},
        {R::p480, OutputFormat::Box{854, 480}, "480p"},             {R::custom, std::nullopt, "Custom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.resolution).box(), c.box) << rawValue(c.resolution);
        EXPECT_EQ(format(c.resolution).resolutionTitle(), c.title);
    }
    OutputFormat custom = format(R::custom);
    // The long side follows from 16:9 and is then made even by going up: 900 gives exactly 1600,
    // while 500 gives 888.9 and so 890, not the nearer 888.
    custom.customShortSide = 900;
    EXPECT_EQ(custom.box(), (OutputFormat::Box{1600, 900}));
    EXPECT_EQ(custom.resolutionTitle(), "900p");
    custom.customShortSide = 500;
    EXPECT_EQ(custom.box(), (OutputFormat::Box{890, 500}));
    // A short side of 0 gives no box, but the title is still built from the number.
    custom.customShortSide = 0;
    EXPECT_EQ(custom.box(), std::nullopt);
    EXPECT_EQ(custom.resolutionTitle(), "0p");
    EXPECT_EQ(custom.targetSize(853, 480), (FrameSize{854, 480})) << "no box: only rounded to even sides";

    EXPECT_EQ(title(FrameRateLimit::fps23_976), "23.976");
    EXPECT_EQ(title(FrameRateLimit::custom), "Custom");
    EXPECT_EQ(allCases<FrameRateLimit>().size(), 10u);
    EXPECT_EQ(allCases<OutputResolution>().front(), R::automatic);
}

TEST(OutputFormat, TargetSizeFitsTheBoxNeverEnlargesAndKeepsSidesEven) {
    using R = OutputResolution;
    struct Case {
        R resolution;
        int w, h;
        FrameSize expected;
    };
    // The box turns with the picture: 1080x1920 at 720p becomes 720x1280. The tighter side sets
    // the scale: 1440x1080 would fit by 0.89 in width but 0.67 in height, giving 960x720. Odd
    // sides go up, so 1x1 becomes 2x2. Sizes with a zero or negative side come back unchanged.
    const Case cases[] = {
        {R::p1080, 3840, 2160, {1920, 1080}}, {R::p720, 1080, 1920, {720, 1280}},  {R::p720, 1440, 1080, {960, 720}},
        {R::p1080, 1280, 720, {1280, 720}},   {R::original, 853, 480, {854, 480}}, {R::original, 1079, 607, {1080, 608}},
        {R::p1080, 0, 1080, {0, 1080}},       {R::p1080, 1, 1, {2, 2}},            {R::p480, -5, 100, {-5, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.resolution).targetSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(OutputFormat, FrameRateTargets) {
    using F = FrameRateLimit;
    struct Case {
        F limit;
        double source;
        std::optional<FrameRate> expected;
    };
    // Dividing the source by a whole number is preferred where it lands close under the limit:
    // 59.94 / 2 is 29.97, 120 / 5 is 24. For 60 under a limit of 50, half would be just 30, so the
    // limit itself is used. A source at the limit or a hair above, such as 30.01, is left alone,
    // while 30.1 is reduced. Zero and NaN sources give no target.
    const Case cases[] = {
        {F::fps30, 59.94, FrameRate{30000, 1001}}, {F::fps25, 120, FrameRate{24, 1}},
        {F::fps30, 50, FrameRate{25, 1}},          {F::fps50, 60, FrameRate{50, 1}},
        {F::fps59_94, 60, FrameRate{60000, 1001}}, {F::fps59_94, 59.94, std::nullopt},
        {F::fps30, 30.01, std::nullopt},           {F::fps30, 30.1, FrameRate{30, 1}},
        {F::fps24, 1000, FrameRate{24, 1}},        {F::original, 240, std::nullopt},
        {F::fps30, 0, std::nullopt},               {F::fps30, std::nan(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(OutputResolution::original, c.limit).frameRateTarget(c.source), c.expected)
            << rawValue(c.limit) << " " << c.source;

    EXPECT_EQ(customRate(std::nullopt).frameRateTarget(60), std::nullopt);
    EXPECT_EQ(customRate(0.0).frameRateTarget(60), std::nullopt);
    // 60 / 5 is 12, which fits under 12.5; 200 / 16 hits 12.5 exactly and is written in
    // thousandths.
    EXPECT_EQ(customRate(12.5).frameRateTarget(60), (FrameRate{12, 1}));
    EXPECT_EQ(customRate(12.5).frameRateTarget(200), (FrameRate{12500, 1000}));
}

TEST(OutputFormat, ACustomLimitBelowOneFpsIsNoLimit) {
    // Such a limit used to become a zero rate (0/1000) that later code divides by.
    for (double fps : {0.004, 0.01, 0.5, 0.999, -3.0, double(INFINITY), std::nan("")}) {
        EXPECT_EQ(customRate(fps).limitRate(), std::nullopt) << fps;
        EXPECT_EQ(customRate(fps).frameRateTarget(240), std::nullopt) << fps;
    }
    // Exactly 1 is the lowest limit that still counts.
    EXPECT_EQ(customRate(1.0).frameRateTarget(30), (FrameRate{1, 1}));
}

TEST(FrameRate, FromRateAndTitle) {
    // Rates near a common one snap to its exact fraction: 29.97 becomes 30000/1001 and 29.999
    // becomes 30/1. Others, like 12.5, are written over 1000 without reducing.
    const std::pair<double, FrameRate> rates[] = {
        {30.0, {30, 1}},          {29.97, {30000, 1001}}, {23.976, {24000, 1001}},
        {59.94, {60000, 1001}},   {12.5, {12500, 1000}},  {29.999, {30, 1}},
    };
    for (auto [fps, rate] : rates) EXPECT_EQ(FrameRate::fromRate(fps), rate) << fps;
    // Input that cannot become a whole numerator gives 0/1, which the title shows as a dash.
    for (double bad : {std::nan(""), double(INFINITY), 1e30}) EXPECT_EQ(FrameRate::fromRate(bad), (FrameRate{0, 1}));

    EXPECT_EQ((FrameRate{30000, 1001}).title(), "29.97");
    EXPECT_EQ((FrameRate{24, 1}).title(), "24");
    EXPECT_EQ((FrameRate{0, 1}).title(), "\u2014");
    // A zero denominator must be caught before dividing.
    EXPECT_EQ((FrameRate{5, 0}).title(), "\u2014");
}

TEST(OutputFormat, JsonRoundTripAndRejection) {
    OutputFormat o = format(OutputResolution::custom, FrameRateLimit::custom);
    o.scaler = ScalingAlgorithm::spline;
    o.customShortSide = 900;
    o.customFrameRate = 29.97;
    Json j = o;
    EXPECT_EQ(dumpJson(j), R"({"resolution":"custom","frameRate":"custom","scaler":"spline","customShortSide":900,"customFrameRate":29.97})");
    EXPECT_EQ(j.get<OutputFormat>(), o);

    Json plain = format(OutputResolution::p1080);
    // The two custom fields are omitted when unset, whereas frameRate is always required on
    // reading.
    EXPECT_EQ(dumpJson(plain), R"({"resolution":"p1080","frameRate":"original","scaler":"lanczos"})");

    Json unknown = plain;
    // Raw values are case-sensitive, so the capital letter alone makes this unknown.
    unknown["scaler"] = "Lanczos";
    EXPECT_THROW(unknown.get<OutputFormat>(), JsonFormatError);
    Json missing = plain;
    missing.erase("frameRate");
    EXPECT_THROW(missing.get<OutputFormat>(), JsonFormatError);
}
