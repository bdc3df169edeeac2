#pragma once
// Where the rows of a collection's data source lie in its flow layout, in content coordinates.
#include "ui/collection/BrowserFlowLayout.h"
#include "ui/collection/CollectionDataSource.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace shrinkwell {

class CollectionGeometry {
public:
    explicit CollectionGeometry(const BrowserFlowLayout& layout) : layout_(layout) {}

    void setSource(CollectionDataSource* source) { source_ = source; }
    CollectionDataSource* source() const { return source_; }
    const BrowserFlowLayout& layout() const { return layout_; }
    int count() const { return source_ ? source_->count() : 0; }

    // The section of a row and its place in it.
    std::pair<int, int> sectionItem(int row) const;
    int rowOf(int section, int item) const; // -1 for a section the rows do not have
    // The cell frame of a row (empty when not listed).
    QRectF frame(int row) const;
    int rowAt(const QPointF& point) const; // -1: none

    struct Cell {
        int row = 0;
        QRectF frame;
    };
    // The cells that meet `area` and name a row, top to bottom.
    std::vector<Cell> cellsIn(const QRectF& area) const;

private:
    const BrowserFlowLayout& layout_;
    QPointer<CollectionDataSource> source_;
};

} // namespace shrinkwell
