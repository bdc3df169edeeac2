/*
 * Checks what DisplayFrameConverter makes of a decoded frame: a four-channel bitmap, turned and
 * sized for display, and tone-mapped to SDR where the frame is HDR. The tests build frames in
 * memory from a fill function, set their aspect and colour tags, convert them and read pixels
 * back. Geometry is judged by two coloured corner blocks, colour by flat greys or known sample
 * codes. Expected HDR colours come from a second implementation of the tone curve kept here in
 * double precision, so a deliberate change to the converter's curve has to be made in both places.
 */
#include "platform/media/DisplayFrameConverter.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace shrinkwell::media {
namespace {

// A frame of `format` filled by `fill(plane, x, y)` for every sample of every plane.
FramePtr makeFrame(AVPixelFormat format, int width, int height, const std::function<int(int, int, int)>& fill) {
    FramePtr frame = newFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call, which derives the planes and their row lengths
    // from them.
    checked(av_frame_get_buffer(frame.get(), 0));
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Components deeper than 8 bits take two bytes per sample; a 10-bit code such as 940 would be
    // cut off by a byte write.
    bool wide = d->comp[0].depth > 8;
    bool packed = !(d->flags & AV_PIX_FMT_FLAG_PLANAR);
    for (int plane = 0; plane < (packed ? 1 : av_pix_fmt_count_planes(format)); ++plane) {
        // Chroma planes shrink by the format's subsampling, rounded up: 4:2:0 at 320x160 has
        // chroma planes of 160x80.
        int w = plane == 0 || packed ? width : AV_CEIL_RSHIFT(width, d->log2_chroma_w);
        int h = plane == 0 || packed ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
        int samples = packed ? d->nb_components : 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * samples; ++x) {
                // Packed formats interleave their components in plane 0, so `fill` gets the
                // component index in place of the plane: in RGBA, sample 6 of a row is component 2
                // of pixel 1.
                int v = fill(packed ? x % samples : plane, x / samples, y);
                // linesize counts bytes and may include padding, so the row's start is found in
                // bytes before the cast to 16-bit samples.
                if (wide) reinterpret_cast<std::uint16_t*>(frame->data[plane] + y * frame->linesize[plane])[x] = std::uint16_t(v);
                else frame->data[plane][y * frame->linesize[plane] + x] = std::uint8_t(v);
            }
    }
    return frame;
}

// Points into the bitmap's own storage, so the bitmap has to outlive the pointer. A temporary
// bitmap lasts just to the end of the full expression.
const std::uint8_t* pixel(const Bitmap& b, int x, int y) { return &b.pixels[std::size_t(y) * b.rowBytes() + std::size_t(x) * 4]; }

// 64x32 RGBA, grey, with a red block in the top-left corner and a green one in the top-right corner.
FramePtr markedFrame() {
    return makeFrame(AV_PIX_FMT_RGBA, 64, 32, [](int c, int x, int y) {
        if (c == 3) return 255;
        bool top = y < 8;
        if (top && x < 8) return c == 0 ? 255 : 0;
        if (top && x >= 56) return c == 1 ? 255 : 0;
        return 128;
    });
}

enum Corner { topLeft, topRight, bottomLeft, bottomRight };

// Finds the block whose `channel` is bright while the next channel is dark: channel 0 wants red
// without green, channel 1 green without blue. The grey of 128 fails the first limit. The bottom
// right corner is not probed but assumed when the other three fail, so a picture without any block
// also ends up there.
Corner cornerOf(const Bitmap& b, int channel) {
    auto is = [&](int x, int y) { return pixel(b, x, y)[channel] > 200 && pixel(b, x, y)[(channel + 1) % 3] < 60; };
    if (is(1, 1)) return topLeft;
    if (is(b.width - 2, 1)) return topRight;
    if (is(1, b.height - 2)) return bottomLeft;
    return bottomRight;
}

