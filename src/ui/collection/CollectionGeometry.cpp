/*
 * Translates between the data source's row numbers and the layout's section and item pairs, using
 * the first row of each section. The layout and the rows can briefly disagree during a change, so
 * results from the layout are checked against the source's count.
 */
#include "ui/collection/CollectionGeometry.h"

#include <algorithm>

namespace shrinkwell {

// With sections starting at 0, 5 and 9, row 7 is item 2 of section 1. Needs a source and at least
// one section start; frame() checks the row beforehand.
std::pair<int, int> CollectionGeometry::sectionItem(int row) const {
    const auto& starts = source_->sectionStarts();
    auto it = std::upper_bound(starts.begin(), starts.end(), row);
    const int section = it == starts.begin() ? 0 : int(it - starts.begin()) - 1;
    return {section, row - starts[std::size_t(section)]};
}

int CollectionGeometry::rowOf(int section, int item) const {
    // A layout a change has not reached yet may name a section the rows no longer have.
    const auto& starts = source_->sectionStarts();
    if (section < 0 || std::size_t(section) >= starts.size()) return -1;
    return starts[std::size_t(section)] + item;
}

QRectF CollectionGeometry::frame(int row) const {
    if (!source_ || row < 0 || row >= source_->count()) return {};
    const auto [section, item] = sectionItem(row);
    return layout_.itemFrame(section, item);
}

int CollectionGeometry::rowAt(const QPointF& point) const {
    if (!source_) return -1;
    const auto element = layout_.itemAt(point);
    if (element.section < 0) return -1;
    const int row = rowOf(element.section, element.item);
    // The -1 of an unknown section passes through here unchanged.
    return row < source_->count() ? row : -1;
}

std::vector<CollectionGeometry::Cell> CollectionGeometry::cellsIn(const QRectF& area) const {
    std::vector<Cell> cells;
    if (!source_) return cells;
    for (const auto& element : layout_.elementsIn(area)) {
        if (element.item < 0) continue;
        const int row = rowOf(element.section, element.item);
        if (row >= 0 && row < source_->count()) cells.push_back({row, element.frame});
    }
    return cells;
}

} // namespace shrinkwell
