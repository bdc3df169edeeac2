#pragma once
// Internal: the hot loops, compiled with vectorisation flags and a wide-vector clone chosen at
// run time where the processor has it.
#include "platform/vmaf/FeatureExtractor.h"

#include <vector>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SHRINKWELL_VMAF_HOT __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SHRINKWELL_VMAF_HOT
#endif

namespace shrinkwell::vmaf::kernels {

// R101 edge: reflect without repeating the edge sample. Valid while |overshoot| < n.
inline int reflect(int i, int n) {
    if (i < 0) return -i;
    if (i >= n) return 2 * (n - 1) - i;
    return i;
}

// VIF numerator and denominator sums of one scale, with the scale's kernel.
void vifSums(const FloatImage& x, const FloatImage& y, int scale, std::vector<float>& scratch, double& num,
             double& den);
// Low-pass with the kernel of `scale` and keep even rows and columns.
void vifDecimate(const FloatImage& in, int scale, FloatImage& out, std::vector<float>& scratch);

} // namespace shrinkwell::vmaf::kernels

namespace shrinkwell::vmaf::kernels {

// Detail-loss measure: numerator and denominator per wavelet scale. `work` holds scratch
// pictures between calls.
struct AdmSums {
    std::array<double, 4> num{};
    std::array<double, 4> den{};
};
AdmSums admSums(const FloatImage& reference, const FloatImage& distorted, std::vector<FloatImage>& work,
                std::vector<float>& scratch);

void motionBlur(const FloatImage& in, FloatImage& out, std::vector<float>& scratch);
double sumAbsoluteDifference(const FloatImage& a, const FloatImage& b);

} // namespace shrinkwell::vmaf::kernels
