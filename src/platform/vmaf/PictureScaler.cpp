#include "platform/vmaf/PictureScaler.h"

#include "platform/vmaf/FeatureExtractor.h"
#include "runtime/Error.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <new>

namespace shrinkwell::vmaf {

namespace {

// Room past a picture's last row for the scaler's and the decoders' widest vector stores.
constexpr int padding = 64;
constexpr int lineAlignment = 64;

// The layout of a full-range ("J") format without a range of its own: pictures come out in
// limited range whatever format they are asked in.
AVPixelFormat limitedRangeLayout(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

} // namespace

AVBufferRef* allocatePlaneBuffer(void*, size_t size) {
    std::size_t bytes = size;
    void* memory = nullptr;
    try {
        memory = allocatePlane(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    AVBufferRef* buffer = av_buffer_create(static_cast<uint8_t*>(memory), size, [](void*, uint8_t* data) { std::free(data); },
                                           nullptr, 0);
    if (!buffer) std::free(memory);
    return buffer;
}

PictureScaler::PictureScaler(std::string flags, int threads) : flags_(std::move(flags)), threads_(threads) {}

PictureScaler::~PictureScaler() { release(); }

void PictureScaler::release() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    // Pictures still out keep their buffers; the pool goes once they are back.
    av_buffer_pool_uninit(&pool_);
    inWidth_ = inHeight_ = outWidth_ = outHeight_ = 0;
    inFormat_ = outFormat_ = AV_PIX_FMT_NONE;
}

void PictureScaler::prepare(const AVFrame& in, int width, int height, AVPixelFormat format, const std::string& name) {
    if (sws_ && in.width == inWidth_ && in.height == inHeight_ && in.format == inFormat_ && in.color_range == inRange_ &&
        width == outWidth_ && height == outHeight_ && format == outFormat_)
        return;
    release();
    const auto fail = [&] {
        release();
        throw Error("Cannot scale the pictures of " + name + " to " + std::to_string(width) + "\u00D7" +
                    std::to_string(height) + ". Check that the comparison size is valid.");
    };
    sws_ = sws_alloc_context();
    if (!sws_) throw std::bad_alloc();
    const auto source = static_cast<AVPixelFormat>(in.format);
    av_opt_set_int(sws_, "srcw", in.width, 0);
    av_opt_set_int(sws_, "srch", in.height, 0);
    av_opt_set_int(sws_, "src_format", source, 0);
    av_opt_set_int(sws_, "dstw", width, 0);
    av_opt_set_int(sws_, "dsth", height, 0);
    av_opt_set_int(sws_, "dst_format", format, 0);
    av_opt_set_int(sws_, "threads", threads_, 0);
    if (av_opt_set(sws_, "sws_flags", flags_.c_str(), 0) < 0) fail();
    // Plain 4:2:0 has its chroma between the rows, as in MPEG-2.
    if (source == AV_PIX_FMT_YUV420P) av_opt_set_int(sws_, "src_v_chr_pos", 128, 0);
    if (format == AV_PIX_FMT_YUV420P) av_opt_set_int(sws_, "dst_v_chr_pos", 128, 0);
    // No colour matrix is converted (the pictures' colour tags do not count); a full-range input
    // becomes limited range. The ranges go in before the set-up: told later, libswscale would copy
    // a picture of the same size and layout as it is, and a 10-bit one would keep its range.
    av_opt_set_int(sws_, "src_range", in.color_range == AVCOL_RANGE_JPEG, 0);
    av_opt_set_int(sws_, "dst_range", 0, 0);
    if (sws_init_context(sws_, nullptr, nullptr) < 0) fail();
    const int size = av_image_get_buffer_size(format, width, height, lineAlignment);
    if (size < 0) fail();
    pool_ = av_buffer_pool_init2(static_cast<size_t>(size) + padding, nullptr, allocatePlaneBuffer, nullptr);
    if (!pool_) throw std::bad_alloc();
    inWidth_ = in.width;
    inHeight_ = in.height;
    inFormat_ = in.format;
    inRange_ = in.color_range;
    outWidth_ = width;
    outHeight_ = height;
    outFormat_ = format;
}

FramePtr PictureScaler::convert(FramePtr in, int width, int height, AVPixelFormat format, const std::string& name) {
    format = limitedRangeLayout(format);
    if (in->width == width && in->height == height && in->format == format && in->color_range != AVCOL_RANGE_JPEG)
        return in;
    prepare(*in, width, height, format, name);
    FramePtr out(av_frame_alloc());
    if (!out) throw std::bad_alloc();
    out->buf[0] = av_buffer_pool_get(pool_);
    if (!out->buf[0]) throw std::bad_alloc();
    if (av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, format, width, height, lineAlignment) < 0)
        throw std::bad_alloc();
    out->format = format;
    out->width = width;
    out->height = height;
    av_frame_copy_props(out.get(), in.get());
    out->color_range = AVCOL_RANGE_MPEG;
    if (sws_scale_frame(sws_, out.get(), in.get()) < 0)
        throw Error("Cannot scale the pictures of " + name + ". The video may be damaged.");
    return out;
}

} // namespace shrinkwell::vmaf
