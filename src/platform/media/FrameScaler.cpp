/*
 * Scales through a cached swscale context into a newly allocated frame of the same pixel format,
 * and reports failures as NativeExportError.
 */
#include "platform/media/FrameScaler.h"

#include "platform/media/NativeExportError.h"

namespace shrinkwell::media {

FramePtr FrameScaler::scale(FramePtr frame, int width, int height) {
    if (!frame || !frame->data[0]) throw NativeExportError("Missing decoded image");
    // Comes before the format check, so a frame of the right size passes in any pixel format.
    if (frame->width == width && frame->height == height) return frame;
    auto format = static_cast<AVPixelFormat>(frame->format);
    if (format != AV_PIX_FMT_NV12 && format != AV_PIX_FMT_P010LE)
        throw NativeExportError("Unexpected decoded pixel format");
    // Lanczos, as the software route scales by default.
    context_.reset(sws_getCachedContext(context_.release(), frame->width, frame->height, format, width, height, format,
                                        SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!context_) throw NativeExportError("scale plane");
    FramePtr out(av_frame_alloc());
    if (!out) throw NativeExportError("pixel buffer");
    out->format = format;
    out->width = width;
    out->height = height;
    if (av_frame_get_buffer(out.get(), 0) < 0) throw NativeExportError("pixel buffer");
    // swscale returns the number of rows written, so anything other than the full height counts as
    // failure.
    if (sws_scale(context_.get(), frame->data, frame->linesize, 0, frame->height, out->data, out->linesize) != height)
        throw NativeExportError("scale plane");
    // Copies metadata only; the size and format set above stay as they are.
    av_frame_copy_props(out.get(), frame.get());
    return out;
}

} // namespace shrinkwell::media
