#pragma once
// A track's samples exactly as stored, within a time range: for tracks written unchanged.
#include "platform/media/TrackDemuxer.h"

namespace shrinkwell::media {

class PacketOutput {
public:
    PacketOutput(const std::filesystem::path& file, int stream, std::optional<TimeRange> range);
    // The next sample in decode order, or null after the last one in the range.
    PacketPtr next();
    const AVStream* stream() const { return demuxer_.stream(); }

private:
    TrackDemuxer demuxer_;
    bool ended_ = false;
};

} // namespace shrinkwell::media
