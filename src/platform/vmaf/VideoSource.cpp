#include "platform/vmaf/VideoSource.h"

#include "platform/vmaf/FeatureExtractor.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace shrinkwell::vmaf {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int interruptRequested(void* opaque) {
    return static_cast<std::stop_token*>(opaque)->stop_requested() ? 1 : 0;
}

// The decoders' pictures, laid out as libavcodec's own pool lays them out but in memory from
// allocatePlane: that pool zeroes every fresh buffer page by page, which was most of a short
// comparison's start-up. The decoder writes each picture it hands out, and reused buffers come
// unzeroed from either pool.
class PicturePool {
public:
    ~PicturePool() { release(); }

    // The decoder's get_buffer2, with the pool as the context's opaque; libavcodec's own for
    // what this pool does not lay out.
    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
        auto* self = static_cast<PicturePool*>(context->opaque);
        if (!self || !(context->codec->capabilities & AV_CODEC_CAP_DR1)) return avcodec_default_get_buffer2(context, frame, flags);
        std::lock_guard lock(self->mutex_);
        if (!self->prepare(context, frame)) return avcodec_default_get_buffer2(context, frame, flags);
        int i = 0;
        for (; i < 4 && self->pools_[i]; ++i) {
            frame->buf[i] = av_buffer_pool_get(self->pools_[i]);
            if (!frame->buf[i]) {
                while (i-- > 0) av_buffer_unref(&frame->buf[i]);
                return AVERROR(ENOMEM);
            }
            frame->data[i] = frame->buf[i]->data;
            frame->linesize[i] = self->linesizes_[i];
        }
        for (; i < AV_NUM_DATA_POINTERS; ++i) {
            frame->data[i] = nullptr;
            frame->linesize[i] = 0;
        }
        frame->extended_data = frame->data;
        return 0;
    }

private:
    static AVBufferRef* allocate(void*, size_t size) {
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

    void release() {
        for (auto*& pool : pools_) av_buffer_pool_uninit(&pool);
        width_ = height_ = 0;
        format_ = AV_PIX_FMT_NONE;
    }

    // Pools for pictures of the frame's size and format, with libavcodec's line alignment and
    // padding. False for formats it leaves to libavcodec (palettes, packed, hardware).
    bool prepare(AVCodecContext* context, const AVFrame* frame) {
        if (frame->width == width_ && frame->height == height_ && frame->format == format_) return true;
        release();
        const auto format = static_cast<AVPixelFormat>(frame->format);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) ||
            (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
            return false;
        int w = frame->width, h = frame->height;
        int align[AV_NUM_DATA_POINTERS];
        avcodec_align_dimensions2(context, &w, &h, align);
        int lines[4];
        for (bool aligned = false; !aligned;) {
            if (av_image_fill_linesizes(lines, format, w) < 0) return false;
            int unaligned = 0;
            for (int i = 0; i < 4; ++i) unaligned |= lines[i] % align[i];
            aligned = unaligned == 0;
            w += w & ~(w - 1); // the lowest set bit: a wider alignment for the next try
        }
        ptrdiff_t strides[4];
        std::size_t sizes[4];
        for (int i = 0; i < 4; ++i) strides[i] = lines[i];
        if (av_image_fill_plane_sizes(sizes, format, h, strides) < 0) return false;
        for (int i = 0; i < 4 && sizes[i]; ++i) {
            linesizes_[i] = lines[i];
            // The padding libavcodec adds for its widest vector loads.
            pools_[i] = av_buffer_pool_init2(sizes[i] + 16 + 64 - 1, nullptr, allocate, nullptr);
            if (!pools_[i]) {
                release();
                return false;
            }
        }
        width_ = frame->width;
        height_ = frame->height;
        format_ = frame->format;
        return true;
    }

    std::mutex mutex_;
    int width_ = 0, height_ = 0, format_ = AV_PIX_FMT_NONE;
    std::array<AVBufferPool*, 4> pools_{};
    std::array<int, 4> linesizes_{};
};

} // namespace

