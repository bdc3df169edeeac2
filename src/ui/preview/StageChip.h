#pragma once
// The translucent dark plates that captions, badges and zoom buttons stand on over a picture, and
// the white-on-dark palette of what stands on them, whatever the system's light or dark look.
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace shrinkwell::StageChip {

void paint(QPainter& painter, const QRectF& rect, qreal radius);
// White text and key caps on the plates.
QPalette palette(const QPalette& base);
// A key cap drawn in place (for painted badges): returns its width.
qreal keyCapWidth(const QFont& font, const QString& key);
void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& key);

} // namespace shrinkwell::StageChip
