/*
 * Reads one file packet by packet on demand: asking for a video frame pulls packets until the
 * decoder gives one, and sound packets met on the way are decoded and resampled into a queue.
 * Sound therefore advances only as far as video has been read. Both tracks are timed from the same
 * origin, so their seconds can be compared. A seek empties everything that still holds data of the
 * old position.
 */
#include "platform/media/PlayerDecoder.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/MediaInput.h"
#include "runtime/AllowedCpus.h"

extern "C" {
}

#include <algorithm>
#include <cmath>

namespace shrinkwell::media {

namespace {

// libav calls this during blocking reads; 1 makes the read give up with an error.
int interrupted(void* token) { return static_cast<std::stop_token*>(token)->stop_requested() ? 1 : 0; }

// Decoding threads by picture size: each frame thread holds a frame back, which a seek pays for, and
// a closing player waits for every thread to end; small pictures decode fast enough on one.
int decodingThreads(const AVCodecParameters& codec) {
    if (codec.codec_type != AVMEDIA_TYPE_VIDEO) return 1;
    double megapixels = double(codec.width) * double(codec.height) / 1e6;
    const int cores = AllowedCpus::ofThisProcess().count();
    // 1280x720 is 0.92 megapixels, cut to 0 and raised to 1 thread; 1920x1080 gives 2; 3840x2160
    // gives 8, or fewer when fewer processors are allowed.
    return std::clamp(static_cast<int>(megapixels), 1, cores);
}

CodecPtr openDecoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) throw MediaError(errorText(AVERROR_DECODER_NOT_FOUND));
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw MediaError(errorText(AVERROR(ENOMEM)));
    checked(avcodec_parameters_to_context(decoder.get(), stream.codecpar));
    decoder->pkt_timebase = stream.time_base;
    // The thread count has to be set before avcodec_open2, which starts the threads.
    decoder->thread_count = decodingThreads(*stream.codecpar);
    checked(avcodec_open2(decoder.get(), codec, nullptr));
    return decoder;
}

} // namespace

// The resampler stays null until the first decoded frame shows what the sound really is, and again
// after each seek.
struct PlayerDecoder::Sound {
    AVStream* stream = nullptr;
    CodecPtr decoder;
    SwrContext* resampler = nullptr;
    AudioOutput::Format format;
    ~Sound() { swr_free(&resampler); }
};

PlayerDecoder::PlayerDecoder(const std::filesystem::path& file, AudioOutput::Format soundFormat, std::stop_token token)
    : token_(std::move(token)) {
    keepLibavQuiet();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw MediaError(errorText(AVERROR(ENOMEM)));
    // libav keeps this pointer as long as the input is open. `token_` is declared before `input_`
    // and so is destroyed after it.
    raw->interrupt_callback = {interrupted, &token_};
    input_ = openInput(file, raw); // frees `raw` on failure
    // Streams that start their clock late (MPEG transport streams start at 1.4 s) count from their start.
    if (input_->start_time != AV_NOPTS_VALUE && input_->start_time > 0) origin_ = static_cast<double>(input_->start_time) / AV_TIME_BASE;
    int video = checked(av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    video_ = input_->streams[video];
    decoder_ = openDecoder(*video_);
    int audio = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio >= 0) {
        // A sound track without a decoder here leaves the picture playing silently.
        try {
            auto sound = std::make_unique<Sound>();
            sound->stream = input_->streams[audio];
            sound->decoder = openDecoder(*sound->stream);
            sound->format = soundFormat;
            sound_ = std::move(sound);
        } catch (const MediaError&) {
        }
    }
    // The demuxer may drop packets of the other tracks. The sound track is kept even while sound
    // is not wanted, so that it can be switched on midway.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (input_->streams[i] != video_ && (!sound_ || input_->streams[i] != sound_->stream))
            input_->streams[i]->discard = AVDISCARD_ALL;
}

PlayerDecoder::~PlayerDecoder() = default;

double PlayerDecoder::duration() const {
    if (input_->duration > 0) return static_cast<double>(input_->duration) / AV_TIME_BASE;
    if (video_->duration > 0) return static_cast<double>(video_->duration) * av_q2d(video_->time_base);
    return 0;
}

