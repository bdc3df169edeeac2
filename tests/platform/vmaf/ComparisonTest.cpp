#include "platform/vmaf/VmafComparison.h"
#include "runtime/Error.h"

#include "TestSupport.h"
#include "VmafTestModel.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::vmaf;
using namespace shrinkwell::test;
using shrinkwell::vmaf::test::anyModel;

namespace {


TEST(VmafComparison, AStoppedComparisonEndsWithCancellationNotScores) {
    auto clip = generatedMedia("vmaf-cancel-160.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
                                                       "-c:v", "ffv1"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clip.";
    const VmafModel model = anyModel();
    for (int threads : {1, 3}) {
        ComparisonOptions options;
        options.reference = options.distorted = clip;
        options.threads = threads;
        EXPECT_EQ(compareVideos(options, model, {}).frames.size(), 10u);
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(compareVideos(options, model, stop.get_token()), CancelledError) << threads;
    }
}

TEST(VmafComparison, PairsPicturesByTimeAcrossFrameRates) {
    // The copy has half the frame rate: each of its pictures meets the original's picture of
    // the same time, so the pairs are identical pictures.
    auto original = generatedMedia("vmaf-rate20-160.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=20:duration=1",
                                                          "-c:v", "ffv1"});
    if (original.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clips.";
    auto halfRate = generatedMedia("vmaf-rate10-160.mkv", {"-i", original.string(), "-vf", "fps=10", "-c:v", "ffv1"});
    ASSERT_FALSE(halfRate.empty());
    ComparisonOptions options;
    options.reference = original;
    options.distorted = halfRate;
    options.threads = 2;
    auto identical = [](const ComparisonResult& result) {
        for (auto& f : result.frames) {
            EXPECT_NEAR(f.features[static_cast<size_t>(Feature::adm2)], 1.0, 1e-5) << f.frameNum;
            EXPECT_NEAR(f.features[static_cast<size_t>(Feature::vifScale0)], 1.0, 1e-4) << f.frameNum;
        }
    };
    auto result = compareVideos(options, anyModel(), {});
    ASSERT_EQ(result.frames.size(), 10u);
    identical(result);

    // A selection counts the copy's frames; the original's picture is still the one of the same
    // time, not the one with the same number.
    options.select = "between(n,3,6)";
    result = compareVideos(options, anyModel(), {});
    ASSERT_EQ(result.frames.size(), 4u);
    identical(result);
}

} // namespace
