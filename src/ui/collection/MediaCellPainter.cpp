/*
 * Paints the cells of a collection, as tiles or as list rows, and the headers of its sections. The
 * caller hands over pictures already cut to size and a state with palette, selection and ground.
 * Whatever recurs from cell to cell, such as chips, badges, marks, symbols, placeholders and text
 * widths, is made once, kept under a key of all that shapes it, and copied afterwards. Small
 * pieces share one large sheet of pixels, and the kept images point into it, so sheet and stamps
 * have to be dropped together. The const paint methods fill these stores as they go.
 */
#include "ui/collection/MediaCellPainter.h"

#include "appmodel/collection/MediaCellStatus.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

using Case = StatusLabelKind::Case;

constexpr std::size_t maxMeasured = 20000; // text widths kept per font before starting afresh
constexpr int statusGlyph = 16;        // a Status cell's glyph
constexpr double statusTextLeft = 21; // and where its text starts after it

// The disc colour and glyph of a tile's corner mark; no glyph: nothing drawn. A note is drawn as
// the "!" character, which no theme icon shows on its own.
std::pair<QColor, QString> cornerMark(const CellContent& content, const QPalette& palette) {
    if (content.mark == MediaCellMark::none) return {{}, {}};
    if (content.mark == MediaCellMark::note) return {Brand::color(SystemColor::orange, palette), QStringLiteral("!")};
    // A status may have no tile mark, and then the corner stays empty. A disc that is neither
    // green nor red becomes half-transparent black.
    const auto mark = MediaCellStatus::tileMark(content.status);
    if (!mark) return {{}, {}};
    using Disc = MediaCellStatus::TileMark::Disc;
    const QColor disc = mark->disc == Disc::green ? Brand::color(SystemColor::green, palette)
                        : mark->disc == Disc::red ? Brand::color(SystemColor::red, palette)
                                                  : QColor(0, 0, 0, 128);
    return {disc, QString::fromStdString(mark->symbol)};
}

// The body font at `size` units of a 13-unit body.
QFont sized(double size, QFont::Weight weight) {
    QFont font = Typography::font(TextStyle::body, weight);
    // A font set in points reports a pixel size of -1 and is scaled in points instead. In pixels
    // the result is rounded and kept at 1 or more: a 16-pixel body at size 11 gives 13.5, so 14.
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * size / 13))));
    else font.setPointSizeF(font.pointSizeF() * size / 13);
    return font;
}

// A rounded rectangle of `colour` filling `size` points on a transparent ground.
QImage roundedShape(QSizeF size, double radius, const QColor& colour, double ratio) {
    // The image is sized in device pixels but painted in layout units, which its pixel ratio
    // converts: 18 units at ratio 2 fill 36 pixels.
    QImage shape((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.fillPath(path, colour);
    painter.end();
    return shape;
}

} // namespace

MediaCellPainter::MediaCellPainter()
    : headerTitle_(Typography::font(TextStyle::headline, QFont::DemiBold)),
      headerDetail_(Typography::font(TextStyle::subheadline)) {
    fonts_[body] = Typography::font(TextStyle::body);
    fonts_[digits] = Figures::font(Typography::font(TextStyle::body));
    fonts_[digitsBold] = Figures::font(Typography::font(TextStyle::body, QFont::DemiBold));
    fonts_[tile] = Typography::font(TextStyle::caption, QFont::DemiBold);
    fonts_[badge] = sized(9.5, QFont::Bold);
    fonts_[missing] = sized(11, QFont::Normal);
    headerTitle_.setPixelSize(15);
    headerDetail_.setPixelSize(13);
    // Taken once the fonts are set, as the baseline in text() rests on these. Widths, raw fonts
    // and stamps are also kept by font index, not by the font itself, so they hold only while
    // fonts_ stays unchanged.
    for (int font = 0; font < fontCount; ++font) {
        const QFontMetricsF metrics(fonts_[font]);
        ascents_[font] = metrics.ascent();
        descents_[font] = metrics.descent();
    }
}

QRectF MediaCellPainter::imageRect(const QRectF& tile, double aspect) {
    // The 6 units around the picture leave room for the selection outline. In a 212-unit square
    // tile the picture has 200 each way: an aspect of 1.6 makes it 125 high, while 3 is held at
    // 2.2 and makes it about 91 high. A portrait of 0.5 is held at 0.62, so 124 wide. An unknown
    // aspect, zero or not a number, takes the whole square.
    const QRectF r = tile.adjusted(6, 6, -6, -6);
    if (!(aspect > 0)) return r;
    if (aspect >= 1) {
        const double h = r.width() / std::min(aspect, 2.2);
        return QRectF(r.left(), r.center().y() - h / 2, r.width(), h);
    }
    const double w = r.height() * std::max(aspect, 0.62);
    return QRectF(r.center().x() - w / 2, r.top(), w, r.height());
}

QRectF MediaCellPainter::rowPictureRect(const QRectF& cell) {
    // The picture ends 56 units in, 10 before the name text at 66.
    return QRectF(cell.left() + 12, cell.top() + 4, 44, cell.height() - 8);
}

QImage MediaCellPainter::cutPicture(const QImage& image, QSizeF size, double radius, double ratio) {
    QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setClipPath(clip);
    // Scaled to cover the whole size, with the excess cut evenly from both sides. A 1600 by 900
    // image for 44 by 32 becomes about 56.9 by 32 and starts at -6.4, so its left and right edges
    // fall outside.
    const QSizeF scaled = QSizeF(image.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled), image);
    return picture;
}