double PlayerDecoder::frameRate() const {
    AVRational rate = video_->avg_frame_rate.num > 0 ? video_->avg_frame_rate : video_->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

double PlayerDecoder::frameDuration() const {
    double rate = frameRate();
    return rate > 0 ? 1 / rate : 1.0 / 30;
}

void PlayerDecoder::seek(double seconds) {
    // Rounds down so the tick is not after the time asked for: 2.11 s with an origin of 1.4 s and
    // a time base of 1/25 is 87.75 ticks, so 87.
    auto target = static_cast<std::int64_t>(std::floor((std::max(seconds, 0.0) + origin_) / av_q2d(video_->time_base)));
    // When the track cannot be sought, reading goes back to the start of the file instead, and the
    // caller has more frames to read before its target. Stream -1 means the time is in
    // AV_TIME_BASE units.
    if (av_seek_frame(input_.get(), video_->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        checked(avformat_seek_file(input_.get(), -1, INT64_MIN, input_->start_time == AV_NOPTS_VALUE ? 0 : input_->start_time, INT64_MAX, 0));
    // Drops frames held from the old position and lets a decoder that was drained at the end take
    // packets again.
    avcodec_flush_buffers(decoder_.get());
    if (sound_) {
        avcodec_flush_buffers(sound_->decoder.get());
        // The resampler can hold samples of the old position too; decodeSound() makes a new one.
        swr_free(&sound_->resampler);
    }
    chunks_.clear();
    demuxed_ = drained_ = false;
}

// A frame without any time stamp counts as 0, and one stamped before the origin comes out
// negative.
double PlayerDecoder::seconds(const AVFrame& frame) const {
    std::int64_t ts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    return ts == AV_NOPTS_VALUE ? 0 : static_cast<double>(ts) * av_q2d(video_->time_base) - origin_;
}

double PlayerDecoder::frameLength(const AVFrame& frame) const {
    double length = static_cast<double>(frame.pkt_duration) * av_q2d(video_->time_base);
    return length > 0 ? length : frameDuration();
}

// Null also comes back when a stop was requested, so it does not by itself prove that the track
// has ended.
FramePtr PlayerDecoder::nextFrame() {
    FramePtr frame = newFrame();
    for (;;) {
        if (token_.stop_requested()) return nullptr;
        int rc = avcodec_receive_frame(decoder_.get(), frame.get());
        if (rc == 0) return frame;
        if (rc == AVERROR_EOF) return nullptr;
        if (rc != AVERROR(EAGAIN)) checked(rc);
        if (drained_) return nullptr;
        if (!readPacket()) {
            // The empty packet, sent once, tells the decoder that no more input comes; the next
            // rounds collect the frames it held back until it reports the end.
            drained_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
        }
    }
}

// Reads packets until one of the video track has gone to the decoder; false at the end of the file.
bool PlayerDecoder::readPacket() {
    PacketPtr packet = newPacket();
    for (;;) {
        if (demuxed_) return false;
        int rc = av_read_frame(input_.get(), packet.get());
        // A stop makes the blocked read fail through interrupted(), which counts as the end and
        // not as an error.
        if (rc == AVERROR_EOF || (rc < 0 && token_.stop_requested())) {
            demuxed_ = true;
            return false;
        }
        checked(rc);
        if (packet->stream_index == video_->index) {
            rc = avcodec_send_packet(decoder_.get(), packet.get());
            // A damaged packet is passed over as any player passes it over.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) checked(rc);
            // One packet need not yield a frame, since the decoder may hold it for reordering;
            // nextFrame() asks again.
            return true;
        }
        if (sound_ && packet->stream_index == sound_->stream->index && soundWanted_) decodeSound(*packet);
        av_packet_unref(packet.get());
    }
}

void PlayerDecoder::decodeSound(const AVPacket& packet) {
    Sound& s = *sound_;
    if (avcodec_send_packet(s.decoder.get(), &packet) < 0) return; // a bad sound packet is a moment of silence
    FramePtr frame = newFrame();
    while (avcodec_receive_frame(s.decoder.get(), frame.get()) == 0) {
        if (!s.resampler) {
            AVChannelLayout out;
            av_channel_layout_default(&out, s.format.channels);
            AVChannelLayout in;
            // Some files give only a number of channels without saying which they are; the usual
            // layout for that number is taken.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, frame->ch_layout.nb_channels);
            else av_channel_layout_copy(&in, &frame->ch_layout);
            int rc = swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_FLT, s.format.sampleRate, &in,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&in);
            if (rc < 0 || swr_init(s.resampler) < 0) {
                swr_free(&s.resampler);
                // Holds until setSoundWanted(true) is called again.
                soundWanted_ = false; // sound this machine cannot convert: the picture plays on silently
                return;
            }
        }
        std::int64_t ts = frame->best_effort_timestamp;
        SoundChunk chunk;
        chunk.time = ts == AV_NOPTS_VALUE ? 0 : static_cast<double>(ts) * av_q2d(s.stream->time_base) - origin_;
        // An upper bound in samples per channel, counting what the resampler still holds. With
        // stereo output a bound of 1056 reserves 2112 floats; if 1024 are made, the chunk is cut
        // to 2048.
        int capacity = swr_get_out_samples(s.resampler, frame->nb_samples);
        chunk.samples.resize(static_cast<size_t>(std::max(capacity, 0)) * static_cast<size_t>(s.format.channels));
        auto* out = reinterpret_cast<uint8_t*>(chunk.samples.data());
        int made = swr_convert(s.resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        // Nothing made can mean the resampler kept the input for the next call, so no empty chunk
        // is queued.
        if (made > 0) {
            chunk.samples.resize(static_cast<size_t>(made) * static_cast<size_t>(s.format.channels));
            chunks_.push_back(std::move(chunk));
        }
        av_frame_unref(frame.get());
    }
}

} // namespace shrinkwell::media
