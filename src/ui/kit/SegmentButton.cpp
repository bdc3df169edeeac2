/*
 * Lets the style draw a checkable tool button, then lays a translucent accent over it when it is
 * checked, so the label beneath still shows through.
 */
#include "ui/kit/SegmentButton.h"

#include "ui/kit/Brand.h"

#include <QPainter>
#include <QPainterPath>

namespace shrinkwell {

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QToolButton(parent) {
    setText(text);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!isChecked()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = Brand::accent(palette());
    tint.setAlphaF(0.3);
    QPainterPath shape;
    // The inset keeps the tint off the button's outer edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    painter.fillPath(shape, tint);
}

} // namespace shrinkwell
