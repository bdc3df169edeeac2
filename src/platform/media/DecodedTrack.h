#pragma once
// Decodes one track of a file, handing out the frames that fall in a time range, in presentation
// order. The base of the decoded video and audio outputs.
#include "platform/media/TrackDemuxer.h"

namespace shrinkwell::media {

class DecodedTrack {
public:
    // Throws MediaError when the track has no decoder here or the decoder cannot be opened.
    DecodedTrack(const std::filesystem::path& file, int stream, std::optional<TimeRange> range);

    // The next frame (time stamps in the stream's time base, `time_base` set), or null at the end.
    // Throws MediaError when the data cannot be decoded.
    FramePtr next();
    const AVStream* stream() const { return demuxer_.stream(); }
    const AVCodecContext* decoder() const { return decoder_.get(); }

private:
    bool inRange(const AVFrame& frame);

    TrackDemuxer demuxer_;
    CodecPtr decoder_;
    bool drained_ = false, ended_ = false;
};

} // namespace shrinkwell::media
