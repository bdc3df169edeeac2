#pragma once
// Whether a whole copy reaches its VMAF target, judged from a reproducible random selection of
// 12-frame blocks spread over the copy: a confidence interval for the mean block score stops as
// soon as it lies clearly above or below the threshold; undecided or short copies are scored whole.
#include "video/quality/QualityTarget.h"
#include "video/quality/VMAFScore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell {

struct VMAFBlockCheck {
    struct Result {
        double mean = 0;
        std::optional<double> low, high;  // the interval; absent when scored whole
        std::optional<double> worstSecond; // of a whole-copy score
        bool exact = false;                // the whole copy was scored
        bool belowRetry = false;           // clearly below target: worth one re-encode
        bool belowNote = false;            // below target enough for a note
        int framesScored = 0;
        int frames = 0;
        int rounds = 0;
        bool operator==(const Result&) const = default;
    };
    using FrameRange = std::pair<int, int>; // closed
    using Measure = std::function<std::map<int, double>(const std::vector<FrameRange>&)>;
    using Full = std::function<VMAFScore()>;

    static constexpr int blockLength = 12;
    static constexpr int maxStrata = 32;
    static constexpr int minimumBlockFrames = 288;

    int frames = 0;
    std::vector<std::vector<int>> strata; // block indices of each stratum, shuffled

    VMAFBlockCheck(int frames, std::uint64_t seed);

    // FNV-1a over the name's bytes and the size's 8 little-endian bytes: the same original
    // always gets the same blocks.
    static std::uint64_t seed(const std::string& name, std::int64_t size);
    std::vector<int> blocks(int round) const;
    // The frames to score for rounds [first, end): each block with one neighbour on each side,
    // touching ranges merged.
    std::vector<FrameRange> feed(int firstRound, int endRound) const;
    // The means of the complete blocks of rounds 0 through `round`.
    std::vector<double> blockMeans(int round, const std::map<int, double>& scores) const;
    // Acklam's approximation of the inverse standard normal distribution.
    static double normalQuantile(double p);

    // Failures of `measure` and `full` are passed on.
    static Result run(int frames, std::uint64_t seed, const QualityTarget& target, int minimumFrames,
                      const Measure& measure, const Full& full);

    bool operator==(const VMAFBlockCheck&) const = default;
};

} // namespace shrinkwell
