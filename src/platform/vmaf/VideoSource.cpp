#include "platform/vmaf/VideoSource.h"

#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/PictureScaler.h"
#include "platform/media/input/HeldInput.h"
#include "platform/vmaf/PictureTurn.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace shrinkwell::vmaf {

namespace {

// The names a frame selection may use: the picture's number from 0, its time in seconds and in
// microseconds from the first picture.
const char* const selectionNames[] = {"n", "t", "pts", nullptr};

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
            pools_[i] = av_buffer_pool_init2(sizes[i] + 16 + 64 - 1, nullptr, allocatePlaneBuffer, nullptr);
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
    AVPacket* packet = nullptr;
    AVPacket* pooledPacket = nullptr; // a raw picture's packet in a buffer from rawPictures
    AVFrame* decoded = nullptr;
    AVExpr* selection = nullptr;
    int stream = -1;
    int threads = 1; // of the decoder and of the scaler
    int quarters = 0; // clockwise quarter turns that make the pictures upright
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE; // of the prepared pictures; none keeps the decoded one
    bool rawKeptAsDecoded = false; // raw pictures are compared as they come, neither turned nor converted
    bool demuxerDone = false;
    int64_t dropBefore = AV_NOPTS_VALUE; // in stream time base
    int64_t firstPts = AV_NOPTS_VALUE;   // in microseconds
    int64_t decodedCount = 0;            // pictures offered to the selection
    PicturePool pictures; // outlives the decoder; its buffers outlive it on their own
    AVBufferPool* rawPictures = nullptr; // buffers of rawPictureBytes for raw input's packets
    std::size_t rawPictureBytes = 0;
    TurnBuffers turned; // for the pictures turned upright
    std::unique_ptr<PictureScaler> scaler, widener;

    ~State() {
        av_expr_free(selection);
        av_frame_free(&decoded);
        av_packet_free(&pooledPacket);
        av_packet_free(&packet);
        // Pictures still out keep their buffers; the pool goes once they are back.
        av_buffer_pool_uninit(&rawPictures);
        avcodec_free_context(&decoder);
        media::closeHeldInput(&format);
    }

    [[noreturn]] void fail(const std::string& what) const { throw Error(what); }
    void checkStop() const {
        if (stop.stop_requested()) throw CancelledError();
    }

