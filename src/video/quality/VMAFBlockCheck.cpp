/*
 * Judges a whole copy against its VMAF target from a random sample of frame blocks, scoring
 * everything only when the sample cannot decide. The constructor splits the video into strata and
 * shuffles the blocks of each; a round takes one block per stratum. run has the frames of two
 * rounds measured at a time, then builds a confidence interval round by round and stops once it
 * lies wholly on one side of the retry threshold. Equal seeds and frame counts give equal samples.
 */
#include "video/quality/VMAFBlockCheck.h"

#include "runtime/SeededGenerator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace shrinkwell {

namespace {

// Student's t quantile from the normal one (Cornish–Fisher, Abramowitz and Stegun 26.7.5).
double studentT(double u, double nu) {
    // nu is the degrees of freedom and must be above zero. The terms widen u for small samples: u
    // = 2.24 with nu = 31 gives about 2.36.
    const double u3 = u * u * u, u5 = u3 * u * u, u7 = u5 * u * u, u9 = u7 * u * u;
    return u + (u3 + u) / (4 * nu) + (5 * u5 + 16 * u3 + 3 * u) / (96 * nu * nu) +
           (3 * u7 + 19 * u5 + 17 * u3 - 15 * u) / (384 * nu * nu * nu) +
           (79 * u9 + 776 * u7 + 1482 * u5 - 1920 * u3 - 945 * u) / (92160 * nu * nu * nu * nu);
}

// The exact verdict compares the mean itself, with no interval. Its retry margin of 1.5 has to
// match the threshold in run, or sampled and full checks would disagree.
VMAFBlockCheck::Result wholeResult(const VMAFScore& score, const QualityTarget& target, int frames, int alreadyScored,
                                   int rounds) {
    VMAFBlockCheck::Result r;
    r.mean = score.mean;
    r.worstSecond = score.worstSecond;
    r.exact = true;
    r.belowRetry = score.mean < target.vmaf - 1.5;
    r.belowNote = score.mean < target.vmaf - 1;
    r.framesScored = alreadyScored + score.frames;
    r.frames = frames;
    r.rounds = rounds;
    return r;
}

} // namespace

VMAFBlockCheck::VMAFBlockCheck(int frameCount, std::uint64_t seed) : frames(frameCount) {
    // Integer division leaves trailing frames short of a block out of the sample.
    const int n = std::max(frames, 0) / blockLength;
    const int s = frames >= 768 ? maxStrata : frames < 24 ? 1 : frames / 24;
    SeededGenerator random{seed};
    for (int i = 0; i < s; ++i) {
        std::vector<int> stratum;
        // These bounds cover every block exactly once even when n is not a multiple of s: n = 10
        // and s = 4 give sizes 2, 3, 2 and 3.
        for (int b = i * n / s; b < (i + 1) * n / s; ++b) stratum.push_back(b);
        // A Fisher–Yates shuffle; reading a stratum in this order draws without repeats across
        // rounds.
        for (size_t k = stratum.size(); k >= 2; --k) {
            const size_t j = static_cast<size_t>(random.next() % k);
            if (j != k - 1) std::swap(stratum[k - 1], stratum[j]);
        }
        strata.push_back(std::move(stratum));
    }
}

std::uint64_t VMAFBlockCheck::seed(const std::string& name, std::int64_t size) {
    // 64-bit FNV-1a over the name, then the size from its lowest byte up, so the seed does not
    // depend on the machine's byte order.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&](std::uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (unsigned char c : name) add(c);
    const auto bits = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) add(static_cast<std::uint8_t>(bits >> (8 * i)));
    return hash;
}

// A stratum with no block left for this round adds nothing, so later rounds can be smaller.
std::vector<int> VMAFBlockCheck::blocks(int round) const {
    std::vector<int> list;
    for (auto& stratum : strata)
        if (round >= 0 && static_cast<int>(stratum.size()) > round) list.push_back(stratum[static_cast<size_t>(round)]);
    return list;
}

