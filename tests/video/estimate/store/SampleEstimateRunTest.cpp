// One real estimate run end to end: the store finds the tools and the local original, probes it,
// has the estimator encode it with x265, shows the running state and keeps and saves the result.
#include "video/estimate/store/EstimateStore.h"

#include "DiscoveredTools.h"
#include "EstimateStoreTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

TEST(SampleEstimateRun, QuickX265EstimateOfAGeneratedClipIsStoredAndShown) {
    const auto found = test::discoveredTools();
    if (auto* why = std::get_if<std::string>(&found)) GTEST_SKIP() << *why;
    const fs::path clip = test::generatedMedia(
        "estimate-run-320.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                                 "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";

    test::TempDir dir;
    ManualMainQueue main, workers;
    EstimateStore::Services services;
    services.workspace = [&] { return Workspace(dir / "output"); };
    services.background = [&](std::function<void()> work) { workers.post(std::move(work)); };
    EstimateStore store(dir / "estimates.json", main, services);

    MediaItem item = test::videoFile(clip.string());
    item.sizeBytes = static_cast<std::int64_t>(fs::file_size(clip));
    item.duration = Seconds{2};
    item.width = 320;
    item.height = 240;
    item.probe.reset();
    EncodingProfile profile;
    profile.x265Preset = "ultrafast";

    std::vector<std::string> shown;
    auto watching = store.statesChanged.connect([&] {
        const auto state = store.state(item);
        shown.push_back(state ? state->message : "idle");
    });
    store.start(item, profile, EstimateMode::quick, false);
    while (main.pump() + workers.pump() > 0) {
    }

    const auto estimate = store.estimate(item, profile);
    ASSERT_TRUE(estimate) << (store.state(item) ? store.state(item)->message : "no state");
    EXPECT_EQ(estimate->sampleCount, 1);
    EXPECT_TRUE(estimate->isFullEncode);
    EXPECT_EQ(estimate->originalBytes, item.sizeBytes);
    EXPECT_GT(estimate->estimatedBytes, 49152);
    EXPECT_FALSE(store.state(item));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Preparing");
    EXPECT_EQ(shown.back(), "idle");

    // Saved: a fresh store over the same file shows it too.
    EstimateStore reopened(dir / "estimates.json", main);
    const auto saved = reopened.estimate(item, profile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->estimatedBytes, estimate->estimatedBytes);
    EXPECT_EQ(saved->sampleKbps, estimate->sampleKbps);
    // The file keeps seconds as a double, to about a microsecond.
    EXPECT_LT(std::chrono::abs(saved->createdAt - estimate->createdAt), std::chrono::milliseconds(1));
}

} // namespace
} // namespace shrinkwell