    void open() {
        prepareSteps();
        format = avformat_alloc_context();
        if (!format) fail("Out of memory while opening " + name + ".");
        format->interrupt_callback = {interruptRequested, &stop};
        int rc = media::openHeldInput(&format, options.file);
        if (rc < 0) {
            checkStop();
            fail("Cannot open " + name + " (" + media::inputErrorText(rc) + "). Check that the file exists and is a readable video.");
        }
        // Probing decodes the first pictures of every stream once more, which costs memory and
        // time; it runs only where the header does not tell the video's codec and size, and
        // where a start is asked (the file's own start time comes from probing).
        if (options.start || !headerDescribesVideo()) {
            rc = avformat_find_stream_info(format, nullptr);
            checkStop();
            if (rc < 0) fail("Cannot read " + name + " (" + media::inputErrorText(rc) + "). Check that it is a complete video file.");
        }
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                stream = static_cast<int>(i);
                break;
            }
        }
        if (stream < 0) fail(name + " has no video stream. Choose a video file.");
        AVStream* s = format->streams[stream];
        quarters = quarterTurns();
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
        if (rc < 0) fail("Cannot start the decoder for " + name + " (" + media::inputErrorText(rc) + ").");
        packet = av_packet_alloc();
        pooledPacket = av_packet_alloc();
        decoded = av_frame_alloc();
        if (!packet || !pooledPacket || !decoded) fail("Out of memory while reading " + name + ".");
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        scaler = std::make_unique<PictureScaler>(options.scaleFlags, threads);
        rawKeptAsDecoded = decoder->codec_id == AV_CODEC_ID_RAWVIDEO && quarters == 0 &&
                           keptAsIs(decoder->width, decoder->height, decoder->pix_fmt);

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

    // Whether a picture of this size and format is compared as it is, neither scaled nor converted.
    bool keptAsIs(int width, int height, int format) const {
        const bool sized = options.width <= 0 || options.height <= 0 || (width == options.width && height == options.height);
        return sized && (pixelFormat == AV_PIX_FMT_NONE || format == pixelFormat);
    }

    bool headerDescribesVideo() const {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* p = format->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && !(format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return p->codec_id != AV_CODEC_ID_NONE && p->width > 0 && p->height > 0;
        }
        return false;
    }

    // What needs no file: the selection and the pixel format, so a mistake in either is told first.
    void prepareSteps() {
        if (!options.pixelFormat.empty()) {
            pixelFormat = av_get_pix_fmt(options.pixelFormat.c_str());
            if (pixelFormat == AV_PIX_FMT_NONE) fail("The pixel format \u201C" + options.pixelFormat + "\u201D is unknown.");
        }
        if (options.select.empty()) return;
        if (av_expr_parse(&selection, options.select.c_str(), selectionNames, nullptr, nullptr, nullptr, nullptr, 0, nullptr) < 0)
            fail("The frame selection \u201C" + options.select + "\u201D is not a valid expression. Use a form such as lt(mod(n,4),2)+eq(mod(n,4),3).");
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

    // Each decoder or scaler thread costs its own context and tables before its first picture,
    // which a short input never earns back: one thread per few pictures, up to the asked count.
    int workThreads() const {
        constexpr int64_t picturesPerThread = 8;
        const int asked = std::max(options.threads, 1);
        const int64_t frames = expectedFrames();
        if (frames == 0) return asked;
        return static_cast<int>(std::min<int64_t>((frames + picturesPerThread - 1) / picturesPerThread, asked));
    }

    // Clockwise quarter turns that show the stored pictures upright, as players show them.
    int quarterTurns() const {
        const uint8_t* matrix = av_stream_get_side_data(format->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (!matrix) return 0;
        double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
        if (!std::isfinite(theta)) return 0;
        theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
        for (int q = 0; q < 4; ++q)
            if (std::fabs(theta - 90 * q) < 1.0) return q;
        if (std::fabs(theta - 360) < 1.0) return 0;
        fail(name + " is shown turned by " + std::to_string(std::lround(theta)) +
             " degrees, which is not a quarter turn; only quarter turns can be compared. Turn the video upright first.");
    }

    // The next decoded picture into `decoded`; false at the end of the stream.
    bool decode() {
        while (true) {
            checkStop();
            int rc = avcodec_receive_frame(decoder, decoded);
            if (rc == 0) return true;
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) fail("Cannot decode " + name + " (" + media::inputErrorText(rc) + ").");
            // A flushing decoder that wants more input has nothing left.
            if (demuxerDone) return false;
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                checkStop();
                demuxerDone = true;
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                rc = avcodec_send_packet(decoder, rawKeptAsDecoded ? pooled() : packet);
                // A damaged packet costs its picture, as in a command-line decode; go on.
                (void)rc;
                av_packet_unref(pooledPacket);
            }
            av_packet_unref(packet);
        }
    }

    // A raw picture comes in a packet that libavformat allocates afresh for each picture, and the
    // rawvideo decoder hands that very memory out as the picture. Compared as it is, the picture
    // stays held until it is scored, so the kernel faulted in every picture's pages anew while
    // reading it (about half of the scorer's time on y4m and raw NUT input). Its bytes move into a
    // pooled buffer that comes back once the picture is scored, and the demuxer's buffer is freed
    // at once, so the allocator gives the same memory to the next packet. A picture that is turned
    // or converted goes as soon as it is prepared, so it keeps the demuxer's buffer: the allocator
    // reuses that memory for the next packet anyway, and a pool per input would only hold pictures
    // the inputs could share. `packet` when no pooled buffer can be had.
    AVPacket* pooled() {
        const auto bytes = static_cast<std::size_t>(packet->size);
        if (bytes != rawPictureBytes) {
            av_buffer_pool_uninit(&rawPictures);
            rawPictures = av_buffer_pool_init2(bytes + AV_INPUT_BUFFER_PADDING_SIZE, nullptr, allocatePlaneBuffer, nullptr);
            rawPictureBytes = bytes;
        }
        AVBufferRef* buffer = rawPictures ? av_buffer_pool_get(rawPictures) : nullptr;
        if (!buffer || av_packet_copy_props(pooledPacket, packet) < 0) {
            av_buffer_unref(&buffer);
            return packet;
        }
        std::memcpy(buffer->data, packet->data, bytes);
        std::memset(buffer->data + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        pooledPacket->buf = buffer;
        pooledPacket->data = buffer->data;
        pooledPacket->size = packet->size;
        av_packet_unref(packet);
        return pooledPacket;
    }

    // The decoded picture prepared for comparison, or nothing when it is dropped or not selected.
    std::optional<PreparedFrame> prepare() {
        FramePtr picture(av_frame_alloc());
        if (!picture) fail("Out of memory while reading " + name + ".");
        av_frame_move_ref(picture.get(), decoded);
        const int64_t pts = picture->best_effort_timestamp;
        if (dropBefore != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && pts < dropBefore) return std::nullopt;
        // Times count from the first picture before any selection, so a selected picture keeps its
        // moment and can meet the other input's picture of the same time.
        int64_t micro = AV_NOPTS_VALUE;
        if (pts != AV_NOPTS_VALUE) {
            micro = av_rescale_q(pts, format->streams[stream]->time_base, AV_TIME_BASE_Q);
            if (firstPts == AV_NOPTS_VALUE) firstPts = micro;
            micro -= firstPts;
        }
        const int64_t number = decodedCount++;
        if (selection) {
            const double none = std::nan("");
            const double values[] = {static_cast<double>(number), micro == AV_NOPTS_VALUE ? none : micro / 1e6,
                                     micro == AV_NOPTS_VALUE ? none : static_cast<double>(micro)};
            if (av_expr_eval(selection, values, nullptr) == 0) return std::nullopt;
        }
        if (quarters) picture = turn(std::move(picture));
        const int width = options.width > 0 && options.height > 0 ? options.width : picture->width;
        const int height = options.width > 0 && options.height > 0 ? options.height : picture->height;
        const AVPixelFormat target = pixelFormat != AV_PIX_FMT_NONE ? pixelFormat : static_cast<AVPixelFormat>(picture->format);
        picture = scaler->convert(std::move(picture), width, height, target, name);

        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
        if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) ||
            desc->comp[0].depth < 8 || desc->comp[0].depth > 16 || desc->comp[0].step != (desc->comp[0].depth > 8 ? 2 : 1))
            fail("The pictures of " + name + " are not in a planar YUV format this scorer reads.");
        PreparedFrame frame;
        frame.picture.luma = {picture->data[0], picture->linesize[0], picture->width, picture->height, desc->comp[0].depth};
        frame.ptsMicroseconds = micro == AV_NOPTS_VALUE ? 0 : micro;
        frame.picture.owner = std::shared_ptr<const void>(picture.release(), [](const void* p) {
            AVFrame* f = const_cast<AVFrame*>(static_cast<const AVFrame*>(p));
            av_frame_free(&f);
        });
        return frame;
    }

    // The picture upright; a layout that cannot be turned as it is widens to full chroma first. Only
    // an upright picture compared as it is takes a buffer from `turned`: one that is converted next
    // goes at once, and fresh memory for it is the memory the last one had.
    FramePtr turn(FramePtr picture) {
        const bool sideways = quarters != 2;
        const bool kept = keptAsIs(sideways ? picture->height : picture->width, sideways ? picture->width : picture->height,
                                   picture->format);
        if (FramePtr upright = turnPicture(*picture, quarters, kept ? &turned : nullptr)) return upright;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
        const int depth = desc ? desc->comp[0].depth : 8;
        const AVPixelFormat wide = depth <= 8    ? AV_PIX_FMT_YUV444P
                                   : depth <= 10 ? AV_PIX_FMT_YUV444P10LE
                                   : depth <= 12 ? AV_PIX_FMT_YUV444P12LE
                                                 : AV_PIX_FMT_YUV444P16LE;
        if (!widener) widener = std::make_unique<PictureScaler>("bicubic", threads);
        picture = widener->convert(std::move(picture), picture->width, picture->height, wide, name);
        if (FramePtr upright = turnPicture(*picture, quarters)) return upright;
        fail("The pictures of " + name + " cannot be turned upright.");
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
    while (s.decode())
        if (auto frame = s.prepare()) return frame;
    return std::nullopt;
}

} // namespace shrinkwell::vmaf
