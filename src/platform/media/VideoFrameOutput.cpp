/*
 * Brings each decoded frame to the one pixel format and range the caller chose. next() sends PQ
 * frames to the HLG conversion when that was asked for, passes on frames that already fit, and
 * gives the rest to toVideoRange(). The swscale context stays in scale_ from frame to frame and is
 * rebuilt when the picture's size, format or range changes.
 */
#include "platform/media/VideoFrameOutput.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace shrinkwell::media {

VideoFrameOutput::VideoFrameOutput(const std::filesystem::path& file, int stream, std::optional<TimeRange> range,
                                   Options options)
    : track_(file, stream, range), options_(options) {
    if (options.pqToHlg) hlg_.emplace(options.tenBit);
}

FramePtr VideoFrameOutput::next() {
    FramePtr frame = track_.next();
    if (!frame) return nullptr;
    // Decided per frame: a frame with another transfer takes the ordinary path below even when the
    // HLG conversion is set up.
    if (hlg_ && frame->color_trc == AVCOL_TRC_SMPTE2084) return hlg_->convert(*frame);
    if (frame->format == pixelFormat() && frame->color_range != AVCOL_RANGE_JPEG) {
        frame->color_range = AVCOL_RANGE_MPEG; // unstated range reads as video range
        return frame;
    }
    return toVideoRange(*frame);
}

ScalePtr VideoFrameOutput::converter(const AVFrame& frame, bool fullRange) const {
    // The ranges go in before the context is set up: swscale copies planes of equal size as they
    // are unless it knows at set-up that the range changes.
    ScalePtr scale(sws_alloc_context());
    if (!scale) return nullptr;
    const std::pair<const char*, std::int64_t> options[] = {
        {"srcw", frame.width},        {"srch", frame.height},        {"src_format", frame.format},
        {"dstw", frame.width},        {"dsth", frame.height},        {"dst_format", pixelFormat()},
        {"src_range", fullRange},     {"dst_range", 0},              {"sws_flags", SWS_BICUBIC},
    };
    for (const auto& [name, value] : options)
        if (av_opt_set_int(scale.get(), name, value, 0) < 0) return nullptr;
    if (sws_init_context(scale.get(), nullptr, nullptr) < 0) return nullptr;
    return scale;
}

FramePtr VideoFrameOutput::toVideoRange(const AVFrame& frame) {
    // A full-range ("J") format is full range whatever the frame says.
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P ||
                           frame.format == AV_PIX_FMT_YUVJ422P || frame.format == AV_PIX_FMT_YUVJ444P ||
                           frame.format == AV_PIX_FMT_YUVJ440P || frame.format == AV_PIX_FMT_YUVJ411P;
    const Input input{frame.width, frame.height, frame.format, fullRange};
    // A null scale_ also leads here, so a set-up that failed is tried again on the next frame
    // although input_ already matches.
    if (!scale_ || input != input_) {
        scale_ = converter(frame, fullRange);
        input_ = input;
    }
    if (!scale_) throw MediaError("The decoded picture format cannot be converted.");
    FramePtr out = newFrame();
    out->format = pixelFormat();
    out->width = frame.width;
    out->height = frame.height;
    // The buffer's size comes from the format, width and height, so these are set first.
    checked(av_frame_get_buffer(out.get(), 0));
    checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, out->data, out->linesize));
    checked(av_frame_copy_props(out.get(), &frame));
    // The copied properties include the source's range, so the new range must be stated after
    // them, or the converted samples would carry the old label.
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

} // namespace shrinkwell::media
