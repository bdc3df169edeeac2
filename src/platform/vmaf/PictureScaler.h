// Scales and converts decoded pictures for comparison, set up as FFmpeg's scale filter sets up libswscale.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <memory>
#include <string>

struct SwsContext;
struct AVBufferPool;

namespace shrinkwell::vmaf {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A buffer of `size` bytes from allocatePlane, for AVBufferPool; nullptr when out of memory.
AVBufferRef* allocatePlaneBuffer(void* opaque, size_t size);

// The scaler keeps the scores equal to a comparison through FFmpeg's filters: the same scaler
// options, MPEG-2 chroma siting for plain 4:2:0, the input's range honoured and limited range out.
class PictureScaler {
public:
    // `flags` are libswscale's flag names ("lanczos", "bicubic").
    PictureScaler(std::string flags, int threads);
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // The picture at width×height in `format` and limited range; the picture itself when it already
    // is. Throws Error with a sentence naming `name` when libswscale cannot make it.
    FramePtr convert(FramePtr in, int width, int height, AVPixelFormat format, const std::string& name);

private:
    void prepare(const AVFrame& in, int width, int height, AVPixelFormat format, const std::string& name);
    void release();

    std::string flags_;
    int threads_;
    SwsContext* sws_ = nullptr;
    AVBufferPool* pool_ = nullptr;
    int inWidth_ = 0, inHeight_ = 0, inFormat_ = AV_PIX_FMT_NONE, inRange_ = AVCOL_RANGE_UNSPECIFIED;
    int outWidth_ = 0, outHeight_ = 0, outFormat_ = AV_PIX_FMT_NONE;
};

} // namespace shrinkwell::vmaf
