#pragma once
// Reads the packets of one stream of a file, from a time range's start on; the other streams are
// discarded. Each track output has its own, as each platform track output reads on its own.
#include "platform/media/Libav.h"
#include "platform/media/MediaAsset.h"

#include <filesystem>
#include <optional>

namespace shrinkwell::media {

class TrackDemuxer {
public:
    // Throws MediaError when the file or the stream cannot be opened.
    TrackDemuxer(const std::filesystem::path& file, int stream, std::optional<TimeRange> range);

    // The next packet of the stream, or null at the end of the file.
    PacketPtr next();

    AVStream* stream() const { return input_->streams[stream_]; }
    // Seconds of the stream's time stamp `ts` relative to the file's time zero.
    double seconds(std::int64_t ts) const;
    const std::optional<TimeRange>& range() const { return range_; }

private:
    InputPtr input_;
    int stream_;
    std::optional<TimeRange> range_;
};

} // namespace shrinkwell::media