QColor MediaCellPainter::toneColor(MediaCellBadge::Tone tone, const QPalette& palette) {
    switch (tone) {
    case MediaCellBadge::Tone::kept: return labelColor(palette, LabelTier::secondary);
    case MediaCellBadge::Tone::caveat: return Brand::color(SystemColor::orange, palette);
    case MediaCellBadge::Tone::feature: return Brand::color(SystemColor::purple, palette);
    case MediaCellBadge::Tone::breaking: return Brand::color(SystemColor::red, palette);
    }
    return labelColor(palette, LabelTier::secondary);
}

double MediaCellPainter::width(const QString& text, Font font) const {
    // Measured with the same glyph run that text() draws, so the test whether a text fits agrees
    // with what is then painted. The width is rounded up, so it never claims less than the text
    // takes.
    QHash<QString, double>& widths = widths_[font];
    if (const auto found = widths.constFind(text); found != widths.constEnd()) return *found;
    if (std::size_t(widths.size()) > maxMeasured) widths.clear();
    const QGlyphRun run = plainRun(text, font);
    const double measured = std::ceil(run.isEmpty() ? QFontMetricsF(fonts_[font]).horizontalAdvance(text) : run.boundingRect().width());
    widths.insert(text, measured);
    return measured;
}

// Lays out simple text glyph by glyph without the shaping engine. An empty run means the text does
// not qualify, and the callers then fall back to ordinary measuring and drawing.
QGlyphRun MediaCellPainter::plainRun(const QString& text, Font font) const {
    // Only figures and their units: words keep their shaping, which may join letters.
    if ((font != tile && font != digits && font != digitsBold) || text.isEmpty() || text.size() > 32) return {};
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Latin letters, figures, spaces and the signs of figures (minus, thin spaces, ellipsis,
        // currencies): no shaping changes them apart from kerning, which the advances carry.
        const bool latin = (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u < 0x250);
        const bool sign = (u >= 0x2010 && u <= 0x2027) || u == 0x202f || (u >= 0x2030 && u <= 0x205e) ||
                          (u >= 0x20a0 && u <= 0x20c0) || (u >= 0x2190 && u <= 0x22ff);
        // The soft hyphen lies inside the Latin range but is normally invisible, so it is left to
        // shaping.
        if (!(latin || sign) || u == 0xad) return {};
    }
    QRawFont& raw = rawFonts_[font];
    // Made at the first use of each font and kept, as it is needed for every run.
    if (!raw.isValid()) raw = QRawFont::fromFont(fonts_[font]);
    if (!raw.isValid()) return {};
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // There must be one glyph per character. Glyph 0 means that the font lacks the character, and
    // only the ordinary path can take it from another font.
    if (glyphs.size() != text.size() || glyphs.contains(0)) return {};
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // Each glyph starts where the advances before it end: advances of 7, 7 and 4 give positions 0,
    // 7 and 14 and a width of 18.
    double x = 0;
    for (const QPointF& advance : advances) {
        positions.push_back(QPointF(x, 0));
        x += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The run's extent along the line: its advances, as shaped text is measured.
    run.setBoundingRect(QRectF(0, -ascents_[font], x, ascents_[font] + descents_[font]));
    return run;
}

void MediaCellPainter::text(QPainter& painter, const QRectF& rect, const QString& value, Font font, const QColor& colour,
                            Qt::Alignment alignment, Qt::TextElideMode elide) const {
    painter.setFont(fonts_[font]);
    painter.setPen(colour);
    // A text that fits is placed by its glyph run where it has one. One that does not fit is cut
    // and goes straight to drawText, so shortened strings never enter the width store. In a
    // rectangle 18 high, an ascent of 11 and a descent of 3 put the baseline 2 + 11 = 13 below the
    // top.
    const bool fits = width(value, font) <= rect.width();
    if (fits) {
        if (const QGlyphRun run = plainRun(value, font); !run.isEmpty()) {
            // Placed as a line of shaped text is in the rectangle: centred on its height.
            const double advance = run.boundingRect().width();
            const double x = alignment & Qt::AlignHCenter ? rect.left() + (rect.width() - advance) / 2
                             : alignment & Qt::AlignRight ? rect.right() - advance
                                                          : rect.left();
            const double baseline = rect.top() + (rect.height() - ascents_[font] - descents_[font]) / 2 + ascents_[font];
            painter.drawGlyphRun(QPointF(x, baseline), run);
            return;
        }
    }
    painter.drawText(rect, alignment | Qt::AlignVCenter,
                     fits ? value : QFontMetricsF(fonts_[font]).elidedText(value, elide, rect.width()));
}

// Works from its arguments alone and touches none of the painter's stores, so a card can be made
// ahead of painting.
QImage MediaCellPainter::nameCard(const QString& name, double width, const QFont& font, const QColor& colour, double ratio) {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAnywhere);
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWrapAnywhere, name);
    // Only as wide as its widest line: most of a tile's width would be transparent pixels to keep and blend.
    QImage card((QSizeF(std::ceil(bounds.width()), std::ceil(bounds.height())) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A card without width or height is a null image, which cannot be painted on; paintTile skips
    // such a card.
    if (card.isNull()) return card;
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setFont(font);
    painter.setPen(colour);
    // The lines are centred in the full width, so the text is shifted left by the empty margin.
    // With a width of 100 and a widest line of 60, the bounds begin at 20, and drawing from -20
    // puts that line at 0 to 60.
    painter.drawText(QRectF(-bounds.left(), 0, width, bounds.height()), name, option);
    return card;
}

QRectF MediaCellPainter::nameArea(const QRectF& cell, double aspect) {
    // Must use the same aspect fallback as paintTile, or the name would be centred on another
    // rectangle than the picture's. Pictures up to 60 wide answer an empty area.
    const QRectF r = imageRect(cell, aspect > 0 ? aspect : 1.0);
    return r.width() > 60 ? r.adjusted(8, 8, -8, -8) : QRectF();
}

QColor MediaCellPainter::nameColour(const QPalette& palette) { return labelColor(palette, LabelTier::secondary); }

QPixmap MediaCellPainter::symbol(const QString& name, int size, const QColor& colour, double ratio) const {
    // Colour and ratio belong to the key, so a changed palette or another screen makes a new
    // pixmap instead of showing the old one.
    const Stamp key{Stamp::symbol, name, colour.rgba(), double(size), double(size), ratio};
    if (const auto found = symbols_.constFind(key); found != symbols_.constEnd()) return *found;
    QPixmap made = Symbols::icon(name, colour).pixmap(QSize(size, size), ratio);
    symbols_.insert(key, made);
    return made;
}

// Hands out the next free place on the sheet, in device pixels. The sheet is filled in shelves
// from the top, and single places are never given back. An empty rectangle tells the caller to
// keep the piece in an image of its own: it is empty, wider than the sheet or taller than an
// eighth of it, which is 64 units.
QRect MediaCellPainter::sheetRoom(QSize pixels, double ratio) const {
    const QSize sheet = (QSizeF(1024, 512) * ratio).toSize();
    if (pixels.isEmpty() || pixels.width() > sheet.width() || pixels.height() > sheet.height() / 8) return {};
    if (sheet_.size() != sheet || sheet_.devicePixelRatio() != ratio) {
        // The stamps go first, as their images point into the pixels of the sheet replaced on the
        // next line.
        stamps_.clear();
        sheet_ = QImage(sheet, QImage::Format_ARGB32_Premultiplied);
        sheet_.setDevicePixelRatio(ratio);
        sheet_.fill(Qt::transparent);
        sheetX_ = sheetY_ = shelfHeight_ = 0;
    }
    // A piece taller than the shelf, or one that finds no room at its end, opens a new shelf
    // below. At ratio 1, seventeen chips of 60 by 18 fill 1020 of 1024 pixels, and the eighteenth
    // starts at y 18. A 20-high mark then opens another shelf, in which 16-high badges can follow
    // it.
    if (pixels.height() > shelfHeight_ || sheetX_ + pixels.width() > sheet.width()) {
        sheetY_ += shelfHeight_;
        sheetX_ = 0;
        shelfHeight_ = pixels.height();
    }
    if (sheetY_ + pixels.height() > sheet.height()) {
        // Full: the stamps start afresh on a clean sheet.
        stamps_.clear();
        sheet_.fill(Qt::transparent);
        sheetX_ = sheetY_ = 0;
        shelfHeight_ = pixels.height();
    }
    const QRect room(sheetX_, sheetY_, pixels.width(), pixels.height());
    sheetX_ += pixels.width();
    return room;
}

// Draws a piece on its first use and copies it from then on. The given key is completed with size
// and ratio, and everything else that `draw` depends on must already be in it, because a later hit
// does not call `draw` at all. `draw` must not call stamp itself: the inner call could wipe the
// sheet while the outer one is painting on it.
template <typename Draw>
void MediaCellPainter::stamp(QPainter& painter, const QRectF& rect, Stamp key, double ratio, const Draw& draw) const {
    key.width = rect.width();
    key.height = rect.height();
    key.ratio = ratio;
    auto found = stamps_.constFind(key);
    if (found == stamps_.constEnd()) {
        const QSize pixels = (rect.size() * ratio).toSize();
        const QRectF local(QPointF(0, 0), rect.size());
        QImage made;
        // The stamp kept for a place on the sheet is an image over the sheet's own memory, found
        // by whole rows down and four bytes per pixel across. It owns no pixels and must not
        // outlive them.
        if (const QRect room = sheetRoom(pixels, ratio); !room.isEmpty()) {
            QPainter on(&sheet_);
            on.setRenderHint(QPainter::Antialiasing);
            // The place is in pixels and the painter works in units: at ratio 2, a place at 120,
            // 36 moves the origin to 60, 18. The clip keeps strokes and soft edges from running
            // into neighbouring stamps.
            on.translate(QPointF(room.topLeft()) / ratio);
            on.setClipRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio));
            draw(on, local);
            on.end();
            // A view of the sheet's pixels: they stay until the sheet starts afresh, which drops it.
            made = QImage(sheet_.constBits() + qsizetype(room.y()) * sheet_.bytesPerLine() + room.x() * 4, room.width(),
                          room.height(), sheet_.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        } else {
            // Clearing here also drops the stamps on the sheet, though their places stay taken
            // until the sheet itself starts afresh. A dropped stamp is drawn anew in another
            // place.
            if (stamps_.size() > 4000) stamps_.clear();
            made = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            made.fill(Qt::transparent);
            made.setDevicePixelRatio(ratio);
            QPainter on(&made);
            on.setRenderHint(QPainter::Antialiasing);
            draw(on, local);
        }
        made.setDevicePixelRatio(ratio);
        found = stamps_.insert(std::move(key), made);
    }
    painter.drawImage(rect.topLeft(), *found);
}

