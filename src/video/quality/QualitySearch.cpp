/*
 * Searches for the lowest setting that reaches a target score, from probes that each hold a
 * setting x, its score and its byte rate. next proposes the following x and returns nothing when
 * the search is over; the caller measures it and appends the probe. choice then derives the result
 * from the same probes, interpolating where it can. Both apply the size cap through sizeLimit and
 * look for a pair of probes around the target through bracket.
 */
#include "video/quality/QualitySearch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace shrinkwell {

namespace {

// Rates are compared as logarithms; the floor of 1 keeps a rate of 0 finite.
double logRate(double bytesPerSecond) { return std::log(std::max(bytesPerSecond, 1.0)); }

// Whole-number grid positions, so settings that differ only by floating-point error count as the
// same.
long long gridPoint(double x, double r) { return std::llround(x / r); }

} // namespace

QualitySearch::Scale QualitySearch::Scale::x265() { return {-40, -12, 1, 1.2, 6, 0.115}; }
QualitySearch::Scale QualitySearch::Scale::hardware() { return {0.2, 0.9, 0.01, 80, 0.12, 7}; }

std::vector<QualitySearch::Probe> QualitySearch::sorted() const {
    auto list = probes;
    std::stable_sort(list.begin(), list.end(), [](const Probe& a, const Probe& b) { return a.x < b.x; });
    return list;
}

double QualitySearch::snap(double v) const {
    const double r = scale.resolution;
    return std::min(std::max(r * std::round(v / r), scale.lower), scale.upper);
}

std::optional<double> QualitySearch::sizeLimit() const {
    if (!maxBytesPerSecond) return std::nullopt;
    const double cap = *maxBytesPerSecond;
    const double r = scale.resolution;
    const auto list = sorted();
    // The limit is sought between the lowest setting over the cap and the nearest one below it
    // that fits.
    auto over = std::find_if(list.begin(), list.end(), [&](const Probe& p) { return p.bytesPerSecond > cap; });
    if (over == list.end()) return std::nullopt;
    std::optional<Probe> under;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->x < over->x && it->bytesPerSecond <= cap) under = *it;
    if (!under) {
        // With nothing under the cap, the limit is projected down along the scale's byte slope. At
        // twice the cap with x −20, slope 0.115 and step 1, that is −20 − 0.693 / 0.115 = −26.03,
        // floored to −27. The tiny addend keeps a value already on the grid from dropping a step.
        double v = r * std::floor((over->x - (logRate(over->bytesPerSecond) - std::log(cap)) / scale.bytesSlope) / r + 1e-9);
        return std::min(v, over->x - r);
    }
    const double lu = logRate(under->bytesPerSecond), lo = logRate(over->bytesPerSecond);
    // Rates below 1 share one logarithm, which would make the division below one by zero.
    if (lu >= lo) return under->x;
    const double v = under->x + (over->x - under->x) * (std::log(cap) - lu) / (lo - lu);
    // Rounded down to stay within the cap: 800 at −26 and 1200 at −22 with a cap of 1000 give
    // −23.8, so −24.
    return std::max(r * std::floor(v / r + 1e-9), under->x);
}

std::optional<QualitySearch::Bracket> QualitySearch::bracket() const {
    const auto list = sorted();
    // The lowest setting that reaches the target is the upper end, so a dip in score at a higher
    // setting is ignored.
    auto above = std::find_if(list.begin(), list.end(), [&](const Probe& p) { return p.vmaf >= target; });
    if (above == list.end()) return std::nullopt;
    std::optional<Probe> below;
    for (auto& p : list)
        if (p.x < above->x && p.vmaf < target) below = p;
    if (!below) return std::nullopt;
    return Bracket{*below, *above};
}

std::optional<double> QualitySearch::measuredSlope() const {
    const auto list = sorted();
    std::optional<double> slope;
    for (size_t i = 1; i < list.size(); ++i) {
        const double dx = list[i].x - list[i - 1].x;
        if (!(dx > 0)) continue;
        const double s = (list[i].vmaf - list[i - 1].vmaf) / dx;
        // Flat or falling pairs are skipped, and the rising pair at the highest settings wins.
        if (std::isfinite(s) && s > 0) slope = s;
    }
    return slope;
}

double QualitySearch::clampedSlope() const {
    // Two close probes can give an extreme slope by noise, so it is held between a quarter and
    // four times the scale's own.
    if (auto s = measuredSlope()) return std::clamp(*s, 0.25 * scale.slope, 4 * scale.slope);
    return scale.slope;
}