struct VideoSource::State {
    Options options;
    std::stop_token stop;
    std::string name; // quoted file name for messages
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    int stream = -1;
    int threads = 1; // of the decoder and of the filters
    bool demuxerDone = false;
    bool graphClosed = false;
    int64_t dropBefore = AV_NOPTS_VALUE; // in stream time base
    PicturePool pictures; // outlives the decoder; its buffers outlive it on their own

    ~State() {
        avfilter_graph_free(&graph);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    [[noreturn]] void fail(const std::string& what) const { throw Error(what); }
    void checkStop() const {
        if (stop.stop_requested()) throw CancelledError();
    }

    void open() {
        format = avformat_alloc_context();
        if (!format) fail("Out of memory while opening " + name + ".");
        format->interrupt_callback = {interruptRequested, &stop};
        const std::string path = options.file.string();
        int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (rc < 0) {
            checkStop();
            fail("Cannot open " + name + " (" + avError(rc) + "). Check that the file exists and is a readable video.");
        }
        rc = avformat_find_stream_info(format, nullptr);
        checkStop();
        if (rc < 0) fail("Cannot read " + name + " (" + avError(rc) + "). Check that it is a complete video file.");
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                stream = static_cast<int>(i);
                break;
            }
        }
        if (stream < 0) fail(name + " has no video stream. Choose a video file.");
        AVStream* s = format->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
        if (!codec)
            fail("No decoder is available for the video of " + name + " (" +
                 avcodec_get_name(s->codecpar->codec_id) + "). Convert it to a common format first.");
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, s->codecpar) < 0)
            fail("Cannot set up the decoder for " + name + ".");
        decoder->pkt_timebase = s->time_base;
        threads = workThreads();
        decoder->thread_count = threads;
        decoder->opaque = &pictures;
        decoder->get_buffer2 = PicturePool::getBuffer;
        rc = avcodec_open2(decoder, codec, nullptr);
        if (rc < 0) fail("Cannot start the decoder for " + name + " (" + avError(rc) + ").");
        packet = av_packet_alloc();
        decoded = av_frame_alloc();
        if (!packet || !decoded) fail("Out of memory while reading " + name + ".");
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;

        if (options.start) {
            // Times count from the file's own start time, as a command-line seek does.
            int64_t offset = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
            int64_t target = static_cast<int64_t>(std::llround(*options.start * AV_TIME_BASE)) + offset;
            if (avformat_seek_file(format, -1, INT64_MIN, target, target, 0) < 0) {
                // Unseekable input: read from the beginning and drop what comes before.
            }
            dropBefore = av_rescale_q(target, AV_TIME_BASE_Q, s->time_base);
        }
    }

    // The pictures this input will give, from the container's count or its duration and rate;
    // 0 when it tells neither.
    int64_t expectedFrames() const {
        const AVStream* s = format->streams[stream];
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        double seconds = 0;
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        double frames = s->nb_frames > 0 ? static_cast<double>(s->nb_frames) : seconds * av_q2d(rate);
        if (frames <= 0) return 0;
        if (options.start && seconds > 0) frames *= std::max(0.0, 1.0 - *options.start / seconds);
        return std::max<int64_t>(1, std::llround(frames));
    }

    // Each decoder or filter thread costs its own context and tables before its first picture,
    // which a short input never earns back: one thread per few pictures, up to the asked count.
    int workThreads() const {
        constexpr int64_t picturesPerThread = 8;
        const int asked = std::max(options.threads, 1);
        const int64_t frames = expectedFrames();
        if (frames == 0) return asked;
        return static_cast<int>(std::min<int64_t>((frames + picturesPerThread - 1) / picturesPerThread, asked));
    }

    AVFilterContext* addFilter(const char* filter, const char* label,
                               std::initializer_list<std::pair<const char*, std::string>> options_) {
        const AVFilter* f = avfilter_get_by_name(filter);
        AVFilterContext* ctx = f ? avfilter_graph_alloc_filter(graph, f, label) : nullptr;
        if (!ctx) fail(std::string("This FFmpeg lacks the ") + filter + " filter. Install the full FFmpeg libraries.");
        for (auto& [key, value] : options_) {
            if (av_opt_set(ctx, key, value.c_str(), AV_OPT_SEARCH_CHILDREN) < 0) {
                if (std::string(filter) == "select")
                    fail("The frame selection \u201C" + value + "\u201D is not a valid expression. Use a form such as lt(mod(n,4),2)+eq(mod(n,4),3).");
                fail(std::string("Cannot set ") + key + "=" + value + " on the " + filter + " filter.");
            }
        }
        int rc = avfilter_init_str(ctx, nullptr);
        if (rc < 0) {
            if (std::string(filter) == "select")
                fail("The frame selection \u201C" + options.select + "\u201D is not a valid expression. Use a form such as lt(mod(n,4),2)+eq(mod(n,4),3).");
            fail(std::string("Cannot prepare the ") + filter + " filter (" + avError(rc) + ").");
        }
        return ctx;
    }

    // Clockwise turn, in degrees from 0 to 360, that shows the stored pictures upright.
    double rotation() const {
        const uint8_t* matrix = av_stream_get_side_data(format->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (!matrix) return 0;
        double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
        if (!std::isfinite(theta)) return 0;
        return theta - 360 * std::floor(theta / 360 + 0.9 / 360);
    }

    void buildGraph(const AVFrame* first) {
        graph = avfilter_graph_alloc();
        if (!graph) fail("Out of memory while preparing " + name + ".");
        graph->nb_threads = threads;
        const AVStream* s = format->streams[stream];
        AVRational sar = first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
        const char* pixFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(first->format));
        if (!pixFmt) fail("The pictures of " + name + " have an unknown pixel format.");
        source = addFilter("buffer", "in",
                           {{"width", std::to_string(first->width)},
                            {"height", std::to_string(first->height)},
                            {"pix_fmt", pixFmt},
                            {"time_base", std::to_string(s->time_base.num) + "/" + std::to_string(s->time_base.den)},
                            {"pixel_aspect", std::to_string(sar.num) + "/" + std::to_string(sar.den)}});
        std::vector<AVFilterContext*> chain{source};
        // Pictures are compared upright, as players show them.
        const double turn = rotation();
        if (std::fabs(turn - 90) < 1.0) {
            chain.push_back(addFilter("transpose", "upright", {{"dir", "clock"}}));
        } else if (std::fabs(turn - 180) < 1.0) {
            chain.push_back(addFilter("hflip", "upright1", {}));
            chain.push_back(addFilter("vflip", "upright2", {}));
        } else if (std::fabs(turn - 270) < 1.0) {
            chain.push_back(addFilter("transpose", "upright", {{"dir", "cclock"}}));
        } else if (std::fabs(turn) > 1.0) {
            chain.push_back(addFilter("rotate", "upright", {{"angle", std::to_string(turn * M_PI / 180.0)}}));
        }
        // Times count from the first frame before any selection, so a selected frame keeps its
        // moment and can meet the other input's frame of the same time.
        chain.push_back(addFilter("settb", "settb", {{"expr", "AVTB"}}));
        chain.push_back(addFilter("setpts", "setpts", {{"expr", "PTS-STARTPTS"}}));
        if (!options.select.empty()) chain.push_back(addFilter("select", "select", {{"expr", options.select}}));
        chain.push_back(addFilter("setparams", "tags",
                                  {{"color_primaries", "unknown"}, {"color_trc", "unknown"}, {"colorspace", "unknown"}}));
        if (options.width > 0 && options.height > 0)
            chain.push_back(addFilter("scale", "scale",
                                      {{"w", std::to_string(options.width)},
                                       {"h", std::to_string(options.height)},
                                       {"flags", options.scaleFlags}}));
        if (!options.pixelFormat.empty())
            chain.push_back(addFilter("format", "format", {{"pix_fmts", options.pixelFormat}}));
        sink = addFilter("buffersink", "out", {});
        chain.push_back(sink);
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (avfilter_link(chain[i], 0, chain[i + 1], 0) < 0) fail("Cannot link the filters for " + name + ".");
        int rc = avfilter_graph_config(graph, nullptr);
        if (rc < 0) fail("Cannot prepare the pictures of " + name + " (" + avError(rc) + ").");
    }

    // Tells the graph no more pictures come. False when it already knows (or never saw one).
    bool closeGraph() {
        if (!graph || graphClosed) return false;
        graphClosed = true;
        int rc = av_buffersrc_add_frame_flags(source, nullptr, 0);
        if (rc < 0) fail("Cannot prepare the pictures of " + name + " (" + avError(rc) + ").");
        return true;
    }

    // Feeds the graph one decoded picture or its end. False when nothing more can come.
    bool feed() {
        while (true) {
            checkStop();
            int rc = avcodec_receive_frame(decoder, decoded);
            if (rc == 0) {
                decoded->pts = decoded->best_effort_timestamp;
                if (dropBefore != AV_NOPTS_VALUE && decoded->pts != AV_NOPTS_VALUE && decoded->pts < dropBefore) {
                    av_frame_unref(decoded);
                    continue;
                }
                if (!graph) buildGraph(decoded);
                rc = av_buffersrc_add_frame_flags(source, decoded, 0);
                av_frame_unref(decoded);
                if (rc < 0) fail("Cannot prepare the pictures of " + name + " (" + avError(rc) + ").");
                return true;
            }
            if (rc == AVERROR_EOF) return closeGraph();
            if (rc != AVERROR(EAGAIN)) fail("Cannot decode " + name + " (" + avError(rc) + ").");
            if (demuxerDone) {
                // A flushing decoder that wants more input has nothing left.
                avcodec_send_packet(decoder, nullptr);
                if (avcodec_receive_frame(decoder, decoded) == 0) {
                    av_frame_unref(decoded);
                }
                return closeGraph();
            }
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                checkStop();
                demuxerDone = true;
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                rc = avcodec_send_packet(decoder, packet);
                // A damaged packet costs its picture, as in a command-line decode; go on.
                (void)rc;
            }
            av_packet_unref(packet);
        }
    }
};

