/*
 * Checks how a converted movie is compared with its original: frame by frame on timestamps and
 * Dolby Vision RPU digests, then on audio timing. The frame tests build both sides from ticks and
 * short made-up digests, so no media is read, and compare the exact texts returned; an empty list
 * means no difference. Without a frame rate the copy must keep the original's frames, while with
 * one it may hold fewer, each matched by its time. The last test covers the time lookup on its
 * own.
 */
#include "video/dolbyvision/DolbyVisionComparison.h"

#include "video/dolbyvision/DolbyVisionRPUCarrier.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace Compare = DolbyVisionComparison;
using Frames = std::vector<DolbyVisionFrame>;
using Texts = std::vector<std::string>;

// Frames `step` ticks apart from `first`, each with an RPU whose digest names its position.
Frames frames(std::size_t count, std::int64_t first, std::int64_t step) {
    Frames out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({first + std::int64_t(i) * step, true, "d" + std::to_string(i)});
    return out;
}

TEST(DolbyVisionComparison, SameRatePairsFramesByTime) {
    // With 20 ticks of 1/600 s between them, frames are 33.3 ms apart. A source start of 12 ticks
    // (20 ms) is within one frame and is forgiven when the copy starts at 0; 30 ticks (50 ms) is
    // not, so all four frames count as moved by 50 ms.
    const TimeBase tb600{1, 600};
    auto original = frames(4, 0, 20);
    struct Case {
        const char* name;
        Frames source, copy;
        TimeBase copyTimeBase;
        Texts expected;
    } cases[] = {
        {"identical, copy stored in another order", original, {original[2], original[0], original[3], original[1]}, tb600, {}},
        {"finer copy time base", original, frames(4, 0, 3000), {1, 90000}, {}},
        {"a start within one frame moved to 0", frames(4, 12, 20), original, tb600, {}},
        {"a start beyond one frame is no offset", frames(4, 30, 20), original, tb600,
         {"presentation timestamps changed in 4 of 4 frames (up to 50.0 ms)"}},
        {"lost and changed", original,
         [&] {
             // A frame that lost its RPU is counted as lost only, not also as different: frame 1
             // gives the first message and frame 2 the second, one frame each.
             auto c = original;
             c[1].hasRPU = false;
             c[1].digest = "none";
             c[2].digest = "other";
             return c;
         }(),
         tb600,
         {"1 of 4 frames lost their Dolby Vision RPU", "Dolby Vision RPU differs from the original in 1 of 4 frames"}},
        {"only the copy has an RPU: a difference", [&] {
             auto s = original;
             s[0].hasRPU = false;
             s[0].digest = "none";
             return s;
         }(),
         original, tb600, {"Dolby Vision RPU differs from the original in 1 of 4 frames"}},
        {"count changed", original, frames(3, 0, 20), tb600, {"frame count changed: 4 -> 3"}},
        {"nothing to compare against", [&] {
             // The digests stay in place, so the result shows that hasRPU decides whether there is
             // anything to compare, not the digest text.
             auto s = original;
             for (auto& f : s) f.hasRPU = false;
             return s;
         }(),
         original, tb600, {"the original has no readable Dolby Vision RPU to compare against"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compare::errors(c.source, tb600, c.copy, c.copyTimeBase), c.expected);
    }
    // Half the coarser tick plus a nanosecond: 1/1200 s apart still pairs, a tick of 1/90000 more does not.
    EXPECT_TRUE(Compare::errors(frames(2, 0, 20), tb600, {{0, true, "d0"}, {2925, true, "d1"}}, {1, 90000}).empty());
    // Frame 1 of the source is at 20/600 s, which is 3000 ticks of 1/90000. The copy's 2925 is 75
    // ticks early, exactly 1/1200 s; 2924 is 76 ticks early and is reported.
    EXPECT_EQ(Compare::errors(frames(2, 0, 20), tb600, {{0, true, "d0"}, {2924, true, "d1"}}, {1, 90000}).size(), 1u);
}

TEST(DolbyVisionComparison, RetimedCopyFindsEachFrameNearItsTime) {
    const TimeBase tb600{1, 600};
    auto original = frames(600, 0, 10); // 60 fps
    // Every second original frame: copy frame i sits at 20i ticks, the time of original frame 2i,
    // and carries that frame's digest.
    auto halved = [&](std::size_t count) {
        Frames c;
        for (std::size_t i = 0; i < count; ++i) c.push_back({std::int64_t(i) * 20, true, "d" + std::to_string(2 * i)});
        return c;
    };
    // The count has some slack: 300 frames pass although about 301 are expected, while 296 are too
    // few.
    EXPECT_TRUE(Compare::errors(original, tb600, halved(300), tb600, 30.0).empty());
    EXPECT_EQ(Compare::errors(original, tb600, halved(296), tb600, 30.0),
              Texts{"frame count 296 does not match 30.000 fps (expected about 301)"});

    // Copy frame 7 is at tick 140, and d15 belongs to tick 150, 16.7 ms later. Copy frame 9 is at
    // tick 180, but d30 belongs to tick 300, 0.2 s away, so it alone is a mismatch. Frame 5 is
    // reported as having no RPU and is not counted again as a mismatch.
    auto copy = halved(300);
    copy[5].hasRPU = false;
    copy[7].digest = "d15"; // the frame one original frame later: still inside the window
    copy[9].digest = "d30"; // far from its time
    EXPECT_EQ(Compare::errors(original, tb600, copy, tb600, 30.0),
              (Texts{"1 of 300 frames of the copy have no Dolby Vision RPU",
                     "Dolby Vision RPU of 1 of 300 frames does not match any original frame at the same time"}));
    EXPECT_EQ(Compare::errors(frames(1, 0, 10), tb600, copy, tb600, 30.0),
              Texts{"no frames to compare: 1 in the original, 300 in the copy"});
    // Absurd timestamps leave no expected count but still compare the digests.
    Frames absurd{{0, true, "a"}, {std::numeric_limits<std::int64_t>::max(), true, "b"}};
    EXPECT_EQ(Compare::errors(absurd, {1, 1}, {{0, true, "a"}}, {1, 1}, 1e9), Texts{});
}

TEST(DolbyVisionComparison, AudioProblems) {
    // Leaves the audio stream out altogether when both values are empty, which is how a movie
    // without audio is represented.
    auto timings = [](std::optional<double> audioStart, std::optional<double> audioDuration) {
        std::vector<StreamTiming> t{{"video", 0.0, 10.0}};
        if (audioStart || audioDuration) t.push_back({"audio", audioStart, audioDuration});
        return t;
    };
    // Audio that only the copy has is no problem; audio that only the source has is lost. A
    // duration 0.05 s longer passes and one 0.3 s longer does not. The 60 ms shift is reported
    // although it is below the 0.1 passed in, so that argument does not bound the shift.
    struct Case {
        std::vector<StreamTiming> source, copy;
        Texts expected;
    } cases[] = {
        {timings({}, {}), timings(0.0, 10.0), {}},
        {timings(0.0, 10.0), timings({}, {}), {"audio lost"}},
        {timings(0.0, 10.0), timings(0.0, 10.05), {}},
        {timings(0.0, 10.0), timings(0.06, 10.3), {"audio duration differs by 0.300 s", "audio shifted against video by 60 ms"}},
        {timings(0.0, 10.0), {{"audio", 0.5, 10.0}}, {}}, // no video start: no offset
    };
    for (auto& c : cases) EXPECT_EQ(Compare::audioProblems(c.source, c.copy, 0.1), c.expected);
}

TEST(DolbyVisionRPUCarrier, MatchesTheFrameAtTheSameTimeOrTheNearestLaterWithinTheWindow) {
    const std::vector<double> times{0.0, 1.0 / 60, 2.0 / 60, 3.0 / 60};
    const double tolerance = 1.0 / 1200;
    // Without a window only the tolerance of 1/1200 s counts: 0.4 ms off still finds frame 2, but
    // 0.025 finds nothing. With a 0.02 s window, 0.025, midway between frames 1 and 2, gets the
    // later one; 0.06 falls back on the last frame, 0.01 s earlier; 0.2 is too far from any.
    struct Case {
        double time;
        std::optional<double> window;
        std::optional<std::size_t> expected;
    } cases[] = {
        {2.0 / 60 + 0.0004, std::nullopt, 2}, {0.025, std::nullopt, std::nullopt}, {0.025, 0.02, 2},
        {0.06, 0.02, 3},                      {0.2, 0.02, std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(DolbyVisionRPUCarrier::matchingFrame(times, c.time, tolerance, c.window), c.expected);
}

} // namespace
} // namespace shrinkwell
