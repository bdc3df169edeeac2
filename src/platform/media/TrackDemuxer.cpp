/*
 * Hands out the packets of one stream. The constructor opens the file and seeks near the start of
 * the range, then next() reads forward until the file ends. The end of the range is not applied
 * here; range() passes it on to the reader of the packets.
 */
#include "platform/media/TrackDemuxer.h"

#include "platform/media/MediaInput.h"
#include "platform/media/MovieReader.h"

#include <cmath>

namespace shrinkwell::media {

TrackDemuxer::TrackDemuxer(const std::filesystem::path& file, int stream, std::optional<TimeRange> range)
    : input_(openInput(file)), stream_(stream), range_(range) {
    if (stream < 0 || static_cast<unsigned>(stream) >= input_->nb_streams) throw MediaError(errorText(AVERROR_STREAM_NOT_FOUND));
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (static_cast<int>(i) != stream) input_->streams[i]->discard = AVDISCARD_ALL;
    if (range && range->start > Seconds::zero()) {
        // Rounding down and seeking backward both land at or before the start: 1.5 s in a time
        // base of 1/1024 gives tick 1536.
        auto target = static_cast<std::int64_t>(std::floor(range->start.count() / av_q2d(this->stream()->time_base)));
        // A seek that fails leaves the reader at the start; the outputs skip what lies before the range.
        av_seek_frame(input_.get(), stream, target, AVSEEK_FLAG_BACKWARD);
    }
}

PacketPtr TrackDemuxer::next() {
    PacketPtr packet = newPacket();
    for (;;) {
        int rc = av_read_frame(input_.get(), packet.get());
        if (rc == AVERROR_EOF) return nullptr;
        checked(rc);
        if (packet->stream_index == stream_) return packet;
        // The packet is filled again on the next round, so its data must be let go first.
        av_packet_unref(packet.get());
    }
}

double TrackDemuxer::seconds(std::int64_t ts) const {
    return static_cast<double>(ts) * av_q2d(stream()->time_base);
}

} // namespace shrinkwell::media
