#include "platform/media/FrameGrab.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MovieReader.h"
#include "runtime/Cancellation.h"
#include "runtime/ReadOrAbsent.h"

#include <cmath>

namespace shrinkwell::media {

namespace {

// One video stream of a file, decoded from a time on, packet by packet.
class StillDecoder {
public:
    explicit StillDecoder(const std::filesystem::path& file) : input_(openInput(file)) {
        stream_ = firstVideoStream();
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (int(i) != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* parameters = stream()->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) throw MediaError(errorText(AVERROR_DECODER_NOT_FOUND));
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_) throw MediaError(errorText(AVERROR(ENOMEM)));
        checked(avcodec_parameters_to_context(decoder_.get(), parameters));
        decoder_->pkt_timebase = stream()->time_base;
        // Frame threads would hold back the first picture for as many packets as there are threads;
        // one still needs no more than the threads inside a frame.
        decoder_->thread_type = FF_THREAD_SLICE;
        decoder_->thread_count = 0;
        checked(avcodec_open2(decoder_.get(), codec, nullptr));
        if (input_->start_time != AV_NOPTS_VALUE) start_ = double(input_->start_time) / AV_TIME_BASE;
    }

    AVStream* stream() const { return input_->streams[stream_]; }

    // Moves to the key frame at or before `seconds`; a seek that fails leaves the start.
    void seek(double seconds) {
        if (seconds <= 0) return;
        auto target = std::int64_t(std::floor((seconds + start_) / av_q2d(stream()->time_base)));
        if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(decoder_.get());
    }

    // The next frame in presentation order, or null at the end; the token is checked per packet.
    FramePtr next(const std::stop_token& token) {
        FramePtr frame = newFrame();
        for (;;) {
            int rc = avcodec_receive_frame(decoder_.get(), frame.get());
            if (rc == 0) return frame;
            if (rc == AVERROR_EOF) return nullptr;
            if (rc != AVERROR(EAGAIN)) checked(rc);
            checkCancelled(token);
            PacketPtr packet = newPacket();
            rc = av_read_frame(input_.get(), packet.get());
            if (rc == AVERROR_EOF) {
                checked(avcodec_send_packet(decoder_.get(), nullptr));
                continue;
            }
            checked(rc);
            if (packet->stream_index != stream_) continue; // a discarded stream's packet can still come
            rc = avcodec_send_packet(decoder_.get(), packet.get());
            // A damaged packet is skipped as a player skips it; the next key frame decodes again.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) checked(rc);
        }
    }

    double seconds(const AVFrame& frame) const {
        std::int64_t ts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        if (ts == AV_NOPTS_VALUE) return 0;
        return double(ts) * av_q2d(stream()->time_base) - start_;
    }

private:
    int firstVideoStream() const {
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVStream* s = input_->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return int(i);
        }
        throw MediaError(errorText(AVERROR_STREAM_NOT_FOUND));
    }

    InputPtr input_;
    CodecPtr decoder_;
    int stream_ = -1;
    double start_ = 0;
};

// The frame shown at `time`: the last one starting at or before it, or the first one within the
// tolerance, which saves decoding the rest of the group of pictures.
FramePtr frameAt(StillDecoder& decoder, double time, double tolerance, const std::stop_token& token) {
    decoder.seek(time);
    FramePtr shown;
    while (FramePtr frame = decoder.next(token)) {
        double at = decoder.seconds(*frame);
        if (tolerance > 0 && std::abs(at - time) <= tolerance) return frame;
        if (at > time) return shown ? std::move(shown) : std::move(frame);
        shown = std::move(frame);
    }
    return shown;
}

} // namespace

std::optional<Bitmap> FrameGrab::at(const std::filesystem::path& file, Seconds time, int maxSide, Seconds tolerance,
                                    std::stop_token token) {
    keepLibavQuiet();
    auto grabbed = readOrAbsent([&]() -> std::optional<Bitmap> {
        StillDecoder decoder(file);
        FramePtr frame = frameAt(decoder, std::max(time.count(), 0.0), std::max(tolerance.count(), 0.0), token);
        if (!frame) return std::nullopt;
        DisplayFrameConverter converter(DisplayParameters::forStream(*decoder.stream(), maxSide));
        return converter.convert(*frame);
    });
    return grabbed ? *grabbed : std::nullopt;
}

std::optional<ShownSize> FrameGrab::firstFrameSize(const std::filesystem::path& file, std::stop_token token) {
    keepLibavQuiet();
    auto size = readOrAbsent([&]() -> std::optional<ShownSize> {
        StillDecoder decoder(file);
        FramePtr frame = decoder.next(token);
        if (!frame) return std::nullopt;
        return DisplayFrameConverter(DisplayParameters::forStream(*decoder.stream(), 0)).shownSize(*frame);
    });
    return size ? *size : std::nullopt;
}

std::vector<std::string> FrameGrab::ffmpegArguments(const std::filesystem::path& input, int width,
                                                    std::optional<Seconds> duration, const std::filesystem::path& output) {
    bool pastOneSecond = duration && std::isfinite(duration->count()) && *duration >= Seconds{1};
    return {"-hide_banner", "-nostdin", "-y", "-v", "error", "-ss", pastOneSecond ? "1" : "0", "-i", input.string(),
            "-frames:v", "1", "-vf", "scale=" + std::to_string(width) + ":-2", output.string()};
}

} // namespace shrinkwell::media
