#pragma once
// A table's column titles with room on both sides of each. The style leaves a few pixels around a
// title, so a title set to the right edge of its column (a figure's) and the next one set to the left
// ran together: "Saved Finished", "Size Why". Only the sorted column's size asks room for its arrow.

#include <QHeaderView>

namespace shrinkwell {

class SpacedHeader final : public QHeaderView {
public:
    // Added on each side of a title, beyond the style's own margin.
    static constexpr int padding = 6;

    explicit SpacedHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace shrinkwell