void MediaCellPainter::chip(QPainter& painter, const QRectF& rect, const QString& value, const QColor& background, double ratio) const {
    // The background is part of the key because the same text can appear on the green of a saving
    // and on the dark ground of a size. The 6 units kept free on each side are the 12 that
    // paintTile adds to the text's width.
    stamp(painter, rect, Stamp{Stamp::chip, value, background.rgba()}, ratio, [&](QPainter& on, const QRectF& r) {
        // Sizes differ from cell to cell, so most chips are new while the list moves fast; their
        // rounded ground is the same for every text of a width and is drawn once.
        on.drawImage(r.topLeft(), chipGround(r.size(), background, ratio));
        text(on, r.adjusted(6, 0, -6, 0), value, tile, Qt::white, Qt::AlignHCenter);
    });
}

QImage MediaCellPainter::chipGround(QSizeF size, const QColor& colour, double ratio) const {
    // Radius 5 is in the key as well as in the drawing, and the two must change together.
    const Stamp key{Stamp::chip, {}, colour.rgba(), size.width(), size.height(), ratio, 5};
    if (const auto found = grounds_.constFind(key); found != grounds_.constEnd()) return *found;
    if (grounds_.size() > 256) grounds_.clear();
    const QImage ground = roundedShape(size, 5, colour, ratio);
    grounds_.insert(key, ground);
    return ground;
}

