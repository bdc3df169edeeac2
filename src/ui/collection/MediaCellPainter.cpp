#include "ui/collection/MediaCellPainter.h"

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

// The disc colour and glyph of a tile's status mark; no glyph: nothing drawn.
std::pair<QColor, QString> statusMark(const StatusLabelKind& status, const QPalette& palette) {
    switch (status.value) {
    case Case::none: return {{}, {}};
    case Case::done:
    case Case::processedEarlier: return {Brand::color(SystemColor::green, palette), "checkmark"};
    case Case::failed: return {Brand::color(SystemColor::red, palette), "xmark"};
    case Case::skipped: return {QColor(0, 0, 0, 128), "minus"};
    default: return {QColor(0, 0, 0, 128), StatusLabel::symbol(status)};
    }
}

} // namespace

MediaCellPainter::MediaCellPainter()
    : body_(Typography::font(TextStyle::body)), tile_(Typography::font(TextStyle::caption, QFont::DemiBold)),
      digits_(Figures::font(Typography::font(TextStyle::body))),
      headerTitle_(Typography::font(TextStyle::headline, QFont::DemiBold)),
      headerDetail_(Typography::font(TextStyle::subheadline)) {
    headerTitle_.setPixelSize(15);
    headerDetail_.setPixelSize(13);
}

QRectF MediaCellPainter::imageRect(const QRectF& tile, double aspect) {
    const QRectF r = tile.adjusted(6, 6, -6, -6);
    if (!(aspect > 0)) return r;
    if (aspect >= 1) {
        const double h = r.width() / std::min(aspect, 2.2);
        return QRectF(r.left(), r.center().y() - h / 2, r.width(), h);
    }
    const double w = r.height() * std::max(aspect, 0.62);
    return QRectF(r.center().x() - w / 2, r.top(), w, r.height());
}

QRectF MediaCellPainter::pictureRect(bool row, const QRectF& cell, double aspect) {
    return row ? QRectF(cell.left() + 12, cell.top() + 4, 44, cell.height() - 8) : imageRect(cell, aspect);
}

QPixmap MediaCellPainter::cutPicture(const QImage& image, QSizeF size, double radius, double ratio) {
    QPixmap picture((size * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setClipPath(clip);
    const QSizeF scaled = QSizeF(image.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled), image);
    return picture;
}

void MediaCellPainter::chip(QPainter& painter, const QRectF& rect, const QString& text, const QColor& background) const {
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    painter.fillPath(path, background);
    painter.setPen(Qt::white);
    painter.setFont(tile_);
    painter.drawText(rect.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                     QFontMetricsF(tile_).elidedText(text, Qt::ElideRight, rect.width() - 12));
}

void MediaCellPainter::paintTile(QPainter& painter, const QRectF& cell, const CellContent& content, const QPixmap& picture,
                                 double aspect, State state) const {
    const QPalette& palette = state.palette;
    const QRectF r = imageRect(cell, aspect > 0 ? aspect : 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(r, 6, 6);
        painter.fillPath(clip, labelColor(palette, LabelTier::quaternary, 0.6));
        if (state.imageMissing && r.width() > 60) {
            painter.setPen(labelColor(palette, LabelTier::secondary));
            painter.setFont(tile_);
            painter.drawText(r.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere, content.name);
        }
    } else {
        painter.drawPixmap(r.topLeft(), picture);
    }

    // Size chip at the bottom right, duration chip at the bottom left when there is room for both.
    const QFontMetricsF fm(tile_);
    double sizeLeft = r.right();
    if (!content.size.isEmpty() && content.size != QStringLiteral("—") && r.height() > 44) {
        const double w = std::min(fm.horizontalAdvance(content.size) + 12, r.width() - 10);
        const QRectF sizeRect(r.right() - 5 - w, r.bottom() - 23, w, 18);
        chip(painter, sizeRect, content.size, QColor(0, 0, 0, 140));
        sizeLeft = sizeRect.left();
    }
    if (!content.isPhoto && content.duration != QStringLiteral("—") && !content.duration.isEmpty() && r.height() > 44) {
        const double w = fm.horizontalAdvance(content.duration) + 12;
        if (sizeLeft >= r.left() + 5 + w + 4) chip(painter, QRectF(r.left() + 5, r.bottom() - 23, w, 18), content.duration, QColor(0, 0, 0, 140));
    }

    if (!content.chip.isEmpty() && r.height() > 44) {
        const double w = std::min(fm.horizontalAdvance(content.chip) + 12, r.width() - 10);
        const QColor saving = content.chipIsSaving ? Brand::color(SystemColor::green, palette) : QColor(0, 0, 0, 140);
        chip(painter, QRectF(r.left() + 5, r.top() + 6, w, 18), content.chip, saving);
    }
    const auto [discColour, glyph] = statusMark(content.status, palette);
    if (!glyph.isEmpty()) {
        const QRectF disc(r.right() - 26, r.top() + 6, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(discColour);
        painter.drawEllipse(disc);
        Symbols::icon(glyph, Qt::white).paint(&painter, disc.adjusted(5, 5, -5, -5).toRect());
    }
    if (state.selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::accent(palette), 3));
        painter.drawRoundedRect(r.adjusted(-4, -4, 4, 4), 9, 9);
    }
    painter.restore();
}

