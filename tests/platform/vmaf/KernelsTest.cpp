// Every instruction-set copy of the per-sample loops computes the same features.
#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/Kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using namespace shrinkwell::vmaf;

namespace {

FloatImage noisy(int w, int h, unsigned seed, int spread) {
    std::mt19937 random(seed);
    std::vector<uint8_t> samples(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples[static_cast<size_t>(y * w + x)] =
                static_cast<uint8_t>(std::clamp((x * 5 + y * 3) % 200 + static_cast<int>(random() % 64) - 32 +
                                                    static_cast<int>(random() % static_cast<unsigned>(spread + 1)), 0, 255));
    FloatImage image;
    FeatureExtractor::load({samples.data(), w, w, h, 8}, image);
    return image;
}

TEST(VmafKernels, EveryInstructionSetAgrees) {
    auto tables = kernels::availableTables();
    ASSERT_FALSE(tables.empty());
    // Odd sizes leave partial vectors at the row ends.
    for (auto [w, h] : {std::pair{37, 35}, std::pair{203, 101}}) {
        FloatImage ref = noisy(w, h, 1, 0), dis = noisy(w, h, 2, 40);
        FrameFeatures expected = FeatureExtractor(tables.back()).compare(ref, dis);
        FloatImage blurredRef, blurredDis;
        std::vector<float> scratch;
        tables.back()->motionBlur(ref, blurredRef, scratch);
        tables.back()->motionBlur(dis, blurredDis, scratch);
        double expectedSad = tables.back()->sumAbsoluteDifference(blurredRef, blurredDis);
        for (const kernels::Table* t : tables) {
            FrameFeatures got = FeatureExtractor(t).compare(ref, dis);
            EXPECT_NEAR(got.adm2, expected.adm2, 1e-5 * expected.adm2) << w;
            for (int s = 0; s < 4; ++s) EXPECT_NEAR(got.vif[s], expected.vif[s], 1e-5 * expected.vif[s]) << w << " " << s;
            FloatImage a, b;
            t->motionBlur(ref, a, scratch);
            t->motionBlur(dis, b, scratch);
            EXPECT_NEAR(t->sumAbsoluteDifference(a, b), expectedSad, 1e-5 * expectedSad) << w;
        }
    }
}

TEST(VmafKernels, EveryInstructionSetLoadsDeepSamplesOnTheEightBitScale) {
    const int w = 45, h = 3;
    std::vector<uint16_t> samples(static_cast<size_t>(w * h));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 23 % 1024);
    for (const kernels::Table* t : kernels::availableTables()) {
        FloatImage image;
        image.resize(w, h);
        t->loadLuma({samples.data(), w * 2, w, h, 10}, image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_FLOAT_EQ(image.row(y)[x], samples[static_cast<size_t>(y * w + x)] / 4.0f - 128.0f);
    }
}

} // namespace