TEST(DisplayFrameConverter, TurnsAndMirrorsAsTheOrientationSays) {
    struct Case { int orientation; Corner red, green; };
    // Orientation 6, for example, is a quarter turn clockwise: the red block moves from top left
    // to top right and the green one from top right to bottom right. Two blocks are needed because
    // one alone cannot tell a turn from a mirroring.
    const Case cases[] = {
        {1, topLeft, topRight},    {2, topRight, topLeft},     {3, bottomRight, bottomLeft}, {4, bottomLeft, bottomRight},
        {5, topLeft, bottomLeft},  {6, topRight, bottomRight}, {7, bottomRight, topRight},   {8, bottomLeft, topLeft},
    };
    auto frame = markedFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        DisplayFrameConverter converter({.orientation = c.orientation});
        Bitmap shown = converter.convert(*frame);
        // Orientations 5 to 8 include a quarter turn, which swaps width and height.
        bool turned = c.orientation >= 5;
        EXPECT_EQ(shown.width, turned ? 32 : 64);
        EXPECT_EQ(shown.height, turned ? 64 : 32);
        EXPECT_EQ(shown.channels, 4);
        EXPECT_EQ(cornerOf(shown, 0), c.red);
        EXPECT_EQ(cornerOf(shown, 1), c.green);
    }
}

TEST(DisplayFrameConverter, ReadsDisplayMatricesAsLibavDefinesThem) {
    // av_display_rotation_set takes a clockwise angle (ffprobe shows its negative); the flip
    // mirrors what the turn shows.
    struct Case { double clockwise; bool mirrored; int orientation; };
    // Turning by 90 degrees takes the top left corner to the top right, and mirroring that takes
    // it back to the top left, while the top right corner ends at the bottom left. That is
    // orientation 5, as in the corner table above.
    const Case cases[] = {{0, false, 1}, {90, false, 6}, {180, false, 3}, {-90, false, 8},
                          {0, true, 2},  {180, true, 4},  {90, true, 5},   {-90, true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clockwise << (c.mirrored ? " mirrored" : ""));
        std::int32_t matrix[9];
        // This overwrites all nine entries, so the matrix needs no initial value, and the flip,
        // which changes the matrix in place, has to come after it.
        av_display_rotation_set(matrix, c.clockwise);
        if (c.mirrored) av_display_matrix_flip(matrix, 1, 0);
        EXPECT_EQ(orientationOfDisplayMatrix(matrix), c.orientation);
    }
}

TEST(DisplayFrameConverter, FitsTheLongestShownSideAndNeverEnlarges) {
    struct Case { int maxSide; int orientation; AVRational aspect; int width, height; };
    // The source is 320x160. A limit of 160 halves it, and orientation 6 gives 80x160 because the
    // limit applies to the sides as shown. Zero means no limit, and 1000 leaves the size alone. An
    // aspect of 2:1 widens 320 to 640. With a limit of 1 the height would come to half a pixel,
    // yet neither side may drop below 1.
    const Case cases[] = {
        {160, 1, {1, 1}, 160, 80}, {160, 6, {1, 1}, 80, 160}, {0, 1, {1, 1}, 320, 160},
        {1000, 1, {1, 1}, 320, 160}, {0, 1, {2, 1}, 640, 160}, {1, 1, {1, 1}, 1, 1},
    };
    auto frame = makeFrame(AV_PIX_FMT_YUV420P, 320, 160, [](int plane, int, int) { return plane == 0 ? 100 : 128; });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSide << " " << c.orientation << " " << c.aspect.num);
        // The frame is shared by all cases, so the aspect is set on each pass, including the
        // square one.
        frame->sample_aspect_ratio = c.aspect;
        DisplayFrameConverter converter({.orientation = c.orientation, .maxSide = c.maxSide});
        Bitmap shown = converter.convert(*frame);
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
    }
}

TEST(DisplayFrameConverter, KeepsAlphaAndFillsItWhereTheFrameHasNone) {
    auto translucent = makeFrame(AV_PIX_FMT_RGBA, 8, 8, [](int c, int, int) { return c == 3 ? 40 : 200; });
    auto opaque = makeFrame(AV_PIX_FMT_YUV420P, 8, 8, [](int plane, int, int) { return plane == 0 ? 100 : 128; });
    DisplayFrameConverter converter({});
    // The bitmap is a temporary here, which works because its alpha byte is read within the same
    // expression.
    EXPECT_EQ(pixel(converter.convert(*translucent), 3, 3)[3], 40);
    EXPECT_EQ(pixel(converter.convert(*opaque), 3, 3)[3], 255);
}

// A flat 10-bit frame whose luma carries `signal` (0...1 of the video range) with neutral chroma.
FramePtr greyHdrFrame(double signal, AVColorTransferCharacteristic transfer) {
    // Ten-bit video range puts black at 64 and white at 940, so a signal of 0.75 becomes 64 + 657
    // = 721. Chroma of 512 is neutral.
    int code = int(std::lround(64 + 876 * signal));
    auto frame = makeFrame(AV_PIX_FMT_YUV420P10LE, 16, 16, [code](int plane, int, int) { return plane == 0 ? code : 512; });
    frame->color_trc = transfer;
    frame->color_primaries = AVCOL_PRI_BT2020;
    frame->colorspace = AVCOL_SPC_BT2020_NCL;
    frame->color_range = AVCOL_RANGE_MPEG;
    return frame;
}

