#include "platform/vmaf/FeatureExtractor.h"

#include "platform/vmaf/Kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <sys/mman.h>

namespace shrinkwell::vmaf {

void FloatImage::Free::operator()(float* p) const { std::free(p); }

void* allocatePlane(std::size_t& bytes) {
    constexpr std::size_t hugePage = 2u << 20;
    bytes = std::max<std::size_t>(bytes, 64);
    // A part just short of a huge page (half of 1080p in floats, an 8-bit 1080p luma plane) takes
    // a whole one, for a few percent more memory. A shorter part past the last whole huge page
    // (the few rows by which a 10-bit 1080p or a 4K luma plane exceeds whole ones) stays on small
    // pages: a huge page there would be zeroed and kept whole for them.
    std::size_t whole = bytes / hugePage * hugePage;
    if (bytes - whole >= hugePage - hugePage / 16) whole += hugePage;
    const std::size_t alignment = whole > 0 ? hugePage : 64;
    bytes = std::max(whole, (bytes + 63) / 64 * 64);
    void* memory = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (!memory) throw std::bad_alloc();
    if (whole > 0) madvise(memory, whole, MADV_HUGEPAGE);
    return memory;
}

void FloatImage::resize(int w, int h) {
    if (w == width && h == height) return;
    width = w;
    height = h;
    stride = (w + 15) & ~15;
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    if (needed <= capacity_) return;
    std::size_t bytes = needed * sizeof(float);
    void* memory = allocatePlane(bytes);
    data_.reset(static_cast<float*>(memory));
    capacity_ = bytes / sizeof(float);
}

FeatureExtractor::FeatureExtractor(const kernels::Table* kernels)
    : kernels_(kernels ? *kernels : kernels::table()), planes_(6) {}

void FeatureExtractor::load(const LumaPlane& plane, FloatImage& out) {
    out.resize(plane.width, plane.height);
    kernels::table().loadLuma(plane, out);
}

// The full-size pictures are read only by the first VIF scale, the first decimation and the first
// wavelet level; the table has a copy of each for floats and one for decoded planes.
template <typename Image>
FrameFeatures FeatureExtractor::compareImages(const Image& reference, const Image& distorted) {
    FrameFeatures features;
    double num = 0, den = 0;
    // VIF's reduced pictures of scale s (from 1) are planes 2s - 2 and 2s - 1.
    auto refScale = [&](int scale) -> FloatImage& { return planes_[static_cast<size_t>(2 * scale - 2)]; };
    auto disScale = [&](int scale) -> FloatImage& { return planes_[static_cast<size_t>(2 * scale - 1)]; };
    if constexpr (std::is_same_v<Image, FloatImage>) {
        kernels_.vifSums(reference, distorted, 0, scratch_, num, den);
        kernels_.vifDecimate(reference, 1, refScale(1), scratch_);
        kernels_.vifDecimate(distorted, 1, disScale(1), scratch_);
    } else {
        kernels_.vifSumsLuma(reference, distorted, scratch_, num, den);
        kernels_.vifDecimateLuma(reference, refScale(1), scratch_);
        kernels_.vifDecimateLuma(distorted, disScale(1), scratch_);
    }
    features.vif[0] = num / den;
    for (int scale = 1; scale < 4; ++scale) {
        if (scale > 1) {
            kernels_.vifDecimate(refScale(scale - 1), scale, refScale(scale), scratch_);
            kernels_.vifDecimate(disScale(scale - 1), scale, disScale(scale), scratch_);
        }
        kernels_.vifSums(refScale(scale), disScale(scale), scale, scratch_, num, den);
        features.vif[scale] = num / den;
    }

    // The wavelet's approximations (half and quarter size, like VIF's first two scales) go into
    // the same planes, which VIF no longer needs: a thread's working set is half as large.
    kernels::AdmSums adm;
    if constexpr (std::is_same_v<Image, FloatImage>) adm = kernels_.admSums(reference, distorted, planes_, scratch_);
    else adm = kernels_.admSumsLuma(reference, distorted, planes_, scratch_);
    num = 0;
    den = 0;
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

FrameFeatures FeatureExtractor::compare(const FloatImage& reference, const FloatImage& distorted) {
    return compareImages(reference, distorted);
}

FrameFeatures FeatureExtractor::compare(const LumaPlane& reference, const LumaPlane& distorted) {
    return compareImages(kernels::LumaRows(reference, referenceRows_), kernels::LumaRows(distorted, distortedRows_));
}

double FeatureExtractor::motion(const LumaPlane& current, const LumaPlane& previous) {
    thread_local std::vector<float> scratch;
    return kernels::table().motionSad(current, previous, scratch) / (static_cast<double>(current.width) * current.height);
}

} // namespace shrinkwell::vmaf
