// Every instruction-set copy of the per-sample loops computes the same features.
#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using namespace shrinkwell::vmaf;

namespace {

// A diagonal ramp with noise from -32 to 31, plus a further 0 to spread. The sum can run from -32
// to 270 at spread 40, hence the clamp before narrowing to a byte. The same seed gives the same
// picture, which lets a test build the float image and the raw plane separately and still compare
// them.
std::vector<uint8_t> noisySamples(int w, int h, unsigned seed, int spread) {
    std::mt19937 random(seed);
    std::vector<uint8_t> samples(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples[static_cast<size_t>(y * w + x)] =
                static_cast<uint8_t>(std::clamp((x * 5 + y * 3) % 200 + static_cast<int>(random() % 64) - 32 +
                                                    static_cast<int>(random() % static_cast<unsigned>(spread + 1)), 0, 255));
    return samples;
}

// The same picture as noisySamples gives for these arguments, in the extractor's float form. The
// plane is listed as data, stride in bytes, width, height and bit depth; at 8 bits the stride
// equals the width.
FloatImage noisy(int w, int h, unsigned seed, int spread) {
    auto samples = noisySamples(w, h, seed, spread);
    FloatImage image;
    FeatureExtractor::load({samples.data(), w, w, h, 8}, image);
    return image;
}

// Motion as defined: each picture low-passed on its own (5 taps, edges reflected), then the sum
// of absolute differences, in doubles.
template <typename T>
double blurredDifference(const std::vector<T>& a, const std::vector<T>& b, int w, int h, double scale) {
    // The taps add up to 65536 / 65536, so a flat picture keeps its level and only real
    // differences count.
    const double taps[5] = {3571 / 65536.0, 16004 / 65536.0, 26386 / 65536.0, 16004 / 65536.0, 3571 / 65536.0};
    // Filters columns into v, then rows into out. Both start at zero because the loops accumulate,
    // and the scale is applied in the first pass only; applying it in both would square it.
    auto blur = [&](const std::vector<T>& in) {
        std::vector<double> v(in.size()), out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 5; ++k)
                    v[size_t(y * w + x)] += taps[k] * in[size_t(kernels::reflect(y + k - 2, h) * w + x)] * scale;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 5; ++k) out[size_t(y * w + x)] += taps[k] * v[size_t(y * w + kernels::reflect(x + k - 2, w))];
        return out;
    };
    auto x = blur(a), y = blur(b);
    double sum = 0;
    // A sum over all pixels, not a mean, so callers compare it with a tolerance relative to its
    // size.
    for (size_t i = 0; i < x.size(); ++i) sum += std::fabs(x[i] - y[i]);
    return sum;
}

// Two yardsticks are used: adm2 and vif are held against the last available table, motion against
// the independent calculation in doubles. An error common to all tables would therefore show in
// motion but not in the other features.
TEST(VmafKernels, EveryInstructionSetAgrees) {
    auto tables = kernels::availableTables();
    ASSERT_FALSE(tables.empty());
    // Odd sizes leave partial vectors at the row ends.
    for (auto [w, h] : {std::pair{37, 35}, std::pair{203, 101}}) {
        FloatImage ref = noisy(w, h, 1, 0), dis = noisy(w, h, 2, 40);
        FrameFeatures expected = FeatureExtractor(tables.back()).compare(ref, dis);
        auto refSamples = noisySamples(w, h, 1, 0), disSamples = noisySamples(w, h, 2, 40);
        // The planes only point into the sample vectors, which must outlive them. Seeds and
        // spreads match those of the float images above, so both forms show the same pictures.
        const LumaPlane refPlane{refSamples.data(), w, w, h, 8}, disPlane{disSamples.data(), w, w, h, 8};
        const double expectedSad = blurredDifference(refSamples, disSamples, w, h, 1.0);
        std::vector<float> scratch;
        for (const kernels::Table* t : tables) {
            FrameFeatures got = FeatureExtractor(t).compare(ref, dis);
            EXPECT_NEAR(got.adm2, expected.adm2, 1e-5 * expected.adm2) << w;
            for (int s = 0; s < 4; ++s) EXPECT_NEAR(got.vif[s], expected.vif[s], 1e-5 * expected.vif[s]) << w << " " << s;
            EXPECT_NEAR(t->motionSad(refPlane, disPlane, scratch), expectedSad, 1e-5 * expectedSad) << w;
            // Read straight from the decoded planes, the features are those of the loaded pictures.
            FeatureExtractor extractor(t);
            // One extractor does both comparisons in turn, so anything the first leaves behind
            // must not alter the second. The adm results have to be identical, while vif may
            // differ by rounding.
            FrameFeatures loaded = extractor.compare(ref, dis), direct = extractor.compare(refPlane, disPlane);
            EXPECT_EQ(direct.adm2, loaded.adm2) << w;
            EXPECT_EQ(direct.admScale, loaded.admScale) << w;
            for (int s = 0; s < 4; ++s) EXPECT_NEAR(direct.vif[s], loaded.vif[s], 1e-7 * loaded.vif[s]) << w << " " << s;
        }
    }
}

