#pragma once
// Draws one cell of the collection: a tile (picture, chips, status mark, selection ring) or a list
// row (picture, name, value columns). Stateless apart from its fonts; the view calls it for the
// visible cells only.
#include "ui/collection/CollectionDataSource.h"
#include "ui/collection/ListColumns.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRawFont>


namespace shrinkwell {

class MediaCellPainter {
public:
    struct State {
        bool selected = false;
        bool imageMissing = false; // no picture can be had: a tile names the item instead
        QImage name;               // that name laid out (nameCard), null while it is
        QPalette palette;
        // The opaque colour the cell is drawn on, when the caller knows it: placeholders are then
        // laid on it once and copied, not blended again for every cell.
        QColor underlay;
    };

    MediaCellPainter();

    // `picture` is the thumbnail already cut to the picture rectangle (PictureCuts::pictureRect) with its round
    // corners, so drawing it is a copy; null draws the quiet placeholder. `aspect` is the
    // thumbnail's width over height (0: none). Both leave the painter's pen, brush, font and
    // render hints changed: saving and restoring its state per cell costs more than the cell.
    void paintTile(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& picture, double aspect,
                   State state) const;
    void paintRow(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& picture, State state,
                  const ListColumns& columns) const;
    // Where a row's picture goes, and the radius of its corners (a tile's picture: imageRect).
    static QRectF rowPictureRect(const QRectF& cell);
    static double cornerRadius(bool row) { return row ? 4 : 6; }
    // The thumbnail filling `size` (cut to fit), with round corners, for a screen of `ratio`.
    // Touches nothing shared, so it runs on any thread.
    static QImage cutPicture(const QImage& image, QSizeF size, double radius, double ratio);
    // The name a tile without a picture shows: wrapped anywhere to `width` points, centred, on a
    // transparent ground as wide and tall as its lines. Touches nothing shared, so it runs on any thread.
    static QImage nameCard(const QString& name, double width, const QFont& font, const QColor& colour, double ratio);
    // Where that name goes in a tile (empty: the tile is too small for it), and its font and colour.
    static QRectF nameArea(const QRectF& cell, double aspect);
    const QFont& nameFont() const { return fonts_[missing]; }
    static QColor nameColour(const QPalette& palette);
    void paintHeader(QPainter& painter, const QRectF& rect, const QString& title, const QString& detail,
                     const QPalette& palette) const;

    // The picture's rectangle in a tile: wide pictures keep full width down to width ÷ 2.2, tall
    // ones full height down to 0.62 × height.
    static QRectF imageRect(const QRectF& tile, double aspect);

    // How wide a row's Status column must be for its widest text after the glyph, in `body`.
    static double statusCellWidth(const QFont& body);

    // The colour a badge's tone takes in a list row.
    static QColor toneColor(MediaCellBadge::Tone tone, const QPalette& palette);

private:
    // The fonts cells draw with; measured widths are kept per font.
    enum Font { body, digits, digitsBold, tile, badge, missing, fontCount };

    // Names a small picture drawn once and copied from then on. Compared field by field: keys
    // made as text cost a frame of new cells more than drawing them.
    struct Stamp {
        enum Kind { chip, badge, symbolBadge, mark, placeholder, symbol } kind = chip;
        QString text; // its text or symbol name
        QRgb colour = 0;
        double width = 0, height = 0, ratio = 1, radius = 0;
        QRgb underlay = 0; // what it is laid on; 0: nothing
        friend bool operator==(const Stamp&, const Stamp&) = default;
        friend size_t qHash(const Stamp& s, size_t seed = 0) {
            return qHashMulti(seed, int(s.kind), s.text, s.colour, s.width, s.height, s.ratio, s.radius, s.underlay);
        }
    };

    void chip(QPainter& painter, const QRectF& rect, const QString& text, const QColor& background, double ratio) const;
    // A chip's rounded ground without its text, drawn once per size and colour.
    QImage chipGround(QSizeF size, const QColor& colour, double ratio) const;
    // Draws what `draw` paints into a rectangle of this size once, and copies it from then on;
    // `key` names what it paints (its size and screen are added here).
    template <typename Draw>
    void stamp(QPainter& painter, const QRectF& rect, Stamp key, double ratio, const Draw& draw) const;
    // The item's picture, or a quiet rounded placeholder while it has none; finished and kept items dimmed.
    void picture(QPainter& painter, const QRectF& rect, double radius, const QImage& picture, const CellContent& content,
                 const QPalette& palette, double ratio, const QColor& underlay) const;
    // The placeholder of a picture rectangle, drawn once per size and colour, laid on `underlay`
    // when that is valid.
    QImage blank(QSizeF size, double radius, const QColor& colour, double ratio, const QColor& underlay) const;
    void tileBadges(QPainter& painter, const QRectF& r, const CellContent& content, double ratio) const;
    double rowBadges(QPainter& painter, const QRectF& cell, const CellContent& content, double column,
                     const QPalette& palette) const;
    // Text in `rect`, cut with "…" only when it does not fit; widths are measured once per text.
    void text(QPainter& painter, const QRectF& rect, const QString& value, Font font, const QColor& colour,
              Qt::Alignment alignment, Qt::TextElideMode elide = Qt::ElideRight) const;
    double width(const QString& text, Font font) const;
    // A chip's or a figure column's text as glyphs laid side by side, as shaping lays out plain
    // figures, units and signs, so that the new size of each new cell is measured and drawn without
    // shaping it. Empty: the text needs shaping (words, another script, a glyph the font lacks).
    QGlyphRun plainRun(const QString& text, Font font) const;
    // A symbol tinted and rendered once per name, size, colour and screen.
    QPixmap symbol(const QString& name, int size, const QColor& colour, double ratio) const;

    QFont fonts_[fontCount];
    QFont headerTitle_, headerDetail_;
    mutable QHash<QString, double> widths_[fontCount];
    mutable QRawFont rawFonts_[fontCount]; // made at first use
    double ascents_[fontCount] = {}, descents_[fontCount] = {};
    mutable QHash<Stamp, QPixmap> symbols_;
    mutable QHash<Stamp, QImage> blanks_;
    mutable QHash<Stamp, QImage> grounds_;
    mutable QHash<Stamp, QImage> stamps_;
    // Stamps are drawn side by side on one sheet, shelf by shelf, so a new one neither allocates
    // pixels nor starts a paint engine; a full sheet starts afresh.
    QRect sheetRoom(QSize pixels, double ratio) const;
    mutable QImage sheet_;
    mutable int sheetX_ = 0, sheetY_ = 0, shelfHeight_ = 0;
};

} // namespace shrinkwell
