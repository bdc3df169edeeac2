#pragma once
// Internal: the per-sample loops, built once per instruction set and chosen at run time.
#include "platform/vmaf/FeatureExtractor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace shrinkwell::vmaf::kernels {

// R101 edge: reflect without repeating the edge sample. Valid while |overshoot| < n.
inline int reflect(int i, int n) {
    if (i < 0) return -i;
    if (i >= n) return 2 * (n - 1) - i;
    return i;
}

// A decoded luma plane read as float rows (the 8-bit scale minus 128, as FeatureExtractor::load
// makes them), converted as the loops ask for them and kept in a ring of 32 rows: the first scale
// of VIF and the first wavelet level then need no float copy of the whole picture. The loops ask
// for at most 18 neighbouring rows at a time, which the ring holds all at once.
class LumaRows {
public:
    LumaRows(const LumaPlane& plane, std::vector<float>& buffer)
        : width(plane.width), height(plane.height), stride((plane.width + 15) & ~15), plane_(plane),
          buffer_(buffer) {
        buffer_.resize(static_cast<size_t>(ringSize * stride));
        tags_.fill(-1);
        scale_ = plane.bitDepth <= 8 ? 1.0f : 1.0f / static_cast<float>(1 << (plane.bitDepth - 8));
    }

    const int width;
    const int height;
    const std::ptrdiff_t stride;

    const float* row(int r) const {
        const int slot = r & (ringSize - 1);
        float* out = buffer_.data() + slot * stride;
        if (tags_[static_cast<size_t>(slot)] != r) {
            tags_[static_cast<size_t>(slot)] = r;
            const auto* base = static_cast<const uint8_t*>(plane_.data) + r * plane_.strideBytes;
            if (plane_.bitDepth <= 8) {
                for (int j = 0; j < width; ++j) out[j] = static_cast<float>(base[j]) - 128.0f;
            } else {
                const auto* src = reinterpret_cast<const uint16_t*>(base);
                for (int j = 0; j < width; ++j) out[j] = static_cast<float>(src[j]) * scale_ - 128.0f;
            }
        }
        return out;
    }

private:
    static constexpr int ringSize = 32;
    const LumaPlane& plane_;
    std::vector<float>& buffer_;
    mutable std::array<int, ringSize> tags_;
    float scale_ = 1;
};

// Detail-loss numerator and denominator per wavelet scale.
struct AdmSums {
    std::array<double, 4> num{};
    std::array<double, 4> den{};
};

struct Table {
    // VIF numerator and denominator sums of one scale, with the scale's kernel.
    void (*vifSums)(const FloatImage& x, const FloatImage& y, int scale, std::vector<float>& scratch, double& num,
                    double& den);
    // Low-pass with the kernel of `scale` and keep even rows and columns.
    void (*vifDecimate)(const FloatImage& in, int scale, FloatImage& out, std::vector<float>& scratch);
    // `work` keeps the wavelet pictures between calls, in its first four planes.
    AdmSums (*admSums)(const FloatImage& reference, const FloatImage& distorted, std::vector<FloatImage>& work,
                       std::vector<float>& scratch);
    // The same three, reading the decoded planes themselves.
    void (*vifSumsLuma)(const LumaRows& x, const LumaRows& y, std::vector<float>& scratch, double& num, double& den);
    void (*vifDecimateLuma)(const LumaRows& in, FloatImage& out, std::vector<float>& scratch);
    AdmSums (*admSumsLuma)(const LumaRows& reference, const LumaRows& distorted, std::vector<FloatImage>& work,
                           std::vector<float>& scratch);
    // Sum of absolute differences of two pictures of one size and depth, both low-passed.
    double (*motionSad)(const LumaPlane& a, const LumaPlane& b, std::vector<float>& scratch);
    // Luma to floats on the 8-bit scale minus 128, into a picture already of the plane's size.
    void (*loadLuma)(const LumaPlane& plane, FloatImage& out);
};

// The copies this processor runs, widest first.
std::vector<const Table*> availableTables();
// The widest of them.
const Table& table();

} // namespace shrinkwell::vmaf::kernels
