/*
 * Turns the samples and waits recorded during a benchmark into the shares and percentiles that
 * fill reports; the shared record starts out null.
 */
#include "appmodel/thumbnails/ThumbnailStats.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

std::shared_ptr<ThumbnailStats>& ThumbnailStats::shared() {
    static std::shared_ptr<ThumbnailStats> instance;
    return instance;
}

void ThumbnailStats::frame(int counted, int blank) {
    if (counted <= 0) return;
    ++frames_;
    if (blank > 0) ++framesWithBlank_;
    // Adds up each sample's own ratio, so fill weighs samples equally whatever their tile count: 2
    // blank of 10, then 0 of 5, average 0.1.
    blankShare_ += double(blank) / counted;
}

double ThumbnailStats::percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    // With 10 values, 0.5 picks index 5, the sixth, and 0.95 picks index 9, the last.
    const auto index = std::size_t(std::max(share * double(sorted.size()), 0.0));
    return sorted[std::min(sorted.size() - 1, index)];
}

ThumbnailStats::Fill ThumbnailStats::fill() const {
    Fill fill;
    std::vector<double> sorted = waits_;
    std::sort(sorted.begin(), sorted.end());
    if (frames_ > 0) {
        fill.blankTileShare = blankShare_ / frames_;
        fill.framesWithBlank = double(framesWithBlank_) / frames_;
    }
    fill.tilesFromCache = fromCache_;
    fill.tilesWaited = int(sorted.size());
    fill.fillP50 = percentile(sorted, 0.5);
    fill.fillP95 = percentile(sorted, 0.95);
    fill.fillMax = sorted.empty() ? 0 : sorted.back();
    return fill;
}

} // namespace shrinkwell
