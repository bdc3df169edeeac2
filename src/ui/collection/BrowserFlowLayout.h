#pragma once
// Where tiles, rows and section headers of the collection lie. Keeps no frame per item: only the
// section tops, so asking for what meets a rectangle costs the same for 100 items as for 100,000.
#include "model/media/MediaType.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace shrinkwell {

class BrowserFlowLayout {
public:
    static constexpr double headerHeight = 38;
    static constexpr double rowHeight = 38;
    static constexpr double inset = 6;

    struct Element {
        int section = 0;
        int item = -1; // -1: the section's header
        QRectF frame;
    };

    void setStyle(BrowserLayout style);
    void setMinimumTile(double side);
    // Items per section (empty: one empty section) and whether each section opens with a header.
    void setSections(std::vector<int> counts, bool hasHeaders);
    void setWidth(double width);

    BrowserLayout style() const { return style_; }
    int columns() const { return columns_; }
    QSizeF tile() const { return tile_; }
    double width() const { return width_; }
    double totalHeight() const { return totalHeight_; }
    const std::vector<int>& counts() const { return counts_; }
    bool hasHeaders() const { return hasHeaders_; }

    QRectF itemFrame(int section, int item) const;
    QRectF headerFrame(int section) const; // empty without headers or for an unknown section
    // Headers and items that meet `rect`, top to bottom (one row more at the bottom).
    std::vector<Element> elementsIn(const QRectF& rect) const;
    // The item nearest below-right of `point`, or section -1 when none is under it.
    Element itemAt(const QPointF& point) const;

private:
    void measure();

    BrowserLayout style_ = BrowserLayout::list;
    double minimumTile_ = 132;
    std::vector<int> counts_{0};
    bool hasHeaders_ = false;
    int columns_ = 1;
    QSizeF tile_{132, 132};
    double width_ = 0;
    std::vector<double> origins_{0};
    double totalHeight_ = 0;
};

} // namespace shrinkwell
