/*
 * Rotates a picture by copying each sample to its new place, plane by plane, without converting
 * values. turnPicture first checks that the layout lets samples move as whole units, then sets up
 * the output frame, takes its memory from the caller's TurnBuffers or from libavutil, and runs
 * turnPlane on each plane. A null result means the layout is refused, while running out of memory
 * throws, so a caller can answer the first by converting the picture and trying again. TurnBuffers
 * keeps a pool for one buffer size and replaces it when another size is asked.
 */
#include "platform/vmaf/PictureTurn.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <new>

namespace shrinkwell::vmaf {

namespace {

// One plane of `size`-byte samples: out(x, y) reads in(sourceX, sourceY) for the turn.
template <int size>
void turnPlane(const uint8_t* in, int inStride, int inWidth, int inHeight, uint8_t* out, int outStride, int quarters) {
    const int outWidth = quarters == 2 ? inWidth : inHeight;
    const int outHeight = quarters == 2 ? inHeight : inWidth;
    for (int y = 0; y < outHeight; ++y) {
        uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * outStride;
        for (int x = 0; x < outWidth; ++x) {
            int sx = 0, sy = 0;
            // A clockwise turn puts the input's bottom-left sample at the top left: for a 3×2
            // input the output is 2×3, and out(0, 0) reads in(0, 1).
            if (quarters == 1) { sx = y; sy = inHeight - 1 - x; }
            else if (quarters == 2) { sx = inWidth - 1 - x; sy = inHeight - 1 - y; }
            else { sx = inWidth - 1 - y; sy = x; }
            std::memcpy(row + x * size, in + static_cast<std::ptrdiff_t>(sy) * inStride + sx * size, size);
        }
    }
}

// The turned picture's planes in one buffer from `buffers`, laid out as av_frame_get_buffer lays
// them out (lines a multiple of 64 bytes).
void usePooledPlanes(AVFrame& out, TurnBuffers& buffers) {
    const auto format = static_cast<AVPixelFormat>(out.format);
    int lines[4] = {};
    // The width is aligned before the planes are derived and each line again after: 8-bit 4:2:0 at
    // width 1080 gives 1088 for luma, and 544 raised to 576 for chroma.
    if (av_image_fill_linesizes(lines, format, FFALIGN(out.width, 64)) < 0) throw std::bad_alloc();
    ptrdiff_t strides[4] = {};
    for (int i = 0; i < 4; ++i) strides[i] = lines[i] = FFALIGN(lines[i], 64);
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, out.height, strides) < 0) throw std::bad_alloc();
    const size_t total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
    // The padding libavcodec's and the scaler's widest vector loads read past the last line.
    out.buf[0] = buffers.get(total + 64);
    if (!out.buf[0]) throw std::bad_alloc();
    uint8_t* at = out.buf[0]->data;
    // The first empty plane ends the layout, so grey fills only data[0].
    for (int i = 0; i < 4 && sizes[i]; ++i) {
        out.data[i] = at;
        out.linesize[i] = lines[i];
        at += sizes[i];
    }
    out.extended_data = out.data;
}

} // namespace

TurnBuffers::~TurnBuffers() {
    // Pictures still out keep their buffers; the pool goes once they are back.
    av_buffer_pool_uninit(&pool_);
}

AVBufferRef* TurnBuffers::get(std::size_t size) {
    if (size != size_) {
        av_buffer_pool_uninit(&pool_);
        pool_ = av_buffer_pool_init2(size, nullptr, allocatePlaneBuffer, nullptr);
        size_ = size;
    }
    return pool_ ? av_buffer_pool_get(pool_) : nullptr;
}

FramePtr turnPicture(const AVFrame& in, int quarters, TurnBuffers* buffers) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in.format));
    if (!desc || quarters < 1 || quarters > 3) return nullptr;
    // A quarter turn swaps the axes, so 4:2:2 would need a different format to hold its chroma.
    if ((desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        desc->log2_chroma_w != desc->log2_chroma_h || (!(desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components > 1))
        return nullptr;
    int sampleBytes[4] = {};
    for (int c = 0; c < desc->nb_components; ++c) {
        const int step = desc->comp[c].step;
        if (step != 1 && step != 2 && step != 4) return nullptr;
        // Interleaved chroma moves as one unit: in NV12 both chroma components have step 2 on
        // plane 1, so each pair stays together.
        sampleBytes[desc->comp[c].plane] = step;
    }
    FramePtr out(av_frame_alloc());
    if (!out) throw std::bad_alloc();
    out->format = in.format;
    out->width = quarters == 2 ? in.width : in.height;
    out->height = quarters == 2 ? in.height : in.width;
    if (buffers) usePooledPlanes(*out, *buffers);
    else if (av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
    if (av_frame_copy_props(out.get(), &in) < 0) throw std::bad_alloc();
    // Sideways pixels swap their shape, 4:3 becoming 3:4; an unknown ratio with numerator 0 stays
    // as copied.
    if (quarters != 2 && in.sample_aspect_ratio.num > 0)
        out->sample_aspect_ratio = {in.sample_aspect_ratio.den, in.sample_aspect_ratio.num};
    for (int p = 0; p < 4 && sampleBytes[p]; ++p) {
        const bool chroma = p == 1 || p == 2;
        // Odd sizes round up, so 1081 rows have 541 chroma rows in 4:2:0; an alpha plane keeps
        // full size.
        const int w = chroma ? AV_CEIL_RSHIFT(in.width, desc->log2_chroma_w) : in.width;
        const int h = chroma ? AV_CEIL_RSHIFT(in.height, desc->log2_chroma_h) : in.height;
        if (sampleBytes[p] == 1) turnPlane<1>(in.data[p], in.linesize[p], w, h, out->data[p], out->linesize[p], quarters);
        else if (sampleBytes[p] == 2) turnPlane<2>(in.data[p], in.linesize[p], w, h, out->data[p], out->linesize[p], quarters);
        else turnPlane<4>(in.data[p], in.linesize[p], w, h, out->data[p], out->linesize[p], quarters);
    }
    return out;
}

} // namespace shrinkwell::vmaf