// Up to two badges along the picture's top edge, each shrinking to its symbol where its text has
// no room; the status disc keeps its corner.
void MediaCellPainter::tileBadges(QPainter& painter, const QRectF& r, const CellContent& content, double ratio) const {
    double x = r.left() + 6;
    // Badges keep clear of the corner disc.
    const bool disc = content.mark == MediaCellMark::note || (content.mark == MediaCellMark::status && content.status.value != Case::none);
    // The disc begins 26 units from the right edge, and 4 more keep a badge off it. On a picture
    // 200 wide, badges end at 170 beside a disc and at 194 without one.
    const double limit = r.right() - (disc ? 30 : 6);
    const bool low = r.height() <= 44;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, content.badges.size()); ++i) {
        const CellBadge& badge = content.badges[i];
        double w = width(badge.text, Font::badge) + 10;
        bool asSymbol = false;
        // A text badge of 80 starting at 6 leaves the next at 90; if that one needs 90 it would
        // reach 180, past 170, and shrinks to its 18-wide symbol. Pictures up to 44 high take
        // symbols only.
        if ((x + w > limit || low) && !badge.symbol.isEmpty()) {
            w = 18;
            asSymbol = true;
        }
        // A badge that fits in neither form is passed over without moving x, so a narrower second
        // one can still take its place.
        if (x + w > limit || (!asSymbol && low)) continue;
        const QRectF rect(x, r.top() + 6, w, 16);
        // The tone is not in the key, as badges on pictures are black on white whatever their
        // tone; rowBadges is what uses it.
        stamp(painter, rect, Stamp{asSymbol ? Stamp::symbolBadge : Stamp::badge, asSymbol ? badge.symbol : badge.text}, ratio,
              [&](QPainter& on, const QRectF& b) {
                  QPainterPath path;
                  path.addRoundedRect(b, 4, 4);
                  on.fillPath(path, QColor(255, 255, 255, 235));
                  if (asSymbol)
                      on.drawPixmap(QRectF(b.center().x() - 5, b.center().y() - 5, 10, 10), symbol(badge.symbol, 10, Qt::black, ratio),
                                    QRectF());
                  else
                      text(on, b.adjusted(5, 0, -5, 0), badge.text, Font::badge, Qt::black, Qt::AlignLeft);
              });
        x += w + 4;
    }
}

