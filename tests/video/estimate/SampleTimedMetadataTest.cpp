// Cutting an original's timed metadata to one stretch with the movie assembler, and what is kept.
#include "video/estimate/SampleTimedMetadata.h"

#include "EstimateFixtures.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::EstimateTest;

// Covers how an original's timed metadata is cut to the stretch that a sample shows, and what the
// caller gets when that fails. The rules for link names and tracks are tested alone; the cuts run
// on a generated clip, first with the real assembler and then with scripts in its place.
const std::string illuminance = "com.apple.quicktime.scene-illuminance";
const std::string failedCut = "Apple timed metadata could not be cut for the sample; brightness may differ";

// The case of the extension is kept, and a name without one gets .mov.
TEST(SampleTimedMetadataRules, LinkKeepsTheOriginalsExtensionAsSpelled) {
    EXPECT_EQ(SampleTimedMetadata::linkName("/videos/clip.MOV"), "cut-source.MOV");
    EXPECT_EQ(SampleTimedMetadata::linkName("/videos/clip.mp4"), "cut-source.mp4");
    EXPECT_EQ(SampleTimedMetadata::linkName("/videos/clip"), "cut-source.mov");
}

// A track is kept only if it has keys and all of them are the illuminance key or lie below it
// after a dot. Track 3 fails for its second key, 5 for having none, and 6 because a hyphen does
// not start a sub-key.
TEST(SampleTimedMetadataRules, OnlyTracksOfSceneIlluminanceKeysAreCarried) {
    auto track = [](std::int64_t id, std::vector<std::string> keys) {
        MovieTrack t;
        t.trackID = id;
        t.metadataKeys = std::move(keys);
        return t;
    };
    const std::vector<MovieTrack> carried{
        track(2, {illuminance}),
        track(3, {illuminance, "com.apple.quicktime.video-orientation"}),
        track(4, {illuminance + ".lux"}),
        track(5, {}),
        track(6, {illuminance + "-extra"}),
    };
    std::vector<std::int64_t> kept;
    for (const auto& t : SampleTimedMetadata::sceneIlluminance(carried)) kept.push_back(t.trackID);
    EXPECT_EQ(kept, (std::vector<std::int64_t>{2, 4}));
}

TEST_F(EstimateTest, CutReplacesAStaleLinkAndLeavesOnlyTheSegment) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    if (!tools.mp4box) GTEST_SKIP() << "No movie assembler was found.";
    test::TempDir scratch;
    test::writeFile(scratch / "cut-source.mov", "left by an earlier run");
    const auto cut = SampleTimedMetadata::cut(tools, source, Seconds(0.5), Seconds(1), scratch.path(), {});
    EXPECT_EQ(cut.source, scratch / "segment.mov");
    EXPECT_TRUE(cut.tracks.empty()); // the clip has no scene illuminance
    EXPECT_FALSE(cut.note);
    // symlink_status looks at the link itself, so a dangling link would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "cut-source.mov")));
    EXPECT_TRUE(fs::exists(scratch / "segment.mov"));
}

// A failed cut hands back the original with a note, while a missing assembler does so silently.
TEST_F(EstimateTest, FailedOrImpossibleCutFallsBackToTheOriginal) {
    const fs::path source = shortClip();
    if (source.empty()) return;
    test::TempDir scratch;
    Toolchain failing = tools;
    failing.mp4box = test::script(scratch / "mp4box", "echo 'cannot split' >&2\nexit 2\n");
    const auto failed = SampleTimedMetadata::cut(failing, source, Seconds(0), Seconds(10), scratch.path(), {});
    EXPECT_EQ(failed.source, source);
    EXPECT_TRUE(failed.tracks.empty());
    EXPECT_EQ(failed.note, failedCut);
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "cut-source.mov")));

    // The stretch reaches the assembler written to the millisecond.
    failing.mp4box = test::script(scratch / "mp4box", "echo \"$3\" > '" + (scratch / "stretch").string() + "'\nexit 1\n");
    SampleTimedMetadata::cut(failing, source, Seconds(12.5), Seconds(5), scratch.path(), {});
    // 12.5 + 5 gives the end, 17.500; the newline comes from echo.
    EXPECT_EQ(test::readFile(scratch / "stretch"), "12.500:17.500\n");

    Toolchain without = tools;
    without.mp4box.reset();
    const auto none = SampleTimedMetadata::cut(without, source, Seconds(0), Seconds(10), scratch.path(), {});
    EXPECT_EQ(none.source, source);
    EXPECT_FALSE(none.note);
}

} // namespace
} // namespace shrinkwell
