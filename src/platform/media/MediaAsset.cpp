/*
 * Lists a media file's audio and video tracks with their durations, and decodes a track to show
 * that it can be read. Opening a MediaAsset keeps only the path and facts from the stream headers,
 * so decodeTrack opens the file again with a reader of its own. There packets go to the decoder,
 * and an inner loop drains its frames, counts those in the range and passes them to a Converter
 * that keeps nothing but its buffers. Decoding stops at the end of the file, where the decoder is
 * flushed, or at the first frame at or past the range's end.
 */
#include "platform/media/MediaAsset.h"

#include "platform/media/MediaInput.h"
#include "runtime/Cancellation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace shrinkwell::media {

namespace {

// libav's free function takes the pointer's address to null it; here that is only the parameter's
// copy.
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Only negative codes are errors; zero and positive results, such as sample counts, pass.
void check(int rc) {
    if (rc < 0) throw MediaError(errorText(rc));
}

// Converts decoded frames to the reader's output format, the way a platform reader hands out
// buffers in the format it was asked for.
class Converter {
public:
    // Anything that is not video is treated as audio, so callers must pass one of these two types.
    void convert(const AVFrame* frame, AVMediaType type) {
        if (type == AVMEDIA_TYPE_VIDEO) convertVideo(frame);
        else convertAudio(frame);
    }

private:
    void convertVideo(const AVFrame* frame) {
        // The scaler is reused while size and format stay the same. It is released first because
        // the call may free it and return another.
        scale_.reset(sws_getCachedContext(scale_.release(), frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), frame->width,
                                          frame->height, AV_PIX_FMT_P010LE, SWS_POINT, nullptr, nullptr, nullptr));
        if (!scale_) throw MediaError("The picture format cannot be converted");
        // One output picture serves all frames and is overwritten by each; as its format is fixed,
        // only a new size needs a new buffer.
        if (!out_ || out_->width != frame->width || out_->height != frame->height) {
            out_.reset(av_frame_alloc());
            out_->format = AV_PIX_FMT_P010LE;
            out_->width = frame->width;
            out_->height = frame->height;
            check(av_frame_get_buffer(out_.get(), 0));
        }
        sws_scale(scale_.get(), frame->data, frame->linesize, 0, frame->height, out_->data, out_->linesize);
    }

    void convertAudio(const AVFrame* frame) {
        if (!resample_) {
            SwrContext* raw = nullptr;
            // libswresample 4.7 takes the layouts without const although it only reads them.
            auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
            // Layout and rate are the same on both sides, so only the sample format changes, to
            // interleaved float. The resampler is made from the first frame and then kept.
            check(swr_alloc_set_opts2(&raw, layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                      layout, static_cast<AVSampleFormat>(frame->format),
                                      frame->sample_rate, 0, nullptr));
            resample_.reset(raw);
            check(swr_init(resample_.get()));
        }
        int channels = frame->ch_layout.nb_channels;
        // An upper bound in samples per channel, so the buffer needs it times the channels: 1024
        // in stereo makes 2048 floats.
        int capacity = swr_get_out_samples(resample_.get(), frame->nb_samples);
        if (capacity < 0) throw MediaError(errorText(capacity));
        pcm_.resize(static_cast<size_t>(capacity) * static_cast<size_t>(std::max(channels, 1)));
        auto* out = reinterpret_cast<uint8_t*>(pcm_.data());
        // Interleaved output is a single plane, so one pointer is enough. The input uses
        // extended_data because planar audio with more than eight channels does not fit in data.
        check(swr_convert(resample_.get(), &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                          frame->nb_samples));
    }

    std::unique_ptr<SwsContext, ScaleFreer> scale_;
    std::unique_ptr<AVFrame, FrameFreer> out_;
    std::unique_ptr<SwrContext, ResampleFreer> resample_;
    std::vector<float> pcm_;
};

} // namespace

std::string errorText(int code) {
    // For a code it does not know, av_strerror still writes a generic text with the number.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

MediaAsset MediaAsset::open(const fs::path& file) {
    InputPtr format = openInput(file);
    MediaAsset asset;
    asset.path_ = file;
    std::optional<Seconds> longestStream;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        auto type = stream->codecpar->codec_type;
        // A cover picture is stored as a video stream but is a single still, so it counts neither
        // as a track nor towards playable or the longest stream.
        bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (type == AVMEDIA_TYPE_AUDIO) asset.audio_.push_back(static_cast<int>(i));
        else if (type == AVMEDIA_TYPE_VIDEO && !cover) asset.video_.push_back(static_cast<int>(i));
        else continue;
        if (avcodec_find_decoder(stream->codecpar->codec_id)) asset.playable_ = true;
        if (stream->duration != AV_NOPTS_VALUE) {
            // Stream durations are in ticks of the stream's time base: 54000 ticks of 1/600 make
            // 90 seconds.
            const Seconds length(static_cast<double>(stream->duration) * av_q2d(stream->time_base));
            longestStream = std::max(longestStream.value_or(Seconds::zero()), length);
            asset.trackDurations_[static_cast<int>(i)] = length;
        }
    }
    // The container's own figure wins and is in microseconds, so 2,500,000 makes 2.5 seconds.
    // Without it the longest audio or video stream stands in, and with neither the duration stays
    // absent.
    if (format->duration != AV_NOPTS_VALUE) asset.duration_ = Seconds(static_cast<double>(format->duration) / AV_TIME_BASE);
    else asset.duration_ = longestStream;
    return asset;
}

