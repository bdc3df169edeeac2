#include "ui/kit/ThumbnailView.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace shrinkwell {

ThumbnailView::ThumbnailView(ThumbnailSource* provider, QWidget* parent) : QWidget(parent), load_(provider) {
    setFixedSize(frame_);
}

void ThumbnailView::setSource(const MediaSource& source) {
    if (source_ && source_->itemKey() == source.itemKey())
        return;
    source_ = source;
    image_ = load_.firstCached(source, {side()});
    if (image_.isNull()) {
        if (standInSide_ > 0) image_ = load_.firstCached(source, {standInSide_});
        load_.start(source, side(), this, [this, source](QImage image) {
            if (!image.isNull()) {
                image_ = std::move(image);
                // Reached when the own side could not be made; the smaller picture is requested
                // only if the cache did not already supply it.
                update();
            } else if (standInSide_ > 0 && image_.isNull()) {
                load_.start(source, standInSide_, this, [this](QImage small) {
                    if (small.isNull()) return;
                    image_ = std::move(small);
                    update();
                });
            }
        });
    } else {
        // A load still running for the previous source would otherwise overwrite the cached image
        // just taken.
        load_.cancel();
    }
    update();
}

void ThumbnailView::setFrameSize(int width, int height) {
    frame_ = QSize(width, height);
    setFixedSize(frame_);
    update();
}

void ThumbnailView::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void ThumbnailView::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void ThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), cornerRadius_, image_, palette(), symbol_);
}

void ThumbnailView::paint(QPainter& painter, const QRectF& frame, qreal radius, const QImage& image, const QPalette& palette,
                          const QString& symbol) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(frame, labelColor(palette, LabelTier::quaternary, 0.6));
    if (!image.isNull()) {
        // Fill the frame: scale to cover, then crop the overflow evenly.
        QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        // A 200 by 100 image in a 64 by 64 frame scales to 128 by 64, so centring leaves 32 over
        // on the left and right for the clip to cut.
        target.moveCenter(frame.center());
        painter.drawImage(target, image);
    } else {
        const int iconSide = qRound(0.4 * qMin(frame.width(), frame.height()));
        QRect iconRect(0, 0, iconSide, iconSide);
        iconRect.moveCenter(frame.center().toPoint());
        Symbols::icon(symbol, palette, LabelTier::tertiary).paint(&painter, iconRect);
    }
    // Drops the rounded clip, which would otherwise cut into the edge line drawn next.
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(labelColor(palette, LabelTier::primary, 0.08 / 0.85), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the 0.5 pen width, so the outer side of the line meets the frame instead
    // of crossing it.
    painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    painter.restore();
}

} // namespace shrinkwell
