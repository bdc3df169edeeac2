/*
 * Paints a vertical scroll bar as a plain track with one rounded thumb, asking the style only
 * where the thumb lies. The thumb is an image kept between paints, so a scroll step fills the
 * track and copies that image to its new place.
 */
#include "ui/collection/CollectionScrollBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

namespace shrinkwell {

CollectionScrollBar::CollectionScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void CollectionScrollBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Four units come off the height and up to four off the width below, so a smaller handle has
    // no drawable size; an empty range shows the bare track.
    if (handle.height() < 4 || handle.width() < 4 || maximum() <= minimum()) return;
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(isSliderDown() ? 0.55f : underMouse() ? 0.45f : 0.3f);
    const QSizeF size(std::min(8, handle.width() - 4), handle.height() - 4);
    const double ratio = devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    // The image carries its own colour as text, so a press, hover or palette change remakes it,
    // while a moved handle does not.
    if (thumb_.size() != pixels || thumb_.devicePixelRatio() != ratio || thumb_.text("colour") != colour.name(QColor::HexArgb)) {
        thumb_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        thumb_.setDevicePixelRatio(ratio);
        thumb_.setText("colour", colour.name(QColor::HexArgb));
        thumb_.fill(Qt::transparent);
        QPainter on(&thumb_);
        on.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), size), size.width() / 2, size.width() / 2);
        on.fillPath(shape, colour);
    }
    painter.drawImage(QPointF(handle.center().x() - size.width() / 2, handle.top() + 2), thumb_);
}

} // namespace shrinkwell
