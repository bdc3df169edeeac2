/*
 * Encodes frames to HEVC through libavcodec, on VAAPI hardware or with libx265. Opening fills one
 * codec context from the settings, with a branch per backend for pixel format, rate control and
 * private options; all of that has to be in place before avcodec_open2. From then on send passes
 * each frame through prepare, which uploads it to a hardware surface or repacks it into three
 * planes, and receive is polled for packets until it returns null. A null frame ends the input
 * once, and the packets still queued then come out through receive.
 */
#include "platform/media/HevcEncoder.h"

#include "platform/media/MediaAsset.h"
#include "runtime/AllowedCpus.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace shrinkwell::media {

namespace {

// NaN counts as the lowest quality: std::clamp would let it through, since its comparisons are
// false for NaN, and lround has no defined result for it.
double clampedQuality(double q) { return std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0); }

// Throws MediaError when the object has no such option or refuses the value. The search flags are
// 0, so only the object itself is looked at: an encoder's private options need its priv_data here.
void setOption(void* object, const char* name, const std::string& value) {
    checked(av_opt_set(object, name, value.c_str(), 0));
}

} // namespace

double x265CRF(double quality) {
    // 0 → CRF 40, 1 → CRF 12: the software route's searched range, continuous in between. Live
    // Photo videos have no search: their levels reach this scale through a calibrated map
    // (LivePhotoPipeline::encoderQuality, with its table).
    return 40.0 - 28.0 * clampedQuality(quality);
}

int vaapiQP(double quality) {
    return static_cast<int>(std::lround(42.0 - 30.0 * clampedQuality(quality)));
}

std::unique_ptr<HevcEncoder> HevcEncoder::open(const HevcSettings& s, HevcBackend backend, const std::string& renderNode) {
    // The constructor is private, so make_unique cannot reach it. The encoder owns each object
    // from here on, so a throw further down frees what was made.
    std::unique_ptr<HevcEncoder> encoder(new HevcEncoder);
    encoder->backend_ = backend;
    const char* name = backend == HevcBackend::vaapi ? "hevc_vaapi" : "libx265";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw MediaError(errorText(AVERROR_ENCODER_NOT_FOUND));
    encoder->context_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder->context_.get();
    if (!c) throw MediaError(errorText(AVERROR(ENOMEM)));
    c->width = s.width;
    c->height = s.height;
    c->time_base = s.timeBase;
    c->framerate = s.frameRate;
    c->sample_aspect_ratio = {1, 1};
    c->color_primaries = s.colour.primaries;
    c->color_trc = s.colour.transfer;
    c->colorspace = s.colour.matrix;
    c->color_range = AVCOL_RANGE_MPEG;
    c->chroma_sample_location = AVCHROMA_LOC_LEFT;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // a movie keeps the parameter sets in its sample entry
    const AVPixelFormat software = s.tenBit ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;

    if (backend == HevcBackend::vaapi) {
        AVBufferRef* device = nullptr;
        checked(av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, renderNode.c_str(), nullptr, 0));
        // Owned before the next step that can fail; the frames context takes a device reference of
        // its own.
        encoder->device_.reset(device);
        encoder->frames_.reset(av_hwframe_ctx_alloc(device));
        if (!encoder->frames_) throw MediaError(errorText(AVERROR(ENOMEM)));
        auto* frames = reinterpret_cast<AVHWFramesContext*>(encoder->frames_->data);
        // The frames are surface handles; sw_format is the pixel layout behind them, which uploads
        // in prepare have to match. These fields must be set before av_hwframe_ctx_init, which
        // builds the pool from them.
        frames->format = AV_PIX_FMT_VAAPI;
        frames->sw_format = software;
        frames->width = s.width;
        frames->height = s.height;
        frames->initial_pool_size = 20;
        checked(av_hwframe_ctx_init(encoder->frames_.get()));
        c->pix_fmt = AV_PIX_FMT_VAAPI;
        // The codec context gets its own reference, as frames_ is still needed by prepare to draw
        // surfaces from the same pool.
        c->hw_frames_ctx = av_buffer_ref(encoder->frames_.get());
        c->profile = s.tenBit ? FF_PROFILE_HEVC_MAIN_10 : FF_PROFILE_HEVC_MAIN;
        if (const auto* q = std::get_if<HevcQuality>(&s.rate)) {
            // Constant QP, so the size follows the content: quality 0.5 gives QP 27.
            setOption(c->priv_data, "rc_mode", "CQP");
            c->global_quality = vaapiQP(q->value);
            checked(av_opt_set_int(c->priv_data, "qp", vaapiQP(q->value), 0));
        } else {
            const auto bits = std::get<HevcBitRate>(s.rate).bitsPerSecond;
            setOption(c->priv_data, "rc_mode", "VBR");
            c->bit_rate = bits;
            // Peaks may go half above the average: 8,000,000 bits per second allows 12,000,000.
            c->rc_max_rate = bits + bits / 2;
        }
    } else {
        c->pix_fmt = s.tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        // libavcodec's default of one thread would hold x265 to one frame at a time; 0 lets x265
        // choose its frame threads as the ffmpeg command line does, so both routes encode alike.
        c->thread_count = 0;
        setOption(c->priv_data, "preset", s.x265Preset);
        // Built up whole and set once, because setting x265-params again would replace the earlier
        // text. Colons separate the entries, so each optional part brings its own.
        std::string params = std::string("log-level=error:") + x265WithoutInfo;
        if (!s.masterDisplay.empty()) params += ":master-display=" + s.masterDisplay;
        if (!s.maxCLL.empty()) params += ":max-cll=" + s.maxCLL;
        if (const std::string threads = AllowedCpus::ofThisProcess().x265Threads(c->height); !threads.empty())
            params += ":" + threads;
        // CRF takes fractions, so unlike the QP it is not rounded: quality 0.5 gives 26.
        if (const auto* q = std::get_if<HevcQuality>(&s.rate))
            checked(av_opt_set_double(c->priv_data, "crf", x265CRF(q->value), 0));
        else
            c->bit_rate = std::get<HevcBitRate>(s.rate).bitsPerSecond;
        setOption(c->priv_data, "x265-params", params);
    }
    checked(avcodec_open2(c, codec, nullptr));
    return encoder;
}

