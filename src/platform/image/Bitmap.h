#pragma once
// A decoded picture in memory: interleaved grey, grey+alpha, RGB or RGBA samples of 8 or 16 bits,
// with the colour profile it is in. Pixels are always in their stored orientation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace shrinkwell {

struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 3;          // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int bitsPerComponent = 8;  // 8, or up to 16 held in 16-bit samples (native byte order)
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> icc; // empty: sRGB

    int bytesPerSample() const { return bitsPerComponent > 8 ? 2 : 1; }
    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(channels) * std::size_t(bytesPerSample()); }
    bool hasAlpha() const { return channels == 2 || channels == 4; }
    bool isRGB() const { return channels >= 3; }
};

// Where a decoder writes an 8-bit Y'CbCr 4:2:0 picture held by someone else: plane 0 is Y' (width ×
// height), 1 and 2 are Cb and Cr (half the width and the height, rounded up).
struct YCbCrPlanes {
    int width = 0;
    int height = 0;
    std::array<std::uint8_t*, 3> data{};
    std::array<std::size_t, 3> strides{};
};

// A Lanczos (3-lobe) resample to exactly `width` x `height`, reading clamped edge pixels and leaving
// the colours as they are. Nothing when the sizes are not positive or the resampler fails.
std::optional<Bitmap> resampledLanczos(const Bitmap& image, int width, int height);

// The picture turned as EXIF orientation `orientation` says a viewer shows it (6: a quarter turn
// clockwise). Values outside 1-8 return the picture unchanged.
Bitmap oriented(const Bitmap& image, int orientation);

// The orientation that undoes `orientation`: the quarter turns swap, the rest are their own inverses.
inline int inverseOrientation(int orientation) { return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation; }

// 8-bit samples (16-bit ones scaled down), same channels.
Bitmap eightBit(const Bitmap& image);

} // namespace shrinkwell