std::optional<double> QualitySearch::next(double start) const {
    const double r = scale.resolution;
    if (probes.empty()) return snap(start);
    if (static_cast<int>(probes.size()) >= maxProbes) return std::nullopt;
    // Only a score at or above the target ends the search here; one just below it does not.
    for (auto& p : probes)
        if (target <= p.vmaf && p.vmaf - target <= tolerance) return std::nullopt;

    std::set<long long> tried;
    for (auto& p : probes) tried.insert(gridPoint(p.x, r));
    // No grid point is probed twice: a proposal on a tried point ends the search.
    auto fresh = [&](double v) -> std::optional<double> {
        if (tried.count(gridPoint(v, r))) return std::nullopt;
        return v;
    };
    auto extrapolationStep = [&](double gap) {
        // Aims 15 percent too far so that the next probe is likely to land across the target. A
        // gap of 3 at slope 1.2 gives 2.875; a tiny gap still moves two grid steps.
        return std::min(std::max(gap / clampedSlope() * 1.15, 2 * r), scale.maxStep);
    };

    const auto limit = sizeLimit();
    const auto br = bracket();
    // The cap takes over when no bracket exists or when its upper end does not fit. The limit
    // itself is then probed, unless that was already done or the highest setting that fits reaches
    // the target.
    if (limit && (!br || br->above.x > *limit || br->above.bytesPerSecond > *maxBytesPerSecond)) {
        const double h = std::max(*limit, scale.lower);
        for (auto& p : probes)
            if (std::fabs(p.x - h) <= 0.5 * r) return std::nullopt;
        std::optional<Probe> within;
        for (auto& p : sorted())
            if (p.bytesPerSecond <= *maxBytesPerSecond) within = p;
        if (!within || within->vmaf < target) return fresh(h);
        return std::nullopt;
    }
    if (br) {
        const auto& [below, above] = *br;
        // Neighbouring grid points have nothing between them left to test.
        if (above.x - below.x <= 1.5 * r) return std::nullopt;
        // An interpolated probe is made only while exactly two probes exist.
        if (probes.size() > 2) return std::nullopt;
        const double p = above.vmaf - below.vmaf > 0
                             ? below.x + (above.x - below.x) * (target - below.vmaf) / (above.vmaf - below.vmaf)
                             : above.x;
        // Kept strictly inside the bracket. Scores of 92 at −28 and 96 at −24 with target 94.1
        // give −25.9, which snaps to −26.
        const double v = std::min(std::max(snap(p), below.x + r), above.x - r);
        return fresh(v);
    }
    const auto list = sorted();
    const Probe& last = list.back();
    if (last.vmaf < target) {
        if (last.x >= scale.upper - 0.5 * r) return std::nullopt;
        // A gain under 0.25 from the last two settings means the score has levelled off, so going
        // higher is not worth a probe.
        if (list.size() >= 2 && last.vmaf - list[list.size() - 2].vmaf < 0.25) return std::nullopt;
        return fresh(snap(last.x + extrapolationStep(target - last.vmaf)));
    }
    const Probe& first = list.front();
    if (target > first.vmaf) return std::nullopt;
    if (first.x <= scale.lower + 0.5 * r) return std::nullopt;
    return fresh(snap(first.x - extrapolationStep(first.vmaf - target)));
}

std::optional<QualitySearch::Choice> QualitySearch::unlimitedChoice() const {
    if (probes.empty()) return std::nullopt;
    const double r = scale.resolution;
    if (auto br = bracket()) {
        const auto& [below, above] = *br;
        const double p = above.vmaf - below.vmaf > 0
                             ? below.x + (above.x - below.x) * (target - below.vmaf) / (above.vmaf - below.vmaf)
                             : above.x;
        // Rounded up, towards quality, so the interpolated score does not fall under the target:
        // −25.9 becomes −25, three quarters of the way from −28 to −24, and 92 to 96 gives 95.
        double x = std::clamp(r * std::ceil(p / r - 1e-9), scale.lower, scale.upper);
        x = std::min(x, above.x);
        const double t = (x - below.x) / (above.x - below.x);
        const double vmaf = below.vmaf + t * (above.vmaf - below.vmaf);
        const double bytes =
            std::exp(logRate(below.bytesPerSecond) + t * (logRate(above.bytesPerSecond) - logRate(below.bytesPerSecond)));
        return Choice{x, vmaf, bytes, true};
    }
    const auto list = sorted();
    // Without a bracket, a lowest probe that reaches the target is taken as measured, since
    // nothing below it was tested.
    if (list.front().vmaf >= target) return Choice{list.front().x, list.front().vmaf, list.front().bytesPerSecond, true};
    // Every probe is below the target: the best one, preferring the lower setting when the gain is small.
    Probe best = list.front();
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].vmaf > best.vmaf + 0.25) best = list[i];
    return Choice{best.x, best.vmaf, best.bytesPerSecond, false};
}

std::optional<QualitySearch::Choice> QualitySearch::choice() const {
    const auto u = unlimitedChoice();
    if (!u) return std::nullopt;
    const auto limit = sizeLimit();
    // Half a grid step of slack keeps rounding error from treating a choice right at the limit as
    // beyond it.
    if (!limit || u->x <= *limit + 0.5 * scale.resolution) return u;
    const double h = std::max(*limit, scale.lower);
    const auto list = sorted();
    std::optional<Probe> lo, hi;
    for (auto& p : list)
        if (p.x <= h) lo = p;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->x >= h) hi = *it;
    // If the limit lies outside the probed range, both ends become the same probe and its values
    // are used unchanged.
    if (!lo) lo = list.front();
    if (!hi) hi = list.back();
    const double t = lo->x < hi->x ? (h - lo->x) / (hi->x - lo->x) : 0;
    const double vmaf = lo->vmaf + t * (hi->vmaf - lo->vmaf);
    const double bytes = std::exp(logRate(lo->bytesPerSecond) + t * (logRate(hi->bytesPerSecond) - logRate(lo->bytesPerSecond)));
    // The capped setting can still reach the target, so that is judged anew from the interpolated
    // score.
    return Choice{h, vmaf, bytes, target <= vmaf, true};
}

} // namespace shrinkwell
