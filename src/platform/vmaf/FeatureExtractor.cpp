#include "platform/vmaf/FeatureExtractor.h"

#include "platform/vmaf/Kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace shrinkwell::vmaf {

void FloatImage::Free::operator()(float* p) const { std::free(p); }

void FloatImage::resize(int w, int h) {
    if (w == width && h == height) return;
    width = w;
    height = h;
    stride = (w + 15) & ~15;
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    if (needed <= capacity_) return;
    constexpr std::size_t hugePage = 2u << 20;
    std::size_t bytes = std::max<std::size_t>(needed * sizeof(float), 64);
    const std::size_t alignment = bytes >= hugePage ? hugePage : 64;
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, bytes);
    if (!memory) throw std::bad_alloc();
    if (alignment == hugePage) madvise(memory, bytes, MADV_HUGEPAGE);
    data_.reset(static_cast<float*>(memory));
    capacity_ = bytes / sizeof(float);
}

FeatureExtractor::FeatureExtractor(const kernels::Table* kernels) : kernels_(kernels ? *kernels : kernels::table()) {}

void FeatureExtractor::load(const LumaPlane& plane, FloatImage& out) {
    out.resize(plane.width, plane.height);
    kernels::table().loadLuma(plane, out);
}

FrameFeatures FeatureExtractor::compare(const FloatImage& reference, const FloatImage& distorted) {
    FrameFeatures features;
    const FloatImage* x = &reference;
    const FloatImage* y = &distorted;
    for (int scale = 0; scale < 4; ++scale) {
        if (scale > 0) {
            kernels_.vifDecimate(*x, scale, refScales_[scale - 1], scratch_);
            kernels_.vifDecimate(*y, scale, disScales_[scale - 1], scratch_);
            x = &refScales_[scale - 1];
            y = &disScales_[scale - 1];
        }
        double num = 0, den = 0;
        kernels_.vifSums(*x, *y, scale, scratch_, num, den);
        features.vif[scale] = num / den;
    }

    auto adm = kernels_.admSums(reference, distorted, bands_, scratch_);
    double num = 0, den = 0;
    for (int level = 0; level < 4; ++level) {
        num += adm.num[level];
        den += adm.den[level];
        features.admScale[level] = adm.num[level] / adm.den[level];
    }
    const double epsilon = 1e-10 * reference.width * reference.height / (1920.0 * 1080.0);
    if (num < epsilon) num = 0;
    if (den < epsilon) den = 0;
    features.adm2 = den == 0 ? 1.0 : num / den;
    return features;
}

double FeatureExtractor::motion(const LumaPlane& current, const LumaPlane& previous) {
    thread_local std::vector<float> scratch;
    return kernels::table().motionSad(current, previous, scratch) / (static_cast<double>(current.width) * current.height);
}

} // namespace shrinkwell::vmaf
