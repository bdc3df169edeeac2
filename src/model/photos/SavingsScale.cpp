/*
 * Keeps savings totals that can be updated row by row instead of being summed afresh, and lays out
 * labels along a scale without overlap. Entries flow through include, which adds to or subtracts
 * from every total with the same arithmetic; the other queries only read those totals. Label
 * placement is independent of the totals and works on plain numbers.
 */
#include "model/photos/SavingsScale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace shrinkwell {

std::int64_t& SavingsScale::Levels::operator[](SavingsLevel level) {
    switch (level) {
    case SavingsLevel::high: return high;
    case SavingsLevel::medium: return medium;
    case SavingsLevel::low: return low;
    }
    return medium;
}

std::int64_t SavingsScale::Levels::operator[](SavingsLevel level) const {
    // The cast reuses the switch above; the reference is read and copied at once, so the const
    // object is not written.
    return const_cast<Levels&>(*this)[level];
}

// Each early return narrows the counts: items, then candidates, then estimated rows, and measured
// rows among those. To take a row out, pass the entry exactly as it was added, or the totals
// drift. A 100-byte row with outputs of 70, 40 and 110 adds 30, 60 and 0 to the three savings.
void SavingsScale::include(const Entry& e, int sign) {
    const std::int64_t s = sign;
    itemCount += s;
    totalBytes += s * e.sizeBytes;
    if (!e.isCandidate) return;
    candidateCount += s;
    if (!e.levelBytes) return;
    estimatedCount += s;
    if (e.isMeasured) measuredCount += s;
    // A level whose output is larger than the original saves nothing, never a negative amount.
    for (SavingsLevel level : allSavingsLevels)
        saved[level] += s * std::max<std::int64_t>(0, e.sizeBytes - (*e.levelBytes)[level]);
    // Known bytes for the present encoding take precedence; otherwise the output at the chosen
    // level stands in.
    const std::int64_t current = e.currentBytes ? *e.currentBytes : (*e.levelBytes)[e.level];
    currentSaved += s * std::max<std::int64_t>(0, e.sizeBytes - current);
    chosen[e.level] += s;
}

bool SavingsScale::hasSavings() const { return saved.high > 0 || saved.medium > 0 || saved.low > 0; }

SavingsScale::Range SavingsScale::range() const {
    return {std::min({saved.high, saved.medium, saved.low}), std::max({saved.high, saved.medium, saved.low})};
}

std::optional<SavingsLevel> SavingsScale::currentLevel() const {
    // Without this test, zero estimated rows would match the first level's zero count and report
    // it as shared.
    if (estimatedCount < 1) return std::nullopt;
    for (SavingsLevel level : allSavingsLevels)
        if (chosen[level] == estimatedCount) return level;
    return std::nullopt;
}

namespace ScaleLabelPlacement {

std::vector<double> resolve(const std::vector<double>& centers, const std::vector<double>& widths, double span,
                            double gap) {
    const std::size_t n = std::min(centers.size(), widths.size());
    std::vector<double> result(centers.size(), 0);
    // Returning here also keeps n - 1 below from wrapping around for an unsigned zero.
    if (n == 0) return result;

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // A centre that is not a number is placed at 0, so it sorts first; this also keeps the ordering
    // strict, which sorting needs.
    auto key = [&](std::size_t i) { return std::isnan(centers[i]) ? -INFINITY : centers[i]; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });

    std::vector<double> left(n);
    double needed = gap * static_cast<double>(n - 1);
    for (std::size_t i : order) needed += widths[i];

    // Written as a negation so that a NaN span or width also ends up in the packing branch.
    if (!(span > needed)) {
        // Not enough room for all: pack them from 0, whatever their centres.
        double x = 0;
        for (std::size_t k = 0; k < n; ++k) {
            left[k] = x;
            x += gap + widths[order[k]];
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const double w = widths[order[k]];
            double x = centers[order[k]] - w / 2;
            if (!(x >= 0)) x = 0; // also NaN
            if (x > span - w) x = span - w;
            left[k] = x;
        }
        // Two passes settle the overlaps: this one pushes labels right, the next pulls them back
        // inside the span. With centres 50 and 55, widths 20, span 80 and gap 10, the left edges
        // start at 40 and 45, become 40 and 70, then the last is cut to 60 and the first moves to
        // 30.
        for (std::size_t k = 1; k < n; ++k) {
            const double least = left[k - 1] + widths[order[k - 1]] + gap;
            if (left[k] < least) left[k] = least;
        }
        const double lastWidth = widths[order[n - 1]];
        if (left[n - 1] > span - lastWidth) left[n - 1] = span - lastWidth;
        for (std::size_t k = n - 1; k >= 1; --k) {
            const double most = left[k] - gap - widths[order[k - 1]];
            if (left[k - 1] > most) left[k - 1] = most;
        }
    }
    for (std::size_t k = 0; k < n; ++k) result[order[k]] = left[k];
    return result;
}

} // namespace ScaleLabelPlacement
} // namespace shrinkwell