// Turns absolute brightness into a PQ signal, with 10000 nits giving 1. Reference white at 203
// nits comes out at about 0.58. ExactToneCurve::nitsOfPq is its inverse and has to keep the same
// constants.
double pqSignal(double nits) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Converts a flat grey and returns its shown green level. The two checks make sure the result
// stayed neutral, so that one channel can stand for all three; they are non-fatal, and the value
// is returned even if they fail.
int shownGrey(double signal, AVColorTransferCharacteristic transfer) {
    DisplayFrameConverter converter({});
    Bitmap shown = converter.convert(*greyHdrFrame(signal, transfer));
    const std::uint8_t* p = pixel(shown, 8, 8);
    EXPECT_NEAR(p[0], p[1], 1);
    EXPECT_NEAR(p[1], p[2], 1);
    return p[1];
}

TEST(DisplayFrameConverter, ShowsHdrReferenceWhiteAlikeForPqAndHlg) {
    int pq = shownGrey(pqSignal(203), AVCOL_TRC_SMPTE2084);
    // An HLG signal of 0.75 is reference white: on a 1000-nit display it stands for 203 nits, the
    // brightness the PQ frame carries.
    int hlg = shownGrey(0.75, AVCOL_TRC_ARIB_STD_B67);
    EXPECT_NEAR(pq, hlg, 3);
    // Bright but below white, so highlights keep room above it.
    EXPECT_GT(pq, 200);
    EXPECT_LT(pq, 245);
}

TEST(DisplayFrameConverter, RollsPqHighlightsOffUpToThePeak) {
    EXPECT_LE(shownGrey(0, AVCOL_TRC_SMPTE2084), 2);
    // Starts below any pixel value, so the first comparison passes even for a level of 0.
    int previous = -1;
    for (double nits : {1.0, 20.0, 100.0, 203.0, 400.0, 600.0, 800.0}) {
        SCOPED_TRACE(nits);
        int grey = shownGrey(pqSignal(nits), AVCOL_TRC_SMPTE2084);
        EXPECT_GT(grey, previous);
        EXPECT_LT(grey, 255);
        previous = grey;
    }
    // The curve reaches full white at 1000 nits. The next check uses signal 1, which is 10000
    // nits, and has to stay at 255 rather than wrap around or fall back.
    EXPECT_GE(shownGrey(pqSignal(1000), AVCOL_TRC_SMPTE2084), 254);
    EXPECT_EQ(shownGrey(1.0, AVCOL_TRC_SMPTE2084), 255);
}

TEST(DisplayFrameConverter, KeepsTheHueOfSaturatedHdrColours) {
    // BT.2020 red at about reference white's signal: shown as red, not clipped towards white.
    auto frame = makeFrame(AV_PIX_FMT_YUV444P10LE, 8, 8, [](int plane, int, int) {
        // Only red is lit, so luma is red's share of it: 0.2627 * 0.58 = 0.152, code 197. The
        // chroma codes follow as 439 for blue and 772 for red.
        double r = 0.58, y = 0.2627 * r;
        if (plane == 0) return int(std::lround(64 + 876 * y));
        double chroma = plane == 1 ? (0 - y) / 1.8814 : (r - y) / 1.4746;
        return int(std::lround(512 + 896 * chroma));
    });
    frame->color_trc = AVCOL_TRC_SMPTE2084;
    frame->color_primaries = AVCOL_PRI_BT2020;
    frame->colorspace = AVCOL_SPC_BT2020_NCL;
    DisplayFrameConverter converter({});
    const Bitmap shown = converter.convert(*frame); // held: the pixel points into it
    const std::uint8_t* p = pixel(shown, 4, 4);
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 60);
    EXPECT_LT(p[2], 60);
}

// The tone curve in double precision, straight from its definition: what the converter's tables
// and fitted planes must reproduce to within a level or two.
struct ExactToneCurve {
    // Picks the branch in shown(); a value other than PQ or HLG is treated as SDR.
    AVColorTransferCharacteristic transfer;

