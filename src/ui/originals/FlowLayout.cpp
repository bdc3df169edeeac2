/*
 * Breaks a row of items with fixed sizes into lines, in two parallel calculations: sizeThatFits()
 * says how much room they need, place() says where each one goes. The QLayout overrides feed both
 * with the size hints of the items that are not empty. Both walk the items with the same break
 * rule, so a change to one has to be made in the other, or the granted height no longer matches
 * the lines. The layout owns its items until takeAt() hands them out.
 */
#include "ui/originals/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace shrinkwell {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// Three items of 40 x 10 in a width of 90 with both spacings 6: the second ends at 86, the third
// would end at 132 and moves to y = 16, so the result is 86 x 26.
QSize FlowLayout::sizeThatFits(const std::vector<QSize>& sizes, std::optional<int> width, int spacing, int lineSpacing) {
    const int maxWidth = width.value_or(std::numeric_limits<int>::max());
    int x = 0, y = 0, lineHeight = 0, used = 0;
    for (const QSize& size : sizes) {
        // The first item of a line never breaks, however wide, so no empty line appears before it.
        // The sum is made in 64 bits, so it cannot overflow an int.
        if (x > 0 && static_cast<long long>(x) + size.width() > maxWidth) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        used = std::max(used, x - spacing);
        lineHeight = std::max(lineHeight, size.height());
    }
    return {std::min(maxWidth, used), y + lineHeight};
}

std::vector<QRect> FlowLayout::place(const std::vector<QSize>& sizes, const QRect& bounds, int spacing, int lineSpacing) {
    std::vector<QRect> frames;
    frames.reserve(sizes.size());
    // QRect's right() is one short of the edge.
    const int maxX = bounds.x() + bounds.width();
    int x = bounds.x(), y = bounds.y(), lineHeight = 0;
    for (const QSize& size : sizes) {
        if (x > bounds.x() && x + size.width() > maxX) {
            x = bounds.x();
            y += lineHeight + lineSpacing;
            lineHeight = 0;
        }
        frames.emplace_back(QPoint(x, y), size);
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    return frames;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The caller owns the returned item. Null past the end is what stops the destructor's loop.
QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QLayoutItem*> FlowLayout::shown() const {
    std::vector<QLayoutItem*> out;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.push_back(item);
    return out;
}

std::vector<QSize> FlowLayout::sizesOf(const std::vector<QLayoutItem*>& items) {
    std::vector<QSize> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem* item : items) sizes.push_back(item->sizeHint());
    return sizes;
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return sizeThatFits(sizesOf(shown()), std::nullopt, spacing_, lineSpacing_).grownBy(m);
}

QSize FlowLayout::minimumSize() const {
    // Nothing is squeezed: the widest item sets the narrowest width. The height at a given width
    // comes from heightForWidth.
    QSize largest;
    for (const QSize& size : sizesOf(shown())) largest = largest.expandedTo(size);
    return largest.grownBy(contentsMargins());
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // A width smaller than the margins counts as 0, not as a negative limit.
    const int inner = std::max(0, width - m.left() - m.right());
    return sizeThatFits(sizesOf(shown()), inner, spacing_, lineSpacing_).height() + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto items = shown();
    const auto frames = place(sizesOf(items), rect.marginsRemoved(contentsMargins()), spacing_, lineSpacing_);
    // Sizes and frames are both made from this one list in its order, so the same index means the
    // same item.
    for (size_t i = 0; i < items.size(); ++i) items[i]->setGeometry(frames[i]);
}

} // namespace shrinkwell
