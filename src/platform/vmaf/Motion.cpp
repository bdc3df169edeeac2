// Motion: mean absolute difference of consecutive low-passed reference pictures.
#include "platform/vmaf/Kernels.h"

#include <cmath>

namespace shrinkwell::vmaf::kernels {

namespace {
// The taps are symmetric and add up to exactly 1, so flat areas keep their level.
constexpr float blurTaps[5] = {3571.0f / 65536, 16004.0f / 65536, 26386.0f / 65536, 16004.0f / 65536,
                               3571.0f / 65536};
}

// Filters vertically into tmp, then horizontally into out. The two images must be distinct, since
// later rows still read the unfiltered rows above them.
SHRINKWELL_VMAF_HOT
void motionBlur(const FloatImage& in, FloatImage& out, std::vector<float>& scratch) {
    const int w = in.width, h = in.height;
    out.resize(w, h);
    scratch.resize(static_cast<size_t>(in.stride + 8));
    // Leaves room for the two samples before column 0.
    float* tmp = scratch.data() + 2;
    for (int i = 0; i < h; ++i) {
        const float* r0 = in.row(reflect(i - 2, h));
        const float* r1 = in.row(reflect(i - 1, h));
        const float* r2 = in.row(i);
        const float* r3 = in.row(reflect(i + 1, h));
        const float* r4 = in.row(reflect(i + 2, h));
        for (int j = 0; j < w; ++j)
            tmp[j] = blurTaps[0] * r0[j] + blurTaps[1] * r1[j] + blurTaps[2] * r2[j] + blurTaps[3] * r3[j] +
                     blurTaps[4] * r4[j];
        // Same edge rule as reflect: column w takes w - 2 and w + 1 takes w - 3, so w must be at
        // least 3.
        tmp[-1] = tmp[1];
        tmp[-2] = tmp[2];
        tmp[w] = tmp[w - 2];
        tmp[w + 1] = tmp[w - 3];
        float* o = out.row(i);
        for (int j = 0; j < w; ++j)
            o[j] = blurTaps[0] * tmp[j - 2] + blurTaps[1] * tmp[j - 1] + blurTaps[2] * tmp[j] +
                   blurTaps[3] * tmp[j + 1] + blurTaps[4] * tmp[j + 2];
    }
}

// Returns the plain sum, not a mean, and takes the size from a, so b must be at least as large.
// Row sums in float go into a double total to limit rounding.
SHRINKWELL_VMAF_HOT
double sumAbsoluteDifference(const FloatImage& a, const FloatImage& b) {
    double total = 0;
    for (int i = 0; i < a.height; ++i) {
        const float* x = a.row(i);
        const float* y = b.row(i);
        float s = 0;
        for (int j = 0; j < a.width; ++j) s += std::fabs(x[j] - y[j]);
        total += s;
    }
    return total;
}

} // namespace shrinkwell::vmaf::kernels