    static double nitsOfPq(double e) {
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
        constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        double p = std::pow(e, 1 / m2);
        // For signals near 0, p falls below c1; without the max, a negative base with a fractional
        // exponent would give NaN.
        return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
    }
    static double sceneOfHlg(double e) {
        constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        // Undoes the HLG curve, giving scene light of 0 to 1. Both branches meet at a signal of
        // 0.5, where each gives 1/12.
        return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    }
    static int srgb(double v) {
        // Colours outside the sRGB gamut arrive with negative channels, which have to become 0
        // before the power is taken.
        v = std::clamp(v, 0.0, 1.0);
        return int(std::lround(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
    }

    // 10-bit video-range BT.2020 Y'CbCr to shown sRGB.
    std::array<int, 3> shown(int y, int cb, int cr) const {
        // Luma spans 876 codes from 64 and chroma 896 codes around 512, so 940 becomes 1 and a
        // chroma code of 960 becomes 0.5.
        double luma = (y - 64) / 876.0, blue = (cb - 512) / 896.0, red = (cr - 512) / 896.0;
        double rgb[3] = {luma + 1.4746 * red, luma - 0.16455 * blue - 0.57135 * red, luma + 1.8814 * blue};
        for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
        // SDR signals are shown as they are, with neither a gamut conversion nor a tone curve:
        // luma 500 with neutral chroma gives 127.
        if (transfer != AVCOL_TRC_SMPTE2084 && transfer != AVCOL_TRC_ARIB_STD_B67)
            return {int(std::lround(255 * rgb[0])), int(std::lround(255 * rgb[1])), int(std::lround(255 * rgb[2]))};
        // From here on 1.0 means reference white, 203 nits.
        double light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = transfer == AVCOL_TRC_SMPTE2084 ? nitsOfPq(rgb[c]) / 203 : sceneOfHlg(rgb[c]);
        if (transfer == AVCOL_TRC_ARIB_STD_B67) {
            // HLG display light depends on the luminance of the whole pixel, so the channels share
            // one factor. For grey at signal 0.75, scene light of 0.265 becomes about 203 nits, or
            // 1.0.
            double scene = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
            for (double& v : light) v *= 1000 * std::pow(scene, 0.2) / 203;
        }
        // BT.2020 to BT.709 primaries. Each row sums to about 1, so greys pass unchanged, while
        // saturated colours can leave the range.
        double r = 1.6605 * light[0] - 0.5876 * light[1] - 0.0728 * light[2];
        double g = -0.1246 * light[0] + 1.1329 * light[1] - 0.0083 * light[2];
        double b = -0.0182 * light[0] - 0.1006 * light[1] + 1.1187 * light[2];
        double brightest = std::max({r, g, b}), knee = 0.5, peak = 1000 / 203.0;
        // Light up to the knee is untouched; above it the brightest channel is compressed so that
        // 1000 nits lands on exactly 1. Reference white comes to about 0.765, level 227. One gain
        // for all channels keeps their ratios and so the hue, which separate curves would shift.
        if (brightest > knee) {
            double over = brightest - knee;
            double gain = (knee + over / (1 + (peak - 1) * over / ((1 - knee) * (peak - knee)))) / brightest;
            r *= gain, g *= gain, b *= gain;
        }
        return {srgb(r), srgb(g), srgb(b)};
    }
};

TEST(DisplayFrameConverter, ShowsHdrAndSdrColoursAsTheExactCurveDoes) {
    struct Case { AVColorTransferCharacteristic transfer; int y, cb, cr; };
    const Case cases[] = {
        {AVCOL_TRC_SMPTE2084, 64, 512, 512},   {AVCOL_TRC_SMPTE2084, 300, 512, 512}, // black, dim grey
        {AVCOL_TRC_SMPTE2084, 560, 512, 512},  {AVCOL_TRC_SMPTE2084, 700, 512, 512}, // reference white, highlight
        {AVCOL_TRC_SMPTE2084, 420, 420, 700},  {AVCOL_TRC_SMPTE2084, 600, 700, 460}, // red, bright blue
        {AVCOL_TRC_SMPTE2084, 500, 380, 380},  {AVCOL_TRC_SMPTE2084, 940, 512, 512}, // green, the top
        {AVCOL_TRC_ARIB_STD_B67, 400, 512, 512}, {AVCOL_TRC_ARIB_STD_B67, 721, 512, 512},
        {AVCOL_TRC_ARIB_STD_B67, 850, 512, 512}, {AVCOL_TRC_ARIB_STD_B67, 450, 430, 690},
        {AVCOL_TRC_ARIB_STD_B67, 600, 650, 430}, {AVCOL_TRC_BT709, 500, 512, 512},
        {AVCOL_TRC_BT709, 420, 420, 700},      {AVCOL_TRC_BT709, 600, 650, 430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << av_color_transfer_name(c.transfer) << " " << c.y << "/" << c.cb << "/" << c.cr);
        // Large enough to be scaled down, as a player's frames are.
        auto frame = makeFrame(AV_PIX_FMT_YUV420P10LE, 64, 32, [&](int plane, int, int) {
            return plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
        });
        frame->color_trc = c.transfer;
        frame->color_primaries = AVCOL_PRI_BT2020;
        frame->colorspace = AVCOL_SPC_BT2020_NCL;
        frame->color_range = AVCOL_RANGE_MPEG;
        // Scales 64x32 down to 40x20. The frame is one flat colour, so scaling must not change it
        // and any pixel would do.
        DisplayFrameConverter converter({.maxSide = 40});
        const Bitmap shown = converter.convert(*frame);
        const auto expected = ExactToneCurve{c.transfer}.shown(c.y, c.cb, c.cr);
        const std::uint8_t* p = pixel(shown, 10, 6);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(p[channel], expected[channel], 2) << "channel " << channel;
    }
}

TEST(DisplayFrameConverter, ShowsEveryPixelOfAManyColouredHdrFrameAsTheExactCurveDoes) {
    // Unscaled, so each shown pixel is one colour; wider than the tone map's runs of pixels, and with
    // a varying alpha, so every step of a row is checked and none mixes up neighbours.
    constexpr int width = 300, height = 6;
    for (auto transfer : {AVCOL_TRC_SMPTE2084, AVCOL_TRC_ARIB_STD_B67}) {
        SCOPED_TRACE(av_color_transfer_name(transfer));
        // The fixed seed repeats the same colours on each run, so a failure can be reproduced.
        std::minstd_rand random(7);
        std::vector<std::array<int, 4>> codes(width * height);
        for (auto& c : codes)
            c = {64 + int(random() % 877), 64 + int(random() % 897), 64 + int(random() % 897), int(random() % 1024)};
        auto frame = makeFrame(AV_PIX_FMT_YUVA444P10LE, width, height,
                               [&](int plane, int x, int y) { return codes[std::size_t(y * width + x)][std::size_t(plane)]; });
        frame->color_trc = transfer;
        frame->color_primaries = AVCOL_PRI_BT2020;
        frame->colorspace = AVCOL_SPC_BT2020_NCL;
        frame->color_range = AVCOL_RANGE_MPEG;
        DisplayFrameConverter converter({});
        const Bitmap shown = converter.convert(*frame);
        // Fatal, because the loops below index the bitmap by the source's size.
        ASSERT_EQ(shown.width, width);
        // Only the largest errors are kept, so a broken curve gives one failure per transfer
        // instead of thousands.
        int worst = 0, worstAlpha = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto& c = codes[std::size_t(y * width + x)];
                const auto expected = ExactToneCurve{transfer}.shown(c[0], c[1], c[2]);
                const std::uint8_t* p = pixel(shown, x, y);
                for (int channel = 0; channel < 3; ++channel) worst = std::max(worst, std::abs(p[channel] - expected[channel]));
                // Ten-bit alpha divided by 4 fits 8 bits, 1023 giving 255; the allowance of 1
                // covers a different rounding.
                worstAlpha = std::max(worstAlpha, std::abs(p[3] - c[3] / 4));
            }
        EXPECT_LE(worst, 2);
        EXPECT_LE(worstAlpha, 1);
    }
}

TEST(DisplayFrameConverter, TakesTheStreamsTagsWhereTheFrameHasNone) {
    auto frame = greyHdrFrame(0.75, AVCOL_TRC_UNSPECIFIED);
    frame->color_trc = AVCOL_TRC_UNSPECIFIED;
    // The same untagged frame goes through both converters. Given HLG as the stream's transfer it
    // must match a frame tagged HLG; with no tag from either side it must be shown as SDR.
    DisplayFrameConverter asHlg({.transfer = AVCOL_TRC_ARIB_STD_B67});
    DisplayFrameConverter asSdr({});
    int hlg = pixel(asHlg.convert(*frame), 8, 8)[1];
    int sdr = pixel(asSdr.convert(*frame), 8, 8)[1];
    EXPECT_NEAR(hlg, shownGrey(0.75, AVCOL_TRC_ARIB_STD_B67), 1);
    EXPECT_NEAR(sdr, 191, 3); // 75% of the range, as an SDR picture shows it
}

} // namespace
} // namespace shrinkwell::media