void MediaCellPainter::picture(QPainter& painter, const QRectF& rect, double radius, const QImage& picture,
                               const CellContent& content, const QPalette& palette, double ratio, const QColor& underlay) const {
    // Finished items and photos kept as they are step back.
    const double opacity = content.isGray ? 0.5 : content.isDimmed ? 0.4 : 1;
    if (opacity != 1) painter.setOpacity(opacity);
    // Both are copies of pixels made once: shapes filled afresh cost the main thread far more.
    // Seen through, a placeholder is blended with what lies under it, unless it was laid on that.
    const QColor under = opacity == 1 ? underlay : QColor();
    painter.drawImage(rect.topLeft(),
                      picture.isNull() ? blank(rect.size(), radius, labelColor(palette, LabelTier::quaternary, 0.6), ratio, under)
                                       : picture);
    if (opacity != 1) painter.setOpacity(1);
}

QImage MediaCellPainter::blank(QSizeF size, double radius, const QColor& colour, double ratio, const QColor& underlay) const {
    // Only a fully opaque ground can be laid under the shape. The corners outside the rounding
    // take its colour too, so it has to match what the cell really stands on. Any other ground
    // leaves the corners transparent and puts 0 in the key, which keeps the two kinds apart.
    const bool laid = underlay.isValid() && underlay.alpha() == 255;
    const Stamp key{Stamp::placeholder, {}, colour.rgba(), size.width(), size.height(), ratio, radius, laid ? underlay.rgba() : 0};
    if (const auto found = blanks_.constFind(key); found != blanks_.constEnd()) return *found;
    if (blanks_.size() > 64) blanks_.clear();
    const QImage shape = roundedShape(size, radius, colour, ratio);
    QImage made = shape;
    if (laid) {
        // Opaque, so drawing it is a plain copy of its rows.
        made = QImage(shape.size(), QImage::Format_RGB32);
        made.setDevicePixelRatio(ratio);
        made.fill(underlay);
        QPainter on(&made);
        on.drawImage(QPointF(0, 0), shape);
    }
    blanks_.insert(key, made);
    return made;
}

