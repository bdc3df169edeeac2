/*
 * Paints a hatched capsule with a gradient over its left part. The widget only stores a fraction
 * and hands it to the static paint, which other painting code can call with its own rectangle.
 * gradientWidth brings the fraction into range at drawing time.
 */
#include "ui/kit/SavingsBar.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"

#include <QPainter>

#include <cmath>

namespace shrinkwell {

SavingsBar::SavingsBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
}

void SavingsBar::setFraction(double fraction) {
    // Kept as given, so fraction() can return a value outside 0 to 1.
    fraction_ = fraction;
    update();
}

qreal SavingsBar::gradientWidth(double fraction, qreal width, qreal height) {
    const double share = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // In a bar 100 by 6, a fraction of 0.4 gives 40, while 0.02 gives 6 rather than 2. Zero and
    // NaN also leave this round dot.
    return std::max(height, share * width);
}

QPainterPath SavingsBar::hatch(qreal width, qreal height) {
    QPainterPath path;
    // Starting one height to the left fills the top left corner. For 20 by 6 the lines start at
    // -6, 0, 6, 12 and 18; the outer ones overrun the rectangle, so the caller has to clip.
    for (qreal x = -height; x < width; x += 6) {
        path.moveTo(x, height);
        path.lineTo(x + height, 0);
    }
    return path;
}

void SavingsBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), fraction_, palette());
}

void SavingsBar::paint(QPainter& painter, const QRectF& bar, double fraction, const QPalette& palette) {
    // The translation, clip, pen and brush set below must not leak into the caller's further
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bar.topLeft());
    const QRectF area(QPointF(0, 0), bar.size());
    const qreal radius = area.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    painter.setClipPath(capsule);
    painter.fillRect(area, labelColor(palette, LabelTier::quaternary, 0.35));
    painter.setPen(QPen(labelColor(palette, LabelTier::quaternary), 1.5));
    painter.drawPath(hatch(area.width(), area.height()));
    const QRectF filled(0, 0, gradientWidth(fraction, area.width(), area.height()), area.height());
    painter.setPen(Qt::NoPen);
    // The gradient is given the whole bar, not the filled part, so its colours keep their place as
    // the fraction changes.
    painter.setBrush(Brand::gradient(area));
    painter.drawRoundedRect(filled, radius, radius);
    painter.restore();
}

} // namespace shrinkwell