std::optional<Seconds> MediaAsset::trackDuration(int track) const {
    auto found = trackDurations_.find(track);
    if (found == trackDurations_.end()) return std::nullopt;
    return found->second;
}

std::int64_t decodeTrack(const MediaAsset& asset, int track, std::optional<TimeRange> range, std::stop_token token) {
    InputPtr format = openInput(asset.path());
    // The sign is tested first, because a negative index would turn into a huge number in the
    // cast.
    if (track < 0 || static_cast<unsigned>(track) >= format->nb_streams) throw MediaError(errorText(AVERROR_STREAM_NOT_FOUND));
    // Lets the demuxer drop the other tracks' packets early; the read loop still checks each
    // packet's stream.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != track) format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = format->streams[track];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) throw MediaError(errorText(AVERROR_DECODER_NOT_FOUND));
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw MediaError(errorText(AVERROR(ENOMEM)));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar));
    decoder->pkt_timebase = stream->time_base;
    // Two frame threads: a check decodes its stretches and the audio side by side already, and each
    // further thread costs a decoding context and pictures of its own, most of a short check's time.
    decoder->thread_count = 2;
    // A copy is checked, not shown: damage must fail the check instead of being concealed.
    decoder->err_recognition |= AV_EF_EXPLODE;
    check(avcodec_open2(decoder.get(), codec, nullptr));

    const double timeBase = av_q2d(stream->time_base);
    // With no range the end is never reached, so the whole track is decoded.
    double end = INFINITY;
    if (range) {
        end = (range->start + range->duration).count();
        // The range counts from the track's own start, while a seek wants stream ticks. In a 1/512
        // time base a start of 2.5 seconds gives 1280, or 1792 when the stream begins at 512.
        // Rounding down and seeking backward land on a key frame at or before the range.
        auto target = static_cast<int64_t>(std::floor(range->start.count() / timeBase));
        if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
        // A seek that fails leaves the reader at the start; frames before the range are skipped.
        av_seek_frame(format.get(), track, target, AVSEEK_FLAG_BACKWARD);
    }
    // Subtracted from frame and packet times below, so that they compare with the range.
    const double origin = stream->start_time != AV_NOPTS_VALUE ? static_cast<double>(stream->start_time) * timeBase : 0;

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    Converter converter;
    std::int64_t frames = 0;
    bool done = false;

    // Takes every frame the decoder has ready and returns when it wants more input, is finished,
    // or has passed the range.
    auto receive = [&] {
        for (;;) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            check(rc);
            bool counted = true;
            // A frame without a time stamp cannot be placed, so it is counted.
            if (range && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                double time = static_cast<double>(frame->best_effort_timestamp) * timeBase - origin;
                double length = static_cast<double>(frame->pkt_duration) * timeBase;
                // Frames come out in display order, so the first one at or after the end means no
                // later one belongs to the range.
                if (time >= end) done = true;
                // A frame counts if any of it shows inside the range. With a start of 2 seconds, a
                // frame at 1.75 lasting 0.25 ends just there and is left out, while one at 1.875
                // counts. The tiny minimum keeps a frame of unknown length that sits exactly on
                // the start.
                counted = !done && time + std::max(length, 1e-6) > range->start.count();
            }
            if (counted) {
                // Converted before it is counted, so a frame that cannot be converted fails the
                // check.
                converter.convert(frame.get(), stream->codecpar->codec_type);
                ++frames;
            }
            av_frame_unref(frame.get());
            if (done) return;
        }
    };

    while (!done) {
        checkCancelled(token);
        int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        check(rc);
        if (packet->stream_index == track) {
            if (range) {
                // A picture shown wholly before the range that no other picture refers to need not
                // be decoded: a stretch then costs about half the pictures since its key frame.
                const bool before = packet->pts != AV_NOPTS_VALUE && packet->duration > 0 &&
                                    static_cast<double>(packet->pts + packet->duration) * timeBase - origin <= range->start.count();
                // Set anew for each packet, so full decoding resumes at the range. A packet
                // without a time stamp or duration cannot be shown to lie before it and is decoded
                // normally.
                decoder->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            }
            // A decoder that is full hands out frames first, then takes the packet.
            while ((rc = avcodec_send_packet(decoder.get(), packet.get())) == AVERROR(EAGAIN) && !done) receive();
            av_packet_unref(packet.get());
            // Must come before the check: when receive ends the loop above, rc may still be
            // EAGAIN, which would be thrown as an error.
            if (done) break;
            check(rc);
            receive();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!done) {
        // The empty packet makes the decoder give up the frames it holds back for reordering and
        // threading; without it the last ones would go uncounted. Once the range is passed they
        // are not needed.
        check(avcodec_send_packet(decoder.get(), nullptr));
        receive();
    }
    return frames;
}

} // namespace shrinkwell::media
