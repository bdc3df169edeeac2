#pragma once
// The decoded frames of a video track in two-plane 4:2:0 video range, 8-bit (NV12) or 10-bit in
// 16-bit words (P010): what the encoders take. Full-range samples are brought into video range;
// the primaries, transfer, matrix and HDR side data travel with each frame.
#include "platform/media/DecodedTrack.h"
#include "platform/media/HlgConversion.h"

#include <optional>

namespace shrinkwell::media {

class VideoFrameOutput {
public:
    struct Options {
        bool tenBit = false;
        // PQ frames become HLG frames (the export's HDR copies are HLG).
        bool pqToHlg = false;
    };
    VideoFrameOutput(const std::filesystem::path& file, int stream, std::optional<TimeRange> range, Options options);

    // The next converted frame, or null at the end. Throws MediaError on undecodable data.
    FramePtr next();
    const AVStream* stream() const { return track_.stream(); }
    AVPixelFormat pixelFormat() const { return options_.tenBit ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12; }

private:
    // What the conversion was set up for.
    struct Input {
        int width = 0, height = 0, format = AV_PIX_FMT_NONE;
        bool fullRange = false;
        bool operator==(const Input&) const = default;
    };
    ScalePtr converter(const AVFrame& frame, bool fullRange) const;
    FramePtr toVideoRange(const AVFrame& frame);

    DecodedTrack track_;
    Options options_;
    ScalePtr scale_;
    Input input_;
    std::optional<HlgConversion> hlg_;
};

} // namespace shrinkwell::media
