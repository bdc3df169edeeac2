#pragma once
// Turns decoded video frames into what a screen shows: 8-bit RGBA in sRGB, turned and mirrored as
// the track's display matrix says, fitted into a maximum side, with HDR (PQ, HLG) tone-mapped to SDR.
// Every still and every player frame goes through it, so an original and its copy are shown alike.
// HDR is tone-mapped as HdrToneMap describes.
// A Dolby Vision 8.4 stream is shown as its HLG base layer (its RPU is not applied).
#include "platform/image/Bitmap.h"
#include "platform/media/HdrToneMap.h"
#include "platform/media/Libav.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace shrinkwell::media {

struct ShownSize {
    int width = 0;
    int height = 0;
};

// How a stream's frames are to be shown; `forStream` reads it from a demuxed stream.
struct DisplayParameters {
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // The display matrix as an EXIF orientation (1-8): 6 a quarter turn clockwise, 2 mirrored, ...
    int orientation = 1;
    double peakNits = 1000; // the brightest light PQ frames are mapped from
    int maxSide = 0;        // the longest side of the result, never enlarged; 0 keeps the frame's size

    // The stream's colour tags, display matrix, Dolby Vision base layer and light levels.
    static DisplayParameters forStream(const AVStream& stream, int maxSide);
};

// The EXIF orientation (1-8) a display matrix stands for; 1 when it is not a quarter-turn multiple.
int orientationOfDisplayMatrix(const std::int32_t matrix[9]);

class DisplayFrameConverter {
public:
    explicit DisplayFrameConverter(DisplayParameters parameters);

    // The frame as shown: 4 channels, 8 bits, sRGB, in display orientation, alpha kept (255 when
    // the frame has none). A frame's own colour tags win over the stream's. Throws MediaError when
    // the frame's format cannot be converted. Not thread-safe: one converter per thread.
    Bitmap convert(const AVFrame& frame);

    // The size `convert` gives the frame: pixel aspect applied, fitted, then turned.
    ShownSize shownSize(const AVFrame& frame) const;

    void setMaxSide(int maxSide) { parameters_.maxSide = maxSide; }
    const DisplayParameters& parameters() const { return parameters_; }

private:
    ShownSize fittedSize(const AVFrame& frame) const;

    DisplayParameters parameters_;
    ScalePtr scale_;
    FramePtr scaled_; // an HDR frame fitted, before its tone map; kept for the next frame
    std::unique_ptr<HdrToneMap> toneMap_;
};

} // namespace shrinkwell::media