VideoSource::VideoSource(Options options, std::stop_token stop) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->stop = std::move(stop);
    state_->name = quotedName(state_->options.file);
    state_->open();
}

VideoSource::~VideoSource() = default;

std::optional<PreparedFrame> VideoSource::next() {
    State& s = *state_;
    while (true) {
        s.checkStop();
        if (s.graph) {
            AVFrame* out = av_frame_alloc();
            if (!out) s.fail("Out of memory while reading " + s.name + ".");
            int rc = av_buffersink_get_frame(s.sink, out);
            if (rc >= 0) {
                const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(out->format));
                if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) ||
                    desc->comp[0].depth < 8 || desc->comp[0].depth > 16 || desc->comp[0].step != (desc->comp[0].depth > 8 ? 2 : 1)) {
                    av_frame_free(&out);
                    s.fail("The pictures of " + s.name + " are not in a planar YUV format this scorer reads.");
                }
                PreparedFrame frame;
                frame.picture.luma = {out->data[0], out->linesize[0], out->width, out->height, desc->comp[0].depth};
                frame.ptsMicroseconds = out->pts == AV_NOPTS_VALUE ? 0 : out->pts;
                frame.picture.owner = std::shared_ptr<const void>(out, [](const void* p) {
                    AVFrame* f = const_cast<AVFrame*>(static_cast<const AVFrame*>(p));
                    av_frame_free(&f);
                });
                return frame;
            }
            av_frame_free(&out);
            if (rc == AVERROR_EOF) return std::nullopt;
            if (rc != AVERROR(EAGAIN)) s.fail("Cannot prepare the pictures of " + s.name + " (" + avError(rc) + ").");
        }
        if (!s.feed()) return std::nullopt;
    }
}

} // namespace shrinkwell::vmaf