void MediaCellPainter::paintTile(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& picture,
                                 double aspect, State state) const {
    const QPalette& palette = state.palette;
    const QRectF r = imageRect(cell, aspect > 0 ? aspect : 1.0);
    const double ratio = painter.device()->devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing);
    // The class name is needed because the `picture` parameter hides the method.
    MediaCellPainter::picture(painter, r, 6, picture, content, palette, ratio, state.underlay);
    // Laid out once, off the main thread: a screen of tiles without pictures costs what one with
    // pictures does.
    if (picture.isNull() && state.imageMissing && !state.name.isNull()) {
        const QRectF area = nameArea(cell, aspect);
        const QSizeF size = state.name.deviceIndependentSize();
        // Whole units keep the card's finished text from being blurred between pixels.
        painter.drawImage(QPointF(std::round(area.center().x() - size.width() / 2), std::round(area.center().y() - size.height() / 2)),
                          state.name);
    }
    tileBadges(painter, r, content, ratio);

    // Size chip at the bottom right, where a finished job shows its saving instead (with the
    // percentage when the picture is wide enough); duration chip at the bottom left when there is
    // room for both.
    double sizeLeft = r.right();
    QString sizeText = content.chip.isEmpty() ? content.size : content.chip;
    // The longer text is taken only if its whole chip fits: a picture 120 wide has room for 110,
    // so a text of 95 fits as 107 and one of 100 does not as 112.
    if (!content.chipWide.isEmpty() && width(content.chipWide, tile) + 12 <= r.width() - 10) sizeText = content.chipWide;
    if (!sizeText.isEmpty() && sizeText != QStringLiteral("—") && r.height() > 44) {
        // Capped, so that an overlong text is cut inside its chip instead of the chip leaving the
        // picture.
        const double w = std::min(width(sizeText, tile) + 12, r.width() - 10);
        // The chip's white text must read on the green in either palette.
        const QColor background = content.chipIsSaving ? Brand::readableFill(Brand::color(SystemColor::green, palette), Qt::white)
                                                       : QColor(0, 0, 0, 140);
        sizeLeft = r.right() - 5 - w;
        chip(painter, QRectF(sizeLeft, r.bottom() - 23, w, 18), sizeText, background, ratio);
    }
    if (!content.isPhoto && content.duration != QStringLiteral("—") && !content.duration.isEmpty() && r.height() > 44) {
        const double w = width(content.duration, tile) + 12;
        // Without a size chip, sizeLeft is still the picture's right edge. On a picture 120 wide,
        // a size chip of 50 begins at 65, so the duration chip may be up to 56 wide with 4 units
        // between them.
        if (sizeLeft >= r.left() + 5 + w + 4)
            chip(painter, QRectF(r.left() + 5, r.bottom() - 23, w, 18), content.duration, QColor(0, 0, 0, 140), ratio);
    }

    const auto [discColour, glyph] = cornerMark(content, palette);
    if (!glyph.isEmpty()) {
        // Structured bindings are captured through copies, as C++17 does not let a lambda capture
        // them directly.
        stamp(painter, QRectF(r.right() - 26, r.top() + 6, 20, 20), Stamp{Stamp::mark, glyph, discColour.rgba()}, ratio,
              [&, discColour = discColour, glyph = glyph](QPainter& on, const QRectF& disc) {
                  on.setPen(Qt::NoPen);
                  on.setBrush(discColour);
                  on.drawEllipse(disc);
                  if (glyph == QStringLiteral("!")) {
                      on.setFont(fonts_[tile]);
                      on.setPen(Qt::white);
                      on.drawText(disc, Qt::AlignCenter, glyph);
                  } else {
                      on.drawPixmap(disc.adjusted(5, 5, -5, -5), symbol(glyph, 10, Qt::white, ratio), QRectF());
                  }
              });
    }
    if (state.selected) {
        painter.setBrush(Qt::NoBrush);
        // A 3-wide line on a rectangle 4 units out covers 2.5 to 5.5 units beyond the picture, so
        // it stays within the 6 that imageRect leaves free.
        painter.setPen(QPen(Brand::accent(palette), 3));
        painter.drawRoundedRect(r.adjusted(-4, -4, 4, 4), 9, 9);
    }
}

