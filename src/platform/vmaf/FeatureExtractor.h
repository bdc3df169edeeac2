#pragma once
// The elementary VMAF features of one pair of luma planes.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace shrinkwell::vmaf {

namespace kernels {
struct Table;
}

// One luma plane as the decoder hands it over: 8-bit samples in bytes, deeper ones in
// 16-bit little-endian words.
struct LumaPlane {
    const void* data = nullptr;
    std::ptrdiff_t strideBytes = 0;
    int width = 0;
    int height = 0;
    int bitDepth = 8;
};

// Memory for one picture plane of `bytes` (rounded up on return): whole huge pages when the plane
// fills most of one, so its first touch costs one page fault instead of hundreds. Free with
// std::free. Throws std::bad_alloc.
void* allocatePlane(std::size_t& bytes);

// A plane of floats on the 8-bit scale, rows padded to a multiple of 16 samples (the widest
// vector). Shrinking keeps the memory; large planes sit on huge pages, which spares the many
// page faults a fresh comparison process would otherwise take on its first frame. Fresh memory
// is left as it comes: the loops read the padding past a row's end only into vector lanes whose
// results they drop, so zeroing whole planes up front would only make start-up slower.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    void resize(int w, int h);
    float* row(int y) { return data_.get() + y * stride; }
    const float* row(int y) const { return data_.get() + y * stride; }

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::unique_ptr<float[], Free> data_;
    std::size_t capacity_ = 0;
};

// Smallest picture side the features are defined for (the coarsest VIF and wavelet scales
// need a few samples).
inline constexpr int minimumSide = 34;

struct FrameFeatures {
    double adm2 = 0;
    std::array<double, 4> admScale{};
    std::array<double, 4> vif{};
};

// The per-frame feature computations. Holds working memory, so use one per thread.
class FeatureExtractor {
public:
    // `kernels` picks one instruction-set copy of the loops; by default the widest available.
    explicit FeatureExtractor(const kernels::Table* kernels = nullptr);

    // Converts luma to floats on the 8-bit scale with 128 subtracted (values in [-128, 128)).
    static void load(const LumaPlane& plane, FloatImage& out);

    // VIF at four scales and ADM between a reference and a distorted picture of one size.
    FrameFeatures compare(const FloatImage& reference, const FloatImage& distorted);
    // The same straight from decoded planes of one size and depth, without a float copy of either
    // picture; the features are those of the loaded pictures (to the last bits of a float sum).
    FrameFeatures compare(const LumaPlane& reference, const LumaPlane& distorted);

    // Motion between two reference pictures of one size and depth: the mean absolute difference
    // of their low-passed pictures.
    static double motion(const LumaPlane& current, const LumaPlane& previous);

private:
    template <typename Image>
    FrameFeatures compareImages(const Image& reference, const Image& distorted);

    const kernels::Table& kernels_;
    std::vector<float> referenceRows_, distortedRows_;
    std::vector<FloatImage> planes_; // reduced pictures of both inputs, shared by VIF and ADM
    std::vector<float> scratch_;
};

} // namespace shrinkwell::vmaf
