/*
 * Runs each frame through a small libavfilter graph: a buffer source, zscale, a format filter and
 * a buffer sink. The graph is built from the first frame and rebuilt when size or pixel format
 * changes; then one frame goes in, one comes out, and its tags are rewritten for HLG. The graph
 * owns the source and sink, so those two pointers last only until the next build.
 */
#include "platform/media/HlgConversion.h"

#include "platform/media/MediaAsset.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <string>

namespace shrinkwell::media {

HlgConversion::HlgConversion(bool tenBit) : tenBit_(tenBit) {}

void HlgConversion::build(const AVFrame& frame) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw MediaError(errorText(AVERROR(ENOMEM)));
    graph_->nb_threads = 1; // runs on the feed's thread; zimg is fast enough per frame
    // A frame may carry no time base, and the buffer source needs a valid one. The result's time
    // stamps are copied from the frame in any case.
    AVRational timeBase = frame.time_base.num > 0 ? frame.time_base : AVRational{1, 600};
    std::string input = "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                        ":pix_fmt=" + std::to_string(frame.format) + ":time_base=" + std::to_string(timeBase.num) +
                        "/" + std::to_string(timeBase.den) + ":pixel_aspect=1/1";
    checked(avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", input.c_str(), nullptr,
                                         graph_.get()));
    checked(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_.get()));
    // Transfer, primaries and matrix are stated here rather than read from the frame. Only the
    // range comes from it, and an unspecified one counts as limited.
    std::string chain = std::string("zscale=tin=smpte2084:t=arib-std-b67:npl=1000:pin=2020:p=2020:min=2020_ncl:") +
                        "m=2020_ncl:rin=" + (frame.color_range == AVCOL_RANGE_JPEG ? "full" : "limited") +
                        ":r=limited,format=" + (tenBit_ ? "p010le" : "nv12");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // Named from outside the chain: the source's output feeds the chain's open input, and the
    // chain's output feeds the sink. The names are duplicated because avfilter_inout_free frees
    // them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    int rc = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
    // The parser may leave entries in either list, so both are freed before checked can throw.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    checked(rc);
    checked(avfilter_graph_config(graph_.get(), nullptr));
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
}

FramePtr HlgConversion::convert(const AVFrame& frame) {
    if (!graph_ || frame.width != width_ || frame.height != height_ || frame.format != format_) build(frame);
    FramePtr input = newFrame();
    // The buffer source takes over the reference it is given and clears that frame, so it gets a
    // second one and the caller's frame stays whole.
    checked(av_frame_ref(input.get(), &frame));
    checked(av_buffersrc_add_frame(source_, input.get()));
    FramePtr out = newFrame();
    checked(av_buffersink_get_frame(sink_, out.get()));
    // Restores the time stamps, but also brings back the PQ tags and records, so it has to run
    // before the removals and the new tags below.
    av_frame_copy_props(out.get(), &frame);
    // PQ's mastering and light-level records describe PQ pixels; they would mislead on HLG ones.
    av_frame_remove_side_data(out.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    av_frame_remove_side_data(out.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    av_frame_remove_side_data(out.get(), AV_FRAME_DATA_DYNAMIC_HDR_PLUS);
    out->color_trc = AVCOL_TRC_ARIB_STD_B67;
    out->color_primaries = AVCOL_PRI_BT2020;
    out->colorspace = AVCOL_SPC_BT2020_NCL;
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

} // namespace shrinkwell::media
