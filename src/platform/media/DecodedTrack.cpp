/*
 * Decodes one stream of a file into frames, optionally limited to a time range. next asks the
 * decoder for a frame first and feeds it a packet only when it has none; inRange filters the
 * result and ends the track once a frame starts at or past the range's end.
 */
#include "platform/media/DecodedTrack.h"

#include <algorithm>

namespace shrinkwell::media {

DecodedTrack::DecodedTrack(const std::filesystem::path& file, int stream, std::optional<TimeRange> range)
    : demuxer_(file, stream, range) {
    const AVCodecParameters* parameters = demuxer_.stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) throw MediaError(errorText(AVERROR_DECODER_NOT_FOUND));
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_) throw MediaError(errorText(AVERROR(ENOMEM)));
    checked(avcodec_parameters_to_context(decoder_.get(), parameters));
    decoder_->pkt_timebase = demuxer_.stream()->time_base;
    decoder_->thread_count = 0; // as many as libav finds useful
    checked(avcodec_open2(decoder_.get(), codec, nullptr));
}

// Keeps a frame that merely overlaps the start: for a range from 2 s, one at 1.98 s lasting 0.04 s
// stays. The tiny minimum length keeps a frame of no duration that starts exactly at 2 s. Frames
// without a time stamp pass.
bool DecodedTrack::inRange(const AVFrame& frame) {
    const auto& range = demuxer_.range();
    if (!range || frame.best_effort_timestamp == AV_NOPTS_VALUE) return true;
    double start = demuxer_.seconds(frame.best_effort_timestamp);
    double length = demuxer_.seconds(frame.pkt_duration);
    if (start >= (range->start + range->duration).count()) ended_ = true;
    return !ended_ && start + std::max(length, 1e-6) > range->start.count();
}

FramePtr DecodedTrack::next() {
    FramePtr frame = newFrame();
    while (!ended_) {
        int rc = avcodec_receive_frame(decoder_.get(), frame.get());
        if (rc == 0) {
            if (!inRange(*frame)) {
                av_frame_unref(frame.get());
                continue;
            }
            frame->pts = frame->best_effort_timestamp;
            frame->time_base = demuxer_.stream()->time_base;
            return frame;
        }
        if (rc == AVERROR_EOF) break;
        if (rc != AVERROR(EAGAIN)) checked(rc);
        // The decoder was already flushed, so there is nothing left to feed it.
        if (drained_) break;
        PacketPtr packet = demuxer_.next();
        if (!packet) {
            drained_ = true;
            // A null packet makes the decoder release the frames it still holds, which the next
            // rounds collect.
            checked(avcodec_send_packet(decoder_.get(), nullptr));
            continue;
        }
        rc = avcodec_send_packet(decoder_.get(), packet.get());
        // A damaged packet is skipped the way a player skips it; the copy's checks catch the loss.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) checked(rc);
    }
    ended_ = true;
    return nullptr;
}

} // namespace shrinkwell::media
