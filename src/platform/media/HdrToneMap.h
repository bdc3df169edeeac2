#pragma once
// HDR video samples (PQ or HLG) made into 8-bit sRGB pixels, a row at a time, through look-up tables
// built once per stream and plain loops the compiler vectorises. One curve for both HDR transfers:
// - PQ gives absolute light; HLG is taken to display light for a 1000-nit display (BT.2100 OOTF,
//   system gamma 1.2), which puts its reference white (75% signal) at 203 nits like PQ's.
// - BT.2020 primaries are converted to BT.709 in linear light.
// - Light is measured against HDR reference white, x = nits / 203, and the largest of R, G and B is
//   mapped: below the knee k = 0.5 it is kept; above it rolls off as
//   y = k + (x - k) / (1 + (P - 1)(x - k) / ((1 - k)(P - k))), where P = peak / 203, which is smooth
//   at the knee and reaches 1 (SDR white) at the peak. The peak is 1000 nits, or the stream's
//   mastering or content light level when it says so. R, G and B are scaled together, so hues stay.
// - The result is written with the sRGB curve.
#include "platform/media/Libav.h"

#include <array>
#include <cstdint>

namespace shrinkwell::media {

class HdrToneMap {
public:
    // How the 16-bit samples handed to `row` encode colour: Y'CbCr with the stream's matrix and range
    // (the range as 16-bit video levels, 4096-60160 for luma), or R'G'B' when `matrix` is RGB.
    struct Input {
        AVColorTransferCharacteristic transfer = AVCOL_TRC_SMPTE2084;
        AVColorPrimaries primaries = AVCOL_PRI_BT2020;
        AVColorSpace matrix = AVCOL_SPC_BT2020_NCL;
        bool fullRange = false;
        double peakNits = 1000; // PQ only: the brightest light that maps to SDR white
        bool operator==(const Input&) const = default;
    };

    explicit HdrToneMap(Input input);

    // `width` pixels from planes in the order Y, Cb, Cr (or G, B, R for RGB), with alpha when given,
    // into RGBA `out`.
    void row(const std::uint16_t* const planes[3], const std::uint16_t* alpha, int width, std::uint8_t* out) const;

    const Input& input() const { return input_; }

private:
    static constexpr int levels = 4096;
    Input input_;
    bool hlg_ = false, wideGamut_ = false, rgb_ = false;
    float bend_ = 0;
    // Y'CbCr to R'G'B': the 16-bit sample's offset and scale per component, and the matrix.
    float lumaOffset_ = 0, lumaScale_ = 0, chromaOffset_ = 0, chromaScale_ = 0;
    float crToR_ = 0, cbToG_ = 0, crToG_ = 0, cbToB_ = 0;
    std::array<float, levels> linear_{};      // signal to PQ nits / 203, or HLG scene light
    std::array<float, levels> hlgGain_{};     // HLG OOTF gain 1000 · Ys^0.2 / 203, over scene luminance
    std::array<std::uint8_t, levels> srgb_{}; // linear 0...1 to 8-bit sRGB
};

} // namespace shrinkwell::media
