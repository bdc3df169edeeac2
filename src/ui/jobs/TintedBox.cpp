/*
 * Paints a borderless rounded rectangle, asking the stored fill function for its colour with the
 * widget's current palette at each paint.
 */
#include "ui/jobs/TintedBox.h"

#include <QPainter>
#include <QPainterPath>

namespace shrinkwell {

TintedBox::TintedBox(Fill fill, qreal radius, QWidget* parent) : QFrame(parent), fill_(std::move(fill)), radius_(radius) {}

TintedBox::Fill TintedBox::tint(Fill colour, double alpha) {
    // The function keeps its own copy of `colour`; `alpha` replaces that colour's opacity rather
    // than multiplying it.
    return [colour = std::move(colour), alpha](const QPalette& palette) {
        QColor fill = colour(palette);
        fill.setAlphaF(alpha);
        return fill;
    };
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, fill_(palette()));
}

} // namespace shrinkwell
