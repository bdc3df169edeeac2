#include "platform/media/VideoFrameOutput.h"

namespace shrinkwell::media {

VideoFrameOutput::VideoFrameOutput(const std::filesystem::path& file, int stream, std::optional<TimeRange> range,
                                   Options options)
    : track_(file, stream, range), options_(options) {
    if (options.pqToHlg) hlg_.emplace(options.tenBit);
}

FramePtr VideoFrameOutput::next() {
    FramePtr frame = track_.next();
    if (!frame) return nullptr;
    if (hlg_ && frame->color_trc == AVCOL_TRC_SMPTE2084) return hlg_->convert(*frame);
    if (frame->format == pixelFormat()) return frame;
    return toTwoPlanes(*frame);
}

namespace {

// The full-range ("J") formats as the same layout without a range of their own: given one of
// those, swscale would squeeze the samples into video range, and the copy keeps the source's.
AVPixelFormat keepingRange(AVPixelFormat format) {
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

FramePtr VideoFrameOutput::toTwoPlanes(const AVFrame& frame) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height, keepingRange(format), frame.width,
                                      frame.height, pixelFormat(), SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale_) throw MediaError("The decoded picture format cannot be converted.");
    FramePtr out = newFrame();
    out->format = pixelFormat();
    out->width = frame.width;
    out->height = frame.height;
    checked(av_frame_get_buffer(out.get(), 0));
    checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, out->data, out->linesize));
    checked(av_frame_copy_props(out.get(), &frame));
    if (keepingRange(format) != format) out->color_range = AVCOL_RANGE_JPEG;
    return out;
}

} // namespace shrinkwell::media
