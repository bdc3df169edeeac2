#pragma once
// Draws one cell of the collection: a tile (picture, chips, status mark, selection ring) or a list
// row (picture, name, value columns). Stateless apart from its fonts; the view calls it for the
// visible cells only.
#include "ui/collection/CollectionDataSource.h"
#include "ui/collection/ListColumns.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace shrinkwell {

class MediaCellPainter {
public:
    struct State {
        bool selected = false;
        bool imageMissing = false; // no picture can be had: a tile names the item instead
        QPalette palette;
    };

    MediaCellPainter();

    void paintTile(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& image, State state) const;
    void paintRow(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& image, State state,
                  const ListColumns& columns) const;
    void paintHeader(QPainter& painter, const QRectF& rect, const QString& title, const QString& detail,
                     const QPalette& palette) const;

    // The picture's rectangle in a tile: wide pictures keep full width down to width ÷ 2.2, tall
    // ones full height down to 0.62 × height.
    static QRectF imageRect(const QRectF& tile, double aspect);

private:
    void chip(QPainter& painter, const QRectF& rect, const QString& text, const QColor& background) const;

    QFont body_, tile_, digits_, headerTitle_, headerDetail_;
};

} // namespace shrinkwell
