// Cutting a full encode's command down to a sample.
#include "video/estimate/CompressionEstimator.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Args = std::vector<std::string>;

// Checks the rewriting of a full ffmpeg command into one that encodes a short stretch, by
// comparing whole argument lists. The order matters because ffmpeg applies an option to the file
// named after it: -ss goes before the first input to seek in it, and -t after that input, to limit
// the output.
const Args full{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats", "-i", "in.mov", "-map", "0:v:0",
                "-map", "0:a?", "-c:v", "libx265", "-c:a", "aac", "-b:a", "192k", "out.mov"};

// Dropping audio removes the first match of each audio pair and puts -an before the last argument,
// so a repeated pair survives once. Without an input, neither -ss nor -t is added. Any start above
// 0 seeks, even when 0.0004 prints as 0.000.
TEST(SampleArguments, CutsAFullEncode) {
    using enum CompressionEstimator::SampleAudio;
    struct Case {
        const char* name;
        Args input;
        double start, length;
        CompressionEstimator::SampleAudio audio;
        Args expected;
    } cases[] = {
        {"worked example", full, 12.5, 5, drop,
         {"-hide_banner", "-nostdin", "-y", "-nostats", "-ss", "12.500", "-i", "in.mov", "-t", "5.000", "-map", "0:v:0",
          "-c:v", "libx265", "-an", "out.mov"}},
        {"audio kept", full, 12.5, 5, keep,
         {"-hide_banner", "-nostdin", "-y", "-nostats", "-ss", "12.500", "-i", "in.mov", "-t", "5.000", "-map", "0:v:0",
          "-map", "0:a?", "-c:v", "libx265", "-c:a", "aac", "-b:a", "192k", "out.mov"}},
        {"start 0 seeks nowhere", {"-i", "in.mov", "out.mov"}, 0, 2, keep, {"-i", "in.mov", "-t", "2.000", "out.mov"}},
        {"tiny start still seeks", {"-i", "in.mov", "out.mov"}, 0.0004, 0.04, keep,
         {"-ss", "0.000", "-i", "in.mov", "-t", "0.040", "out.mov"}},
        {"no input", {"-progress", "pipe:1", "-c:a", "aac", "out.mov"}, 3, 2, drop, {"-an", "out.mov"}},
        {"trailing -progress stays", {"-i", "in.mov", "-progress"}, 0, 1, keep, {"-i", "in.mov", "-t", "1.000", "-progress"}},
        {"second input untouched", {"-i", "a.mov", "-i", "b.mov", "out.mov"}, 1, 2, keep,
         {"-ss", "1.000", "-i", "a.mov", "-t", "2.000", "-i", "b.mov", "out.mov"}},
        {"other maps stay, pairs go once", {"-i", "in", "-map", "0:v:0", "-map", "0:a?", "-map", "0:a?", "-c:a", "aac", "-c:a", "x", "o"},
         0, 1, drop, {"-i", "in", "-t", "1.000", "-map", "0:v:0", "-map", "0:a?", "-c:a", "x", "-an", "o"}},
        {"empty list", {}, 1, 1, drop, {"-an"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompressionEstimator::sampleArguments(c.input, Seconds(c.start), Seconds(c.length), c.audio), c.expected);
    }
}

// The result is the position of the flag, here 2. The value must follow its flag directly, and a
// flag at the very end has no partner to read.
TEST(SampleArguments, IndexOfPair) {
    EXPECT_EQ(CompressionEstimator::indexOfPair("-map", "0:a?", {"-map", "0:v:0", "-map", "0:a?"}), 2u);
    EXPECT_FALSE(CompressionEstimator::indexOfPair("-map", "0:a?", {"0:a?", "-map"}));
    EXPECT_FALSE(CompressionEstimator::indexOfPair("-map", "0:a?", {"-map"}));
}

} // namespace
} // namespace shrinkwell