void MediaCellPainter::paintRow(QPainter& painter, const QRectF& cell, const CellContent& content, const QPixmap& picture,
                                State state, const ListColumns& columns) const {
    const QPalette& palette = state.palette;
    const double h = cell.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.selected) painter.fillRect(cell, [&] {
            QColor c = Brand::accent(palette);
            c.setAlphaF(0.18);
            return c;
        }());
    const QRectF thumb = pictureRect(true, cell, 1);
    if (picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(thumb, 4, 4);
        painter.fillPath(clip, labelColor(palette, LabelTier::quaternary, 0.6));
    } else {
        painter.drawPixmap(thumb.topLeft(), picture);
    }
    QColor separator = palette.color(QPalette::WindowText);
    separator.setAlphaF(0.07);
    painter.fillRect(QRectF(cell.left() + 66, cell.bottom() - 1, cell.width() - 66, 1), separator);

    painter.setFont(body_);
    painter.setPen(content.isGray ? labelColor(palette, LabelTier::secondary) : labelColor(palette, LabelTier::primary));
    const QRectF nameRect(cell.left() + 66, cell.top(), columns.nameWidth(), h);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(body_).elidedText(content.name, Qt::ElideMiddle, nameRect.width()));

    const QColor primary = labelColor(palette, LabelTier::primary);
    const QColor secondary = labelColor(palette, LabelTier::secondary);
    const QColor tertiary = labelColor(palette, LabelTier::tertiary);
    for (const ListColumns::Column& column : columns.visible()) {
        const QRectF k(cell.left() + column.x, cell.top(), column.width, h);
        const Qt::Alignment align = (column.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        auto text = [&](const QString& value, const QColor& colour, const QFont& font, const QRectF& rect, Qt::Alignment a) {
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(rect, a, QFontMetricsF(font).elidedText(value, Qt::ElideRight, rect.width()));
        };
        switch (column.key) {
        case MediaSortKey::date: text(content.date, secondary, body_, k, align); break;
        case MediaSortKey::duration: text(content.duration, primary, digits_, k, align); break;
        case MediaSortKey::resolution: text(content.resolution, secondary, digits_, k, Qt::AlignLeft | Qt::AlignVCenter); break;
        case MediaSortKey::frameRate: text(content.fps, content.fps == "—" ? tertiary : primary, digits_, k, align); break;
        case MediaSortKey::codec: text(content.codec, content.codec == "—" ? tertiary : secondary, body_, k, Qt::AlignLeft | Qt::AlignVCenter); break;
        case MediaSortKey::size: text(content.size, content.size == "—" ? tertiary : primary, digits_, k, align); break;
        case MediaSortKey::estimated:
            text(content.estimated, content.isRough || content.estimated == "—" ? tertiary : primary, digits_, k, align);
            break;
        case MediaSortKey::savings: {
            const QColor colour = !content.hasSavings || content.isRough ? tertiary
                                  : content.savingsFraction > 0.05   ? Brand::color(SystemColor::green, palette)
                                                                     : Brand::color(SystemColor::orange, palette);
            QFont font = digits_;
            font.setBold(!content.isRough);
            text(content.savings, colour, font, QRectF(k.right() - 50, k.top(), 50, h), Qt::AlignRight | Qt::AlignVCenter);
            const double bx = k.right() - 88;
            if (content.hasSavings && bx >= k.left()) {
                const double y = std::round(k.center().y() - 2.5);
                painter.fillRect(QRectF(bx, y, 34, 5), labelColor(palette, LabelTier::quaternary));
                painter.fillRect(QRectF(bx, y, std::max(34 * content.savingsFraction, 3.0), 5), colour);
            }
            break;
        }
        case MediaSortKey::status: {
            if (content.status.value == Case::none) {
                text(QStringLiteral("—"), tertiary, body_, k, Qt::AlignLeft | Qt::AlignVCenter);
                break;
            }
            const bool finished = content.status.value == Case::done || content.status.value == Case::processedEarlier;
            const QString symbol = finished ? QStringLiteral("checkmark.circle.fill") : StatusLabel::symbol(content.status);
            const QColor tint = finished ? Brand::color(SystemColor::green, palette)
                                : content.status.value == Case::failed ? Brand::color(SystemColor::red, palette)
                                                                       : secondary;
            // Encoding has no glyph; its text carries the progress.
            if (!symbol.isEmpty())
                Symbols::icon(symbol, tint).paint(&painter, QRectF(k.left(), std::round(k.center().y() - 8), 16, 16).toRect());
            const bool strong = content.status.value == Case::done || content.status.value == Case::failed;
            text(StatusLabel::text(content.status), strong ? primary : secondary, body_,
                 QRectF(k.left() + 21, k.top(), k.width() - 21, h), Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        case MediaSortKey::name: break;
        }
    }
    painter.restore();
}

void MediaCellPainter::paintHeader(QPainter& painter, const QRectF& rect, const QString& title, const QString& detail,
                                   const QPalette& palette) const {
    painter.save();
    painter.setFont(headerTitle_);
    painter.setPen(labelColor(palette, LabelTier::primary));
    const QFontMetricsF titleMetrics(headerTitle_);
    const double baseline = rect.bottom() - 7 - titleMetrics.descent();
    painter.drawText(QPointF(rect.left() + 12, baseline), title);
    painter.setFont(headerDetail_);
    painter.setPen(labelColor(palette, LabelTier::secondary));
    painter.drawText(QPointF(rect.left() + 12 + titleMetrics.horizontalAdvance(title) + 8, baseline), detail);
    painter.restore();
}

} // namespace shrinkwell
