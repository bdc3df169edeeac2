#include "appmodel/collection/MediaCellFigures.h"

#include "model/media/Format.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

MediaCellFigures MediaCellFigures::of(const MediaRow& row) {
    MediaCellFigures figures;
    // A copy, or an original copied earlier, is not compressed again: no estimate is offered for it.
    if (row.status.value == StatusLabelKind::Case::processedEarlier) return figures;
    figures.isRough = !row.isMeasured() && row.rough.has_value();
    if (row.estimatedBytes < 1) return figures;
    const std::string prefix = row.isMeasured() ? "" : "\u2248 ";
    figures.estimated = prefix + Format::bytes(row.estimatedBytes);
    if (row.size < 1) return figures;
    const double saving = std::max(row.savings, 0.0);
    figures.savings = prefix + percentText(saving, PercentRounding::halfAwayFromZero);
    figures.savingsFraction = std::clamp(row.savings, 0.0, 1.0);
    figures.hasSavings = true;
    return figures;
}

} // namespace shrinkwell
