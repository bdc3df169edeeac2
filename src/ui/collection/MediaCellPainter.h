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
#include <QPixmap>

namespace shrinkwell {

class MediaCellPainter {
public:
    struct State {
        bool selected = false;
        bool imageMissing = false; // no picture can be had: a tile names the item instead
        QPalette palette;
    };

    MediaCellPainter();

    // `picture` is the thumbnail already cut to the picture rectangle (pictureRect) with its round
    // corners, so drawing it is a copy; `aspect` is the thumbnail's width over height (0: none).
    void paintTile(QPainter& painter, const QRectF& cell, const CellContent& content, const QPixmap& picture, double aspect,
                   State state) const;
    void paintRow(QPainter& painter, const QRectF& cell, const CellContent& content, const QPixmap& picture, State state,
                  const ListColumns& columns) const;
    // Where the picture goes, and the radius of its corners.
    static QRectF pictureRect(bool row, const QRectF& cell, double aspect);
    static double cornerRadius(bool row) { return row ? 4 : 6; }
    // The thumbnail filling `size` (cut to fit), with round corners, for a screen of `ratio`.
    static QPixmap cutPicture(const QImage& image, QSizeF size, double radius, double ratio);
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
