/*
 * Converts byte counts into horizontal positions on the savings scale. Each count becomes a share
 * of the list's total, and the share is mapped onto the span between the two insets. The width and
 * span must be set before a position is asked for, since the mapping reads the span.
 */
#include "appmodel/browser/SavingsScaleLayout.h"

#include <algorithm>
#include <vector>

namespace shrinkwell {

double SavingsScaleLayout::fraction(const SavingsScale& scale, std::int64_t bytes) {
    if (scale.totalBytes < 1) return 0;
    return std::clamp(double(bytes) / double(scale.totalBytes), 0.0, 1.0);
}

SavingsScaleLayout SavingsScaleLayout::make(const SavingsScale& scale, double width,
                                            const std::array<double, 3>& labelWidths) {
    SavingsScaleLayout layout;
    layout.width = width;
    // A width of 214 leaves a span of 200, so a share of one half lies at 7 + 100 = 107. The floor
    // of 1 keeps the span positive in a very narrow view.
    layout.span = std::max(width - 2 * inset, 1.0);
    auto at = [&](std::int64_t bytes) { return layout.x(fraction(scale, bytes)); };
    // A share of 0 would end at the inset, 7, so the minimum makes it 8.
    layout.lowCapsule = std::max(at(scale.saved.low), minCapsule);
    layout.highCapsule = std::max(at(scale.saved.high), minCapsule);
    std::vector<double> centers;
    for (SavingsLevel level : allSavingsLevels) {
        layout.levelX[std::size_t(level)] = at(scale.saved[level]);
        centers.push_back(at(scale.saved[level]));
    }
    // No inset here, as this is the knob's left edge: half its side of 14 brings its centre to the
    // same point a level with that share has.
    layout.knobLeft = layout.span * fraction(scale, scale.currentSaved);
    const auto lefts = ScaleLabelPlacement::resolve(centers, {labelWidths.begin(), labelWidths.end()}, width, labelGap);
    std::copy_n(lefts.begin(), 3, layout.labelLeft.begin());
    return layout;
}

} // namespace shrinkwell
