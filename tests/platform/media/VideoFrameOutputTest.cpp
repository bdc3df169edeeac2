// The frames handed to the encoders: two-plane 4:2:0 in video range, with the source's colour tags.
#include "platform/media/VideoFrameOutput.h"

#include "TestSupport.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

namespace shrinkwell::media {
namespace {

// Component `c` (0 luma, 1 Cb, 2 Cr) at the middle of a flat frame, at the format's own depth.
int middle(const AVFrame& frame, int c) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int x = (frame.width / 2) >> (c ? d->log2_chroma_w : 0), y = (frame.height / 2) >> (c ? d->log2_chroma_h : 0);
    std::uint32_t value = 0;
    const std::uint8_t* planes[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    av_read_image_line2(&value, planes, frame.linesize, d, x, y, c, 1, 0, 4);
    return int(value);
}

int depthOf(const AVFrame& frame) { return av_pix_fmt_desc_get(AVPixelFormat(frame.format))->comp[0].depth; }

// A full-range sample at `depth` bits in video range: luma onto 16-235, chroma onto 16-240 around
// the middle (scaled by the depth).
double videoRange(int value, int component, int depth) {
    const double scale = 1 << (depth - 8), top = (1 << depth) - 1;
    return component == 0 ? 16 * scale + value * 219 * scale / top : 128 * scale + (value - 128 * scale) * 224 * scale / top;
}

// Full-range sources, whatever format the decoder gives them in (a "J" format, or a plain one that
// is only tagged full), come out squeezed into video range and say so; a video-range source passes
// unchanged. The primaries, transfer and matrix stay the source's.
TEST(VideoFrameOutput, FullRangeSamplesComeOutInVideoRange) {
    struct Case {
        const char* name;
        std::string codec, pixelFormat, range;
        bool tenBit, full;
    } cases[] = {
        {"h264-yuvj420p.mov", "libx264", "yuvj420p", "pc", false, true},
        {"ffv1-full.mkv", "ffv1", "yuv420p", "pc", false, true},
        {"hevc10-full.mov", "libx265", "yuv420p10le", "pc", true, true},
        {"h264-limited.mov", "libx264", "yuv420p", "tv", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = test::generatedMedia(
            std::string("range-") + c.name,
            {"-f", "lavfi", "-i", "color=c=0xD03818:size=64x48:rate=10:duration=0.3", "-vf",
             std::string("scale=out_color_matrix=bt601:out_range=") + (c.full ? "full" : "limited"), "-pix_fmt",
             c.pixelFormat, "-c:v", c.codec, "-color_range", c.range, "-color_primaries", "bt470bg", "-color_trc",
             "smpte170m", "-colorspace", "bt470bg"});
        if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
        DecodedTrack decoded(clip, 0, std::nullopt);
        const FramePtr source = decoded.next();
        ASSERT_TRUE(source);
        ASSERT_EQ(source->color_range, c.full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);

        VideoFrameOutput output(clip, 0, std::nullopt, {.tenBit = c.tenBit});
        const FramePtr frame = output.next();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->format, c.tenBit ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12);
        EXPECT_EQ(frame->color_range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(frame->color_primaries, AVCOL_PRI_BT470BG);
        EXPECT_EQ(frame->color_trc, AVCOL_TRC_SMPTE170M);
        EXPECT_EQ(frame->colorspace, AVCOL_SPC_BT470BG);
        const int depth = depthOf(*source);
        ASSERT_EQ(depthOf(*frame), depth);
        for (int component = 0; component < 3; ++component) {
            const int before = middle(*source, component);
            const double expected = c.full ? videoRange(before, component, depth) : before;
            EXPECT_NEAR(middle(*frame, component), expected, 1 << (depth - 8)) << "component " << component;
        }
    }
}

} // namespace
} // namespace shrinkwell::media