// The name and the badges that fit after it in the name column; answers the name's width.
double MediaCellPainter::rowBadges(QPainter& painter, const QRectF& cell, const CellContent& content, double column,
                                   const QPalette& palette) const {
    std::vector<double> widths;
    widths.reserve(content.badges.size());
    for (const CellBadge& badge : content.badges) widths.push_back(width(badge.text, Font::badge) + 10);
    // The fitting shares the column between name and badges, and the loop below checks the
    // column's right edge once more. With a column of 240 and a name given 150, badges start at
    // 222 and must end by 306: one of 50 fits, and a following one of 40 would reach 316 and ends
    // the loop.
    const auto fit = MediaCellBadge::fitInRow(widths, width(content.name, body) + 4, column);
    double x = cell.left() + 66 + fit.nameWidth + 6;
    const double y = std::round(cell.center().y() - 8);
    for (int i = 0; i < fit.count && cell.left() + 66 + column >= x + widths[std::size_t(i)]; ++i) {
        const CellBadge& badge = content.badges[std::size_t(i)];
        const QColor tone = toneColor(badge.tone, palette);
        QColor wash = tone;
        wash.setAlphaF(0.15f);
        const QRectF rect(x, y, widths[std::size_t(i)], 16);
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, wash);
        text(painter, rect.adjusted(5, 0, -5, 0), badge.text, Font::badge, tone, Qt::AlignLeft);
        x += rect.width() + 4;
    }
    return fit.nameWidth;
}

void MediaCellPainter::paintRow(QPainter& painter, const QRectF& cell, const CellContent& content, const QImage& picture,
                                State state, const ListColumns& columns) const {
    const QPalette& palette = state.palette;
    const double h = cell.height();
    const double ratio = painter.device()->devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid before everything else, as it covers the whole cell and would tint whatever was already
    // painted.
    if (state.selected) painter.fillRect(cell, [&] {
            QColor c = Brand::accent(palette);
            c.setAlphaF(0.18);
            return c;
        }());
    const QRectF thumb = rowPictureRect(cell);
    // A selected row has the accent wash beneath it, so a placeholder laid on the plain ground
    // would show corners of the wrong colour; no underlay is passed then.
    MediaCellPainter::picture(painter, thumb, 4, picture, content, palette, ratio, state.selected ? QColor() : state.underlay);
    QColor separator = palette.color(QPalette::WindowText);
    separator.setAlphaF(0.07);
    painter.fillRect(QRectF(cell.left() + 66, cell.bottom() - 1, cell.width() - 66, 1), separator);

    const QColor primary = labelColor(palette, LabelTier::primary);
    const QColor secondary = labelColor(palette, LabelTier::secondary);
    const QColor tertiary = labelColor(palette, LabelTier::tertiary);
    // Badges come first because their fitting decides how much width is left for the name.
    const double nameWidth = rowBadges(painter, cell, content, columns.nameWidth(), palette);
    text(painter, QRectF(cell.left() + 66, cell.top(), nameWidth, h), content.name, body,
         content.name == QStringLiteral("…") ? tertiary : content.isGray ? secondary : primary, Qt::AlignLeft,
         Qt::ElideMiddle);

    for (const ListColumns::Column& column : columns.visible()) {
        const QRectF k(cell.left() + column.x, cell.top(), column.width, h);
        const Qt::Alignment align = column.trailing ? Qt::AlignRight : Qt::AlignLeft;
        auto dashed = [&](const QString& value, const QColor& colour) { return value == QStringLiteral("—") ? tertiary : colour; };
        switch (column.key) {
        case MediaSortKey::date: text(painter, k, content.date, body, secondary, align); break;
        case MediaSortKey::duration: text(painter, k, content.duration, digits, primary, align); break;
        case MediaSortKey::resolution: text(painter, k, content.resolution, digits, secondary, Qt::AlignLeft); break;
        case MediaSortKey::frameRate: text(painter, k, content.fps, digits, dashed(content.fps, primary), align); break;
        case MediaSortKey::codec: text(painter, k, content.codec, body, dashed(content.codec, secondary), Qt::AlignLeft); break;
        case MediaSortKey::size: text(painter, k, content.size, digits, dashed(content.size, primary), align); break;
        case MediaSortKey::estimated:
            text(painter, k, content.estimated, digits, content.isRough ? tertiary : dashed(content.estimated, primary), align);
            break;
        case MediaSortKey::savings: {
            // Green needs a saving above 5 percent: 0.06 is green, while exactly 0.05 is orange.
            // Rough or absent savings stay faint.
            const QColor colour = !content.hasSavings || content.isRough ? tertiary
                                  : content.savingsFraction > 0.05   ? Brand::color(SystemColor::green, palette)
                                                                     : Brand::color(SystemColor::orange, palette);
            // The bar keeps its width at the left; a larger font's wider figure takes the rest.
            const double bx = k.left() + 4;
            text(painter, QRectF(bx + 38, k.top(), k.right() - bx - 38, h), content.savings,
                 content.isRough ? digits : digitsBold, colour, Qt::AlignRight);
            if (content.hasSavings) {
                const double y = std::round(k.center().y() - 2.5);
                painter.fillRect(QRectF(bx, y, 34, 5), labelColor(palette, LabelTier::quaternary));
                // Half saved fills 17 of the 34 units. Small and negative fractions still show 3,
                // so that the colour can be seen; the fraction must not exceed 1, or the bar would
                // leave its track.
                painter.fillRect(QRectF(bx, y, std::max(34 * content.savingsFraction, 3.0), 5), colour);
            }
            break;
        }
        case MediaSortKey::status: {
            // A file that cannot be read says so here, in place of its status: this column shows at
            // every width, and pointing at the row tells why.
            const bool unreadable = !content.statusText.isEmpty();
            if (!unreadable && content.status.value == Case::none) {
                text(painter, k, QStringLiteral("—"), body, tertiary, Qt::AlignLeft);
                break;
            }
            const bool finished = content.status.value == Case::done || content.status.value == Case::processedEarlier;
            const bool failed = unreadable || content.status.value == Case::failed;
            const QString glyph = unreadable ? QStringLiteral("exclamationmark.triangle")
                                  : finished ? QStringLiteral("checkmark.circle.fill")
                                             : StatusLabel::symbol(content.status);
            const QColor tint = failed     ? Brand::color(SystemColor::red, palette)
                                : finished ? Brand::color(SystemColor::green, palette)
                                           : secondary;
            // Encoding has no glyph; its text carries the progress.
            if (!glyph.isEmpty())
                painter.drawPixmap(QRectF(k.left(), std::round(k.center().y() - statusGlyph / 2), statusGlyph, statusGlyph),
                                   symbol(glyph, statusGlyph, tint, ratio), QRectF());
            // An earlier result shares the green check with a finished one, but its text stays
            // secondary.
            const bool strong = failed || content.status.value == Case::done;
            text(painter, QRectF(k.left() + statusTextLeft, k.top(), k.width() - statusTextLeft, h),
                 unreadable ? content.statusText : StatusLabel::text(content.status), body,
                 strong ? primary : secondary, Qt::AlignLeft);
            break;
        }
        // The name was drawn before the loop, together with its badges.
        case MediaSortKey::name: break;
        }
    }
}

