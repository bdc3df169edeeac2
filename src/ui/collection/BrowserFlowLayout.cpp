/*
 * Computes where headers and items lie from the style, the width and the item counts. A setter
 * that takes a new value runs measure(), which derives columns, tile size, section tops and total
 * height together, so the queries can rely on them agreeing. Frames are then worked out on demand
 * from a section's top and the item's index.
 */
#include "ui/collection/BrowserFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

void BrowserFlowLayout::setStyle(BrowserLayout style) {
    style_ = style;
    measure();
}

void BrowserFlowLayout::setMinimumTile(double side) {
    minimumTile_ = std::max(side, 1.0);
    measure();
}

void BrowserFlowLayout::setSections(std::vector<int> counts, bool hasHeaders) {
    // At least one section is kept, so there is a section top even without items.
    counts_ = counts.empty() ? std::vector<int>{0} : std::move(counts);
    hasHeaders_ = hasHeaders;
    measure();
}

void BrowserFlowLayout::setWidth(double width) {
    if (std::abs(width - width_) <= 0.5) return;
    width_ = width;
    measure();
}

void BrowserFlowLayout::measure() {
    if (style_ == BrowserLayout::list) {
        columns_ = 1;
        tile_ = QSizeF(std::max(width_, 0.0), rowHeight);
    } else {
        // A width of 800 leaves 788 inside the insets; with a minimum of 132 that gives 5 columns
        // with a side of 157, and the 3 left over stay at the right. The lower bounds keep one
        // column and a side of 1 in a very narrow view.
        const double usable = std::max(width_ - 2 * inset, 0.0);
        columns_ = std::max(int(usable / minimumTile_), 1);
        const double side = std::max(std::floor(usable / columns_), 1.0);
        tile_ = QSizeF(side, side);
    }
    double top = style_ == BrowserLayout::grid ? inset : 0;
    origins_.assign(counts_.size(), 0);
    for (std::size_t s = 0; s < counts_.size(); ++s) {
        origins_[s] = top;
        // Rounds up to whole rows: 11 items in 5 columns take 3.
        const int rows = (counts_[s] + columns_ - 1) / columns_;
        top += (hasHeaders_ ? headerHeight : 0) + tile_.height() * rows;
    }
    totalHeight_ = top + (style_ == BrowserLayout::grid ? inset : 0);
}

QRectF BrowserFlowLayout::itemFrame(int section, int item) const {
    if (section < 0 || section >= int(origins_.size())) return {};
    // With 5 columns item 7 lies in row 1, column 2. Only the section is checked here, not the
    // item against its count.
    const double y = origins_[section] + (hasHeaders_ ? headerHeight : 0) + tile_.height() * (item / columns_);
    const double x = style_ == BrowserLayout::list ? 0 : inset + tile_.width() * (item % columns_);
    return QRectF(QPointF(x, y), tile_);
}

QRectF BrowserFlowLayout::headerFrame(int section) const {
    if (!hasHeaders_ || section < 0 || section >= int(origins_.size())) return {};
    return QRectF(0, origins_[section], width_, headerHeight);
}

std::vector<BrowserFlowLayout::Element> BrowserFlowLayout::elementsIn(const QRectF& rect) const {
    std::vector<Element> out;
    const double rowH = tile_.height();
    if (rowH <= 0 || origins_.size() != counts_.size()) return out;
    // Several screens are asked for on every scroll step: room for them at once.
    out.reserve(std::size_t(std::max(rect.height() / rowH + 2, 0.0)) * std::size_t(columns_) + 4);
    // The last section whose top is at or above the rectangle's top.
    auto it = std::upper_bound(origins_.begin(), origins_.end(), rect.top());
    // A rectangle that starts above the first top, as within the grid's inset, begins at section
    // 0.
    int section = it == origins_.begin() ? 0 : int(it - origins_.begin()) - 1;
    for (; section < int(origins_.size()) && origins_[section] <= rect.bottom(); ++section) {
        const int count = counts_[section];
        if (count == 0) continue;
        const double origin = origins_[section];
        if (hasHeaders_ && rect.top() <= origin + headerHeight)
            out.push_back({section, -1, QRectF(0, origin, width_, headerHeight)});
        const double firstRowTop = origin + (hasHeaders_ ? headerHeight : 0);
        const int firstRow = std::max(int(std::floor((rect.top() - firstRowTop) / rowH)), 0);
        // With the first row at 44, rows of 157 and a bottom at 500, this is row 3, which starts
        // at 515: the extra row. The count then cuts off places past the section's last item.
        const int lastRow = int(std::ceil((rect.bottom() - firstRowTop) / rowH));
        const int end = std::min((lastRow + 1) * columns_, count);
        for (int item = firstRow * columns_; item < end; ++item) out.push_back({section, item, itemFrame(section, item)});
    }
    return out;
}

BrowserFlowLayout::Element BrowserFlowLayout::itemAt(const QPointF& point) const {
    // The small rectangle also brings headers and the extra row, so each frame is tested against
    // the point. On an edge shared by two tiles the earlier item wins.
    for (const Element& element : elementsIn(QRectF(point, QSizeF(1, 1))))
        if (element.item >= 0 && element.frame.contains(point)) return element;
    return {-1, -1, {}};
}

} // namespace shrinkwell
