// Pictures stored sideways or upside down are turned upright plane by plane, at any sample size.
#include "platform/vmaf/PictureTurn.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shrinkwell::vmaf;

namespace {

int sample(const AVFrame& f, int plane, int x, int y, int bytes) {
    const uint8_t* p = f.data[plane] + y * f.linesize[plane] + x * bytes;
    return bytes == 1 ? p[0] : p[0] | p[1] << 8;
}

// A 6×4 picture whose chroma planes are 3×2: "abc/def" in letters, the second plane shifted by 10.
FramePtr picture(AVPixelFormat format) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = 6;
    f->height = 4;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const int bytes = av_pix_fmt_desc_get(format)->comp[0].step;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? 3 : 6, h = plane ? 2 : 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int value = 'a' + y * w + x + (plane == 2 ? 10 : 0) + (bytes == 2 ? 512 : 0);
                uint8_t* p = f->data[plane] + y * f->linesize[plane] + x * bytes;
                p[0] = static_cast<uint8_t>(value);
                if (bytes == 2) p[1] = static_cast<uint8_t>(value >> 8);
            }
    }
    return f;
}

} // namespace

TEST(PictureTurn, QuarterTurnsMoveEverySampleOfEveryPlane) {
    struct Case {
        int quarters;
        std::vector<std::string> rows; // the first chroma plane after the turn
    } cases[] = {
        {1, {"da", "eb", "fc"}},
        {2, {"fed", "cba"}},
        {3, {"cf", "be", "ad"}},
    };
    // Turned into fresh memory, and into reused buffers while the pictures turned before are held:
    // none of them may share memory with a later one.
    TurnBuffers buffers;
    std::vector<FramePtr> held;
    for (TurnBuffers* pool : {static_cast<TurnBuffers*>(nullptr), &buffers})
        for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE})
            for (const Case& c : cases)
                for (int again = 0; again < 2; ++again) {
                    FramePtr in = picture(format);
                    in->pts = 42;
                    held.push_back(turnPicture(*in, c.quarters, pool));
                }
    for (size_t i = 0; i < held.size(); ++i) {
        const AVFrame* out = held[i].get();
        ASSERT_TRUE(out);
        const Case& c = cases[(i / 2) % 3];
        const AVPixelFormat format = (i / 6) % 2 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        const int bytes = av_pix_fmt_desc_get(format)->comp[0].step;
        const int offset = bytes == 2 ? 512 : 0;
        const std::string label = std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(c.quarters) +
                                  (i >= 12 ? " pooled" : "");
        EXPECT_EQ(out->width, c.quarters == 2 ? 6 : 4) << label;
        EXPECT_EQ(out->height, c.quarters == 2 ? 4 : 6) << label;
        EXPECT_EQ(out->pts, 42) << label;
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; x < c.rows[y].size(); ++x) {
                const int xi = static_cast<int>(x), yi = static_cast<int>(y);
                EXPECT_EQ(sample(*out, 1, xi, yi, bytes), c.rows[y][x] + offset) << label << " at " << x << "," << y;
                EXPECT_EQ(sample(*out, 2, xi, yi, bytes), c.rows[y][x] + 10 + offset) << label << " at " << x << "," << y;
            }
        // The luma plane turns alike: its first stored sample ends in the matching corner.
        const int lastX = out->width - 1, lastY = out->height - 1;
        const int cornerX[] = {0, lastX, lastX, 0}, cornerY[] = {0, 0, lastY, lastY};
        EXPECT_EQ(sample(*out, 0, cornerX[c.quarters], cornerY[c.quarters], bytes), 'a' + offset) << label;
    }
}

TEST(PictureTurn, LayoutsItCannotTurnAreLeftToTheCaller) {
    FramePtr in(av_frame_alloc());
    in->format = AV_PIX_FMT_YUV422P10LE; // chroma halved across only
    in->width = 6;
    in->height = 4;
    ASSERT_EQ(av_frame_get_buffer(in.get(), 0), 0);
    EXPECT_FALSE(turnPicture(*in, 1));
}