std::vector<VMAFBlockCheck::FrameRange> VMAFBlockCheck::feed(int firstRound, int endRound) const {
    std::vector<int> starts;
    for (int round = firstRound; round < endRound; ++round)
        for (int b : blocks(round)) starts.push_back(b * blockLength);
    std::sort(starts.begin(), starts.end());
    std::vector<FrameRange> ranges;
    for (int s : starts) {
        // Both ends are inclusive and take in one neighbour frame each side, since VMAF's motion
        // feature compares adjacent frames. Ranges that overlap or touch are merged, so no frame
        // is fed twice in one call.
        FrameRange range{std::max(s - 1, 0), std::min(s + blockLength, frames - 1)};
        if (!ranges.empty() && ranges.back().second >= range.first - 1)
            ranges.back().second = std::max(ranges.back().second, range.second);
        else
            ranges.push_back(range);
    }
    return ranges;
}

std::vector<double> VMAFBlockCheck::blockMeans(int round, const std::map<int, double>& scores) const {
    std::vector<double> means;
    for (int j = 0; j <= round; ++j)
        for (int b : blocks(j)) {
            double sum = 0;
            bool complete = true;
            // One unscored frame drops the whole block, so each mean covers the full block length.
            for (int f = b * blockLength; f < (b + 1) * blockLength && complete; ++f) {
                auto it = scores.find(f);
                if (it == scores.end()) complete = false;
                else sum += it->second;
            }
            if (complete) means.push_back(sum / blockLength);
        }
    return means;
}

double VMAFBlockCheck::normalQuantile(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    constexpr double low = 0.02425, high = 1 - 0.02425;
    // The upper tail mirrors the lower one. p must lie strictly between 0 and 1, as the logarithm
    // diverges at 0.
    if (p > high) return -normalQuantile(1 - p);
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

VMAFBlockCheck::Result VMAFBlockCheck::run(int frames, std::uint64_t seed, const QualityTarget& target,
                                           int minimumFrames, const Measure& measure, const Full& full) {
    const VMAFBlockCheck check(frames, seed);
    if (frames < minimumBlockFrames || frames < minimumFrames) return wholeResult(full(), target, frames, 0, 0);

    const double threshold = target.vmaf - 1.5;
    // Leaves 1.25% on either side of the interval at each look, which sums to 5% per side over the
    // four possible looks. The quantile is about 2.24.
    const double u = normalQuantile(0.9875);
    const double blockCount = frames / blockLength;
    std::map<int, double> scores;
    for (int stage = 0; stage < 2; ++stage) {
        // Keyed by frame, so a neighbour frame measured again in the second stage counts once.
        for (auto& [frame, vmaf] : measure(check.feed(2 * stage, 2 * stage + 2))) scores[frame] = vmaf;
        for (int j = 2 * stage; j < 2 * stage + 2; ++j) {
            const auto means = check.blockMeans(j, scores);
            // The variance divides by n − 1 and needs two blocks.
            if (means.size() < 2) continue;
            const double n = static_cast<double>(means.size());
            const double mean = std::accumulate(means.begin(), means.end(), 0.0) / n;
            double squares = 0;
            for (double m : means) squares += (m - mean) * (m - mean);
            const double variance = squares / (n - 1);
            const double t = studentT(u, n - 1);
            // The last factor shrinks the interval as the sample nears the whole video: with half
            // the blocks scored it is 0.71, with all of them zero.
            const double half = t * std::sqrt(variance / n) * std::sqrt(std::max(0.0, 1 - n / blockCount));
            const double lowBound = mean - half, highBound = mean + half;
            // For target 93 the threshold is 91.5: 91.8 ± 0.2 passes without a retry but sets
            // belowNote, being under 92, while 91.8 ± 0.6 straddles it and goes on to the next
            // round.
            if (lowBound >= threshold || highBound < threshold) {
                Result r;
                r.mean = mean;
                r.low = lowBound;
                r.high = highBound;
                r.belowRetry = lowBound < threshold;
                r.belowNote = mean < target.vmaf - 1;
                // Counts both rounds of the stage even when the first one decided.
                r.framesScored = static_cast<int>(scores.size());
                r.frames = frames;
                r.rounds = j + 1;
                return r;
            }
        }
    }
    // Still undecided after four rounds: the sampled frames are added to the full pass's count.
    return wholeResult(full(), target, frames, static_cast<int>(scores.size()), 4);
}

} // namespace shrinkwell