// The least width at which the Status column shows the texts measured here uncut. A status that
// can be drawn there but is missing from the list below may end up shortened.
double MediaCellPainter::statusCellWidth(const QFont& body) {
    const QFontMetricsF metrics(body);
    double widest = 0;
    const auto measure = [&](const QString& text) {
        // Slanted or wide glyphs can reach past their advance, so the larger of the two measures
        // counts.
        widest = std::max({widest, metrics.horizontalAdvance(text), metrics.boundingRect(text).width()});
    };
    measure(QString::fromUtf8(MediaCellStatus::cannotBeRead));
    measure(StatusLabel::text(StatusLabelKind::encoding(1)));
    for (const Case value : {Case::queued, Case::done, Case::failed, Case::cancelled, Case::skipped,
                             Case::processedEarlier, Case::estimating})
        measure(StatusLabel::text(StatusLabelKind{value}));
    // A widest text of 90.3 gives 21 + 91 + 1 = 113.
    return statusTextLeft + std::ceil(widest) + 1;
}

void MediaCellPainter::paintHeader(QPainter& painter, const QRectF& rect, const QString& title, const QString& detail,
                                   const QPalette& palette) const {
    // Font and pen are put back here, whereas paintTile and paintRow leave theirs set on the
    // painter.
    painter.save();
    painter.setFont(headerTitle_);
    painter.setPen(labelColor(palette, LabelTier::primary));
    const QFontMetricsF titleMetrics(headerTitle_);
    // Both texts stand on the title's baseline, though their sizes differ: with the bottom at 40
    // and a descent of 4, that is 29. Neither text is shortened to the rectangle.
    const double baseline = rect.bottom() - 7 - titleMetrics.descent();
    painter.drawText(QPointF(rect.left() + 12, baseline), title);
    painter.setFont(headerDetail_);
    painter.setPen(labelColor(palette, LabelTier::secondary));
    painter.drawText(QPointF(rect.left() + 12 + titleMetrics.horizontalAdvance(title) + 8, baseline), detail);
    painter.restore();
}

} // namespace shrinkwell
