#pragma once
// Internal: the per-sample loops, built once per instruction set and chosen at run time.
#include "platform/vmaf/FeatureExtractor.h"

#include <array>
#include <vector>

namespace shrinkwell::vmaf::kernels {

// R101 edge: reflect without repeating the edge sample. Valid while |overshoot| < n.
inline int reflect(int i, int n) {
    if (i < 0) return -i;
    if (i >= n) return 2 * (n - 1) - i;
    return i;
}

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
    // `work` keeps the wavelet pictures between calls.
    AdmSums (*admSums)(const FloatImage& reference, const FloatImage& distorted, std::vector<FloatImage>& work,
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
