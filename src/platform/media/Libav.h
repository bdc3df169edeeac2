#pragma once
// Owning pointers for FFmpeg's objects, so every exit path frees what it made.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace shrinkwell::media {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
// Also frees the reader that openInput (MediaInput.h) gave the context.
struct InputClose {
    void operator()(AVFormatContext* f) const;
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct BufferUnref {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

FramePtr newFrame();
PacketPtr newPacket();
// Throws MediaError with libav's text when `rc` is an error code.
int checked(int rc);
// Keeps libav's notices and warnings off the terminal; its errors reach us as codes anyway.
void keepLibavQuiet();

} // namespace shrinkwell::media
