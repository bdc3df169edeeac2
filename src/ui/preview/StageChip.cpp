/*
 * Draws the dark plates and key caps laid over a picture, and supplies the palette for widgets
 * that sit on them. Both paint functions save and restore the painter, so callers keep their pen
 * and brush.
 */
#include "ui/preview/StageChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace shrinkwell::StageChip {

// The two layers let about 23% of the picture through (0.41 × 0.55): a white pixel of 255 drops to
// about 129, then to about 71.
void paint(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The material below, then black at 45%: readable over light and dark pictures alike.
    painter.setBrush(QColor(40, 40, 40, 150));
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(QColor(0, 0, 0, 115));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QPalette palette(const QPalette& base) {
    QPalette dark = base;
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(group, role, Qt::white);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 90));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Button, QColor(30, 30, 30));
    return dark;
}

// Adds 4 on each side but never goes below 16, the height callers use: a key 7 wide gives 16, one
// 12 wide gives 20.
qreal keyCapWidth(const QFont& font, const QString& key) {
    return std::max<qreal>(16, QFontMetricsF(font).horizontalAdvance(key) + 8);
}

void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& key) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 0.5));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawRoundedRect(rect, 4, 4);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(rect, Qt::AlignCenter, key);
    painter.restore();
}

} // namespace shrinkwell::StageChip
