#pragma once
// Turns decoded video frames into what a screen shows: 8-bit RGBA in sRGB, turned and mirrored as
// the track's display matrix says, fitted into a maximum side, with HDR (PQ, HLG) tone-mapped to SDR.
// Every still and every player frame goes through it, so an original and its copy are shown alike.
//
// Tone mapping, one curve for both HDR transfers:
// - PQ gives absolute light; HLG is taken to display light for a 1000-nit display (BT.2100 OOTF,
//   system gamma 1.2), which puts its reference white (75% signal) at 203 nits like PQ's.
// - BT.2020 primaries are converted to BT.709 in linear light.
// - Light is measured against HDR reference white, x = nits / 203, and the largest of R, G and B is
//   mapped: below the knee k = 0.5 it is kept; above it rolls off as
//   y = k + (x - k) / (1 + (P - 1)(x - k) / ((1 - k)(P - k))), where P = peak / 203, which is smooth
//   at the knee and reaches 1 (SDR white) at the peak. The peak is 1000 nits, or the stream's
//   mastering or content light level when it says so. R, G and B are scaled together, so hues stay.
// - The result is written with the sRGB curve.
// A Dolby Vision 8.4 stream is shown as its HLG base layer (its RPU is not applied).
#include "platform/image/Bitmap.h"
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
    struct Curves;
    ShownSize fittedSize(const AVFrame& frame) const;
    // RGBA64 in the frame's HDR encoding, already fitted, into 8-bit sRGB `out` of the same size.
    void toneMap(const std::vector<std::uint16_t>& wide, AVColorTransferCharacteristic transfer,
                 AVColorPrimaries primaries, Bitmap& out);

    DisplayParameters parameters_;
    ScalePtr scale_;
    std::shared_ptr<const Curves> curves_;
    AVColorTransferCharacteristic curvesTransfer_ = AVCOL_TRC_UNSPECIFIED;
};

} // namespace shrinkwell::media
