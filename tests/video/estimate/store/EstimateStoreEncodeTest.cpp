// One real quick estimate through the store: the tools found, the file probed, samples encoded with
// x265, the estimate stored and saved.
#include "video/estimate/store/EstimateStore.h"

#include "EstimateStoreTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Only the workspace and the background runner are replaced here, so finding the tools, probing
// and encoding are left to the store's own services. The test is skipped, not failed, on a machine
// without the tools.
TEST(EstimateStoreEncode, AQuickX265EstimateOfAGeneratedClipIsStoredAndSaved) {
    const auto clip = test::generatedMedia("estimate-store-clip.mov",
                                           {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4", "-c:v",
                                            "libx264", "-pix_fmt", "yuv420p"});
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not generate the clip this test needs";
    if (!EstimateStore::discoverTools()) GTEST_SKIP() << "ffmpeg, ffprobe or ExifTool is not installed";
    test::TempDir dir;
    ManualMainQueue main;
    EstimateStore::Services services;
    services.workspace = [&] { return Workspace(dir / "Output"); };
    // Work runs inside the main-queue step that posts it, so there is no worker queue to pump and
    // the loop below needs only the main one.
    services.background = [](std::function<void()> work) { work(); }; // the test waits for each step
    EstimateStore store(dir / "estimates.json", main, services);
    MediaItem item = test::videoFile(clip.string());
    // videoFile describes a 60-second, 100 MB file, which this clip is not. Without a probe and a
    // size, the run has to get both from the real file.
    item.probe.reset();
    item.sizeBytes = 0;
    EncodingProfile profile;
    profile.encoder = Encoder::libx265;
    profile.x265Preset = "ultrafast";

    store.start(item, profile, EstimateMode::quick, false);
    while (main.pump() > 0) {
    }

    // No state means success; otherwise the failure's message is printed.
    EXPECT_FALSE(store.state(item)) << (store.state(item) ? store.state(item)->message : "");
    auto estimate = store.estimate(item, profile);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->mode, EstimateMode::quick);
    EXPECT_GT(estimate->estimatedBytes, 0);
    // Only the order of the bounds is checked, since exact sizes depend on the installed encoder.
    EXPECT_LE(estimate->lowBytes, estimate->estimatedBytes);
    EXPECT_GE(estimate->highBytes, estimate->estimatedBytes);
    // A fresh store has nothing but the file to read from, so this checks the save.
    auto saved = EstimateStore(dir / "estimates.json", main).estimate(item, profile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->estimatedBytes, estimate->estimatedBytes);
    EXPECT_EQ(saved->sampleKbps, estimate->sampleKbps);
    EXPECT_TRUE(!std::filesystem::exists(dir / "Output" / "Temp") || std::filesystem::is_empty(dir / "Output" / "Temp"))
        << "no work folder is left";
}

} // namespace
} // namespace shrinkwell
