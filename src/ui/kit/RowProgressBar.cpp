/*
 * Draws a rounded track and an accent fill whose width follows the stored fraction. setFraction is
 * where values are brought into range, so painting can multiply by the fraction without checking
 * it.
 */
#include "ui/kit/RowProgressBar.h"

#include "runtime/Numbers.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace shrinkwell {

RowProgressBar::RowProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(5);
    setAccessibleName("Progress");
    setFraction(0);
}

void RowProgressBar::setFraction(double fraction) {
    // NaN is tested first because its comparisons are all false and std::clamp would hand it back
    // unchanged.
    fraction_ = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    setAccessibleDescription(QString::fromStdString(percentText(fraction_)));
    update();
}

void RowProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setBrush(labelColor(palette(), LabelTier::quaternary));
    painter.drawRoundedRect(track, radius, radius);
    // At 0 the track stays bare. Otherwise the fill is a share of the current width: 0.5 of 44
    // pixels paints 22.
    if (fraction_ > 0) {
        painter.setBrush(Brand::accent(palette()));
        painter.drawRoundedRect(QRectF(0, 0, track.width() * fraction_, track.height()), radius, radius);
    }
}

} // namespace shrinkwell