HevcEncoder::~HevcEncoder() = default;

FramePtr HevcEncoder::prepare(const AVFrame& frame) {
    FramePtr out = newFrame();
    if (backend_ == HevcBackend::vaapi) {
        checked(av_hwframe_get_buffer(frames_.get(), out.get(), 0));
        checked(av_hwframe_transfer_data(out.get(), &frame, 0));
    } else {
        // x265 reads three planes; the chroma of a two-plane frame is split without scaling.
        AVCodecContext* c = context_.get();
        // sws_getCachedContext returns the old context when it still fits, or else frees it and
        // makes another. Ownership is therefore released first; otherwise the old one would be
        // freed twice.
        repack_.reset(sws_getCachedContext(repack_.release(), frame.width, frame.height,
                                           static_cast<AVPixelFormat>(frame.format), c->width, c->height, c->pix_fmt,
                                           SWS_POINT, nullptr, nullptr, nullptr));
        if (!repack_) throw MediaError("The frames cannot be handed to the encoder.");
        out->format = c->pix_fmt;
        out->width = c->width;
        out->height = c->height;
        checked(av_frame_get_buffer(out.get(), 0));
        checked(sws_scale(repack_.get(), frame.data, frame.linesize, 0, frame.height, out->data, out->linesize));
    }
    // Brings over the time stamp, but the source's frame type and key flag as well, so the resets
    // below have to come after it.
    checked(av_frame_copy_props(out.get(), &frame));
    // The decoder's frame type describes the source's coding; handed on it would force the slice
    // type (no B-frames, an I-frame wherever the source had one). The encoder chooses its own.
    out->pict_type = AV_PICTURE_TYPE_NONE;
#ifdef AV_FRAME_FLAG_KEY
    out->flags &= ~AV_FRAME_FLAG_KEY;
#else
    out->key_frame = 0;
#endif
    return out;
}

void HevcEncoder::send(const AVFrame* frame) {
    if (ended_) return;
    if (!frame) {
        // Set before the call, so that a failed flush is not tried again; later frames are
        // ignored.
        ended_ = true;
        checked(avcodec_send_frame(context_.get(), nullptr));
        return;
    }
    FramePtr prepared = prepare(*frame);
    // The caller has to empty receive between frames: an encoder with full output answers EAGAIN,
    // which is thrown here like an error.
    checked(avcodec_send_frame(context_.get(), prepared.get()));
}

// Null stands both for an encoder that wants more input and for one that is finished; after the
// end of input it means the latter.
PacketPtr HevcEncoder::receive() {
    PacketPtr packet = newPacket();
    int rc = avcodec_receive_packet(context_.get(), packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return nullptr;
    checked(rc);
    return packet;
}

} // namespace shrinkwell::media
