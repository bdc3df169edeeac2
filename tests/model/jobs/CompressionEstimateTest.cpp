/*
 * Pins the arithmetic that turns a few encoded samples into a size range, the choice of excerpt
 * start times, and the JSON record that stores an estimate. Each sample is bytes and seconds;
 * usable ones become rates in kbit/s, their mean gives the middle figure, and a spread around it
 * gives the low and high ones.
 */
#include "model/jobs/CompressionEstimate.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using EstimateMath::Bytes;
using EstimateMath::Sample;
using EstimateMath::Sampled;

const std::vector<Sample> fourSamples = {{500000, 2}, {520000, 2}, {480000, 2}, {500000, 2}};

TEST(EstimateMath, WorkedExampleToTheByte) {
    // The rates are 2000, 2080, 1920 and 2000 kbit/s, mean 2000. With 192 for audio, 60 s times
    // 2192 times 125 is 16,440,000 bytes, then times 1.005 plus 49,152, cut to a whole byte. The
    // minimum spread of 0.12 moves only the video rate, by 240 kbit/s or 1,809,000 bytes each way.
    EXPECT_EQ(EstimateMath::estimate(fourSamples, Seconds{60}, 192, 999, 0.12, Sampled::excerpts),
              (Bytes{16571351, 14762351, 18380351}));
    auto whole = EstimateMath::estimate(fourSamples, Seconds{60}, 192, 999, 0.12, Sampled::wholeClip);
    EXPECT_EQ(whole.mid, 16571351);
    // 0.03 of the mean rate: 60 s of 60 kbit/s is 450,000 bytes, times 1.005.
    EXPECT_NEAR(static_cast<double>(whole.high - whole.mid), 452250, 1);
    EXPECT_NEAR(static_cast<double>(whole.mid - whole.low), 452250, 1);
}

TEST(EstimateMath, SpreadLimitsAndDegenerateSamples) {
    auto bytesAt = [](double kbps) {
        return static_cast<std::int64_t>(60 * ((192 + kbps) * 1000 * 0.125) * 1.005 + 49152);
    };
    // A zero-second sample is left out; a single rate has no variance, so the minimum spread applies.
    auto single = EstimateMath::estimate({{500000, 2}, {123, 0}}, Seconds{60}, 192, 0, 0.12, Sampled::excerpts);
    EXPECT_EQ(single, (Bytes{bytesAt(2000), bytesAt(2000 * 0.88), bytesAt(2000 * 1.12)}));
    // Wild disagreement is capped at 0.6.
    auto wild = EstimateMath::estimate({{10000, 2}, {5000000, 2}}, Seconds{60}, 0, 0, 0.12, Sampled::excerpts);
    double mean = (40 + 20000) / 2.0;
    EXPECT_EQ(wild.low, static_cast<std::int64_t>(60 * (mean * 0.4 * 1000 * 0.125) * 1.005 + 49152));
    // At 1 kbit/s or less the absolute error is the spread: rates 0.4 and 0.56 give e = 0.16
    // (relative it would be a third).
    auto slow = EstimateMath::estimate({{100, 2}, {140, 2}}, Seconds{60}, 0, 0, 0.0, Sampled::excerpts);
    EXPECT_EQ(slow.high, static_cast<std::int64_t>(60 * (0.48 * 1.16 * 1000 * 0.125) * 1.005 + 49152));
    // Nothing to go on.
    EXPECT_EQ(EstimateMath::estimate({}, Seconds{60}, 192, 0, 0.12, Sampled::excerpts), Bytes{});
    EXPECT_EQ(EstimateMath::estimate(fourSamples, Seconds{0}, 192, 0, 0.12, Sampled::excerpts), Bytes{});
    // Zero bytes and a negative length are as unusable as no samples, so not even the fixed 49,152
    // bytes are reported.
    EXPECT_EQ(EstimateMath::estimate({{0, 2}, {100, -1}}, Seconds{60}, 192, 0, 0.12, Sampled::excerpts), Bytes{});
}

TEST(EstimateMath, ExcerptPositions) {
    // Starts can lie in the first 60 - 2 = 58 s. That span is cut into four parts of 14.5 s and
    // each start is the middle of one, beginning at 7.25. Starts are rounded to milliseconds: 7/6
    // becomes 1.167.
    EXPECT_EQ(EstimateMath::positions(Seconds{60}, 4, Seconds{2}), (std::vector<double>{7.25, 21.75, 36.25, 50.75}));
    EXPECT_EQ(EstimateMath::positions(Seconds{10}, 3, Seconds{3}), (std::vector<double>{1.167, 3.5, 5.833}));
    // With no room to move, or a count of zero, one start at zero remains.
    for (auto [duration, count, length] : {std::tuple{2.0, 4, 2.0}, {1.5, 2, 2.0}, {60.0, 0, 2.0}})
        EXPECT_EQ(EstimateMath::positions(Seconds{duration}, count, Seconds{length}), std::vector<double>{0.0});
}

TEST(CompressionEstimate, JsonHasElevenKeysInOrderAndEveryKeyIsRequired) {
    CompressionEstimate estimate{EstimateMode::accurate, 1000000, 400000, 350000, 450000, 2,
                                 {1800.5, 2000}, 192, false, {"Short clip"},
                                 *dateFromReferenceSeconds(786000000)};
    Json j = estimate;
    EXPECT_EQ(dumpJson(j), R"({"mode":"accurate","originalBytes":1000000,"estimatedBytes":400000,)"
                           R"("lowBytes":350000,"highBytes":450000,"sampleCount":2,"sampleKbps":[1800.5,2000.0],)"
                           R"("audioKbps":192.0,"isFullEncode":false,"notes":["Short clip"],"createdAt":786000000.0})");
    EXPECT_EQ(j.get<CompressionEstimate>(), estimate);
    for (const auto& [key, value] : j.items()) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<CompressionEstimate>(), JsonFormatError) << key;
    }
    // A fractional count is refused, not truncated, and the date must be a number of reference
    // seconds.
    for (auto [key, bad] : {std::pair<const char*, Json>{"mode", "fast"}, {"sampleCount", 2.5},
                            {"sampleKbps", Json::array({"x"})}, {"createdAt", "2026-01-01T00:00:00Z"}}) {
        Json wrong = j;
        wrong[key] = bad;
        EXPECT_THROW(wrong.get<CompressionEstimate>(), JsonFormatError) << key;
    }
}

} // namespace
} // namespace shrinkwell