TEST(VmafKernels, DeepPicturesAreMeasuredOnTheEightBitScale) {
    const int w = 41, h = 37;
    std::vector<uint16_t> a(size_t(w * h)), b(size_t(w * h));
    for (size_t i = 0; i < a.size(); ++i) {
        // The step 23 shares no factor with 1024, so the 1517 samples take every 10-bit value. The
        // other picture uses a different step and modulus to keep the two apart.
        a[i] = static_cast<uint16_t>(i * 23 % 1024);
        b[i] = static_cast<uint16_t>(i * 71 % 1021);
    }
    // Ten bits hold four times the eight-bit range, so a quarter brings 1023 to 255.75.
    const double expected = blurredDifference(a, b, w, h, 0.25);
    std::vector<float> scratch;
    // The stride is in bytes, hence twice the width for 16-bit samples.
    const LumaPlane x{a.data(), w * 2, w, h, 10}, y{b.data(), w * 2, w, h, 10};
    FloatImage loadedX, loadedY;
    FeatureExtractor::load(x, loadedX);
    FeatureExtractor::load(y, loadedY);
    for (const kernels::Table* t : kernels::availableTables()) {
        EXPECT_NEAR(t->motionSad(x, y, scratch), expected, 1e-5 * expected);
        FeatureExtractor extractor(t);
        // Both results come from the same table, so this compares the two ways of reading a
        // picture, not the instruction sets.
        FrameFeatures loaded = extractor.compare(loadedX, loadedY), direct = extractor.compare(x, y);
        EXPECT_EQ(direct.adm2, loaded.adm2);
        for (int s = 0; s < 4; ++s) EXPECT_NEAR(direct.vif[s], loaded.vif[s], 1e-7 * loaded.vif[s]) << s;
    }
}

TEST(VmafKernels, EveryInstructionSetLoadsDeepSamplesOnTheEightBitScale) {
    const int w = 45, h = 3;
    std::vector<uint16_t> samples(static_cast<size_t>(w * h));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 23 % 1024);
    for (const kernels::Table* t : kernels::availableTables()) {
        FloatImage image;
        // The kernel is called directly here, so the image gets its size first; the tests that go
        // through FeatureExtractor::load hand over an unsized one.
        image.resize(w, h);
        // Loading divides by four and centres on zero: 0 becomes -128, 512 becomes 0 and 1023
        // becomes 127.75. The width of 45 leaves a remainder for vectors of 4, 8 or 16 samples, so
        // the row ends are checked too.
        t->loadLuma({samples.data(), w * 2, w, h, 10}, image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_FLOAT_EQ(image.row(y)[x], samples[static_cast<size_t>(y * w + x)] / 4.0f - 128.0f);
    }
}

} // namespace
