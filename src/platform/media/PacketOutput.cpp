#include "platform/media/PacketOutput.h"

#include <algorithm>

namespace shrinkwell::media {

PacketOutput::PacketOutput(const std::filesystem::path& file, int stream, std::optional<TimeRange> range)
    : demuxer_(file, stream, range) {}

PacketPtr PacketOutput::next() {
    while (!ended_) {
        PacketPtr packet = demuxer_.next();
        if (!packet) break;
        const auto& range = demuxer_.range();
        if (!range || packet->pts == AV_NOPTS_VALUE) return packet;
        double start = demuxer_.seconds(packet->pts);
        double length = demuxer_.seconds(packet->duration);
        if (start >= (range->start + range->duration).count()) break;
        // Samples that end before the range are read past, as the seek lands on a key sample.
        if (start + std::max(length, 1e-6) > range->start.count()) return packet;
    }
    ended_ = true;
    return nullptr;
}

} // namespace shrinkwell::media
