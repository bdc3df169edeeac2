/*
 * Feeds small computed pictures to VmafScorer and checks what comes back for each frame. The
 * picture helpers fill a buffer that the Picture itself keeps alive; pairs of them go in through
 * add in frame order, and finish hands over the scores. Most tests use a minimal model because
 * they read the features, and just the black picture test loads a shipped model to check the final
 * score.
 */
#include "platform/vmaf/VmafScorer.h"
#include "runtime/Error.h"

#include "TestSupport.h"
#include "VmafTestModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::vmaf;
using namespace shrinkwell::test;
using shrinkwell::vmaf::test::anyModel;

namespace {


// T is the type of one stored sample: uint8_t for 8 bits, uint16_t for deeper pictures. The value
// function is called row by row from the left, an order that noise() depends on to give the same
// picture for the same seed.
template <typename T>
Picture picture(int w, int h, int depth, std::function<T(int, int)> value) {
    auto samples = std::make_shared<std::vector<T>>(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) (*samples)[static_cast<size_t>(y * w + x)] = value(x, y);
    Picture p;
    // The line size is in bytes, not samples: 70 samples of 16 bits take 140.
    p.luma = {samples->data(), static_cast<std::ptrdiff_t>(w * sizeof(T)), w, h, depth};
    // The luma plane holds just a raw pointer, so this shared pointer has to travel with the
    // picture to keep the samples alive.
    p.owner = samples;
    return p;
}

Picture flat(int w, int h, uint8_t v) {
    return picture<uint8_t>(w, h, 8, [v](int, int) { return v; });
}

// A fixed pattern with random grain on top. The pattern reaches at most 159 and the grain at most
// 95, so the sum of 254 fits into a byte without wrapping. An amplitude of 200 limits the grain to
// 200 * 95 / 255 = 74.
Picture noise(int w, int h, unsigned seed, int amplitude = 255) {
    std::mt19937 random(seed);
    return picture<uint8_t>(w, h, 8, [&](int x, int y) {
        return static_cast<uint8_t>((x * 7 + y * 3) % 160 + static_cast<int>(random() % static_cast<unsigned>(amplitude + 1)) * 95 / 255);
    });
}

double feature(const FrameScore& s, Feature f) { return s.features[static_cast<size_t>(f)]; }

TEST(VmafScorer, MotionIsTheSmallerNeighbourDifferenceAndIgnoresSubsampling) {
    const uint8_t levels[] = {10, 30, 35, 50}; // differences 20, 5, 15
    const VmafModel model = anyModel();
    struct Case {
        int threads, subsample;
        std::vector<int> frames;
        std::vector<double> motion;
    };
    // Frame 0 has nothing before it and gets 0. Frame 1 gets min(20, 5) = 5, frame 2 min(5, 15) =
    // 5, and frame 3, with no successor, its one difference of 15. With a subsample of 2 frame 2
    // still gets 5, so the skipped frames 1 and 3 must count as its neighbours.
    const Case cases[] = {
        {1, 1, {0, 1, 2, 3}, {0, 5, 5, 15}},
        {3, 1, {0, 1, 2, 3}, {0, 5, 5, 15}},
        {1, 2, {0, 2}, {0, 5}},
        {2, 3, {0, 3}, {0, 15}},
    };
    for (const Case& c : cases) {
        VmafScorer scorer(model, {c.threads, c.subsample});
        for (uint8_t v : levels) scorer.add(flat(64, 48, v), flat(64, 48, v), {});
        auto scores = scorer.finish({});
        ASSERT_EQ(scores.size(), c.frames.size()) << c.threads << "/" << c.subsample;
        for (size_t i = 0; i < scores.size(); ++i) {
            EXPECT_EQ(scores[i].frameNum, c.frames[i]);
            EXPECT_NEAR(feature(scores[i], Feature::motion2), c.motion[i], 1e-4) << c.threads << "/" << c.subsample;
        }
    }
}

TEST(VmafScorer, IdenticalPicturesScoreAsUndistorted) {
    const VmafModel model = anyModel();
    VmafScorer scorer(model, {1, 1});
    for (unsigned i = 0; i < 2; ++i) scorer.add(noise(96, 80, i), noise(96, 80, i), {});
    for (auto& s : scorer.finish({})) {
        EXPECT_NEAR(feature(s, Feature::adm2), 1.0, 1e-5);
        for (Feature f : {Feature::vifScale0, Feature::vifScale1, Feature::vifScale2, Feature::vifScale3}) {
            EXPECT_LE(feature(s, f), 1.0 + 1e-5);
            // The ratio may fall slightly short of 1 or pass it by rounding even for equal
            // pictures, hence a band instead of an exact value.
            EXPECT_GE(feature(s, f), 0.9999);
        }
    }
}

TEST(VmafScorer, DeepSamplesAreMeasuredOnTheEightBitScale) {
    const VmafModel model = anyModel();
    auto eight = [](unsigned seed) { return noise(70, 50, seed); };
    auto deep = [&](unsigned seed, int depth) {
        Picture p = eight(seed);
        const auto* bytes = static_cast<const uint8_t*>(p.luma.data);
        // Shifting by depth - 8 keeps the brightness the same: 200 in 8 bits becomes 800 in 10.
        // The index y * 70 + x works because these buffers have no padding between rows.
        return picture<uint16_t>(70, 50, depth, [&](int x, int y) {
            return static_cast<uint16_t>(bytes[y * 70 + x] << (depth - 8));
        });
    };
    VmafScorer a(model, {1, 1}), b(model, {1, 1});
    for (unsigned i = 0; i < 3; ++i) {
        a.add(eight(i), eight(i + 10), {});
        b.add(deep(i, 10), deep(i + 10, 10), {});
    }
    auto sa = a.finish({}), sb = b.finish({});
    ASSERT_EQ(sa.size(), sb.size());
    for (size_t i = 0; i < sa.size(); ++i)
        for (int f = 0; f < featureCount; ++f) EXPECT_NEAR(sa[i].features[f], sb[i].features[f], 1e-9);
}

TEST(VmafScorer, ThreadsDoNotChangeTheScores) {
    const VmafModel model = anyModel();
    VmafScorer one(model, {1, 1}), four(model, {4, 1});
    for (unsigned i = 0; i < 12; ++i) {
        one.add(noise(128, 72, i), noise(128, 72, 100 + i, 200), {});
        four.add(noise(128, 72, i), noise(128, 72, 100 + i, 200), {});
    }
    auto a = one.finish({}), b = four.finish({});
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(b.size(), 12u);
    for (size_t i = 0; i < a.size(); ++i) {
        // The scores have to come back in frame order, whichever thread finishes first.
        EXPECT_EQ(a[i].frameNum, b[i].frameNum);
        for (int f = 0; f < featureCount; ++f) EXPECT_DOUBLE_EQ(a[i].features[f], b[i].features[f]);
    }
}

TEST(VmafScorer, BlackAgainstBlackGivesTheModelsFloor) {
    const VmafModel model = VmafModel::load(vmafModelsDir() / "vmaf_v0.6.1.json");
    VmafScorer scorer(model, {2, 1});
    for (int i = 0; i < 3; ++i) scorer.add(flat(64, 64, 16), flat(64, 64, 16), {});
    // Equal flat pictures without motion give the same score as the features (1, 0, 1, 1, 1, 1) do
    // in the model test. Areas with no detail must therefore count as undistorted instead of
    // leading to 0 / 0.
    for (auto& s : scorer.finish({})) EXPECT_NEAR(s.vmaf, 97.428043, 1e-4);
}

TEST(VmafScorer, RefusesPicturesItCannotCompare) {
    const VmafModel model = anyModel();
    VmafScorer scorer(model, {1, 1});
    EXPECT_THROW(scorer.add(flat(64, 48, 0), flat(64, 50, 0), {}), Error);
    EXPECT_THROW(scorer.add(flat(33, 48, 0), flat(33, 48, 0), {}), Error);
    // The first accepted pair sets the size for those that follow. It differs from the pairs
    // refused above, so a refused pair must leave no size behind.
    scorer.add(flat(34, 34, 0), flat(34, 34, 0), {});
    EXPECT_THROW(scorer.add(flat(40, 40, 0), flat(40, 40, 0), {}), Error);
    std::stop_source stop;
    stop.request_stop();
    // The size is valid here, so the stop request alone causes the exception.
    EXPECT_THROW(scorer.add(flat(34, 34, 0), flat(34, 34, 0), stop.get_token()), CancelledError);
}

} // namespace
