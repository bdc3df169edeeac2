/*
 * Measures and paints a capsule from the same metrics, so a rectangle of size() fits what paint()
 * draws.
 */
#include "ui/originals/SymbolCapsule.h"

#include "ui/kit/Symbols.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace shrinkwell::SymbolCapsule {

// With paddingX 8, gap 4 and a title 40 wide: 8 + 13 + 4 + 40 + 8 = 73. The height follows the
// taller of text and symbol.
QSize size(const QFont& font, const QString& title, Metrics metrics) {
    const QFontMetrics m(font);
    return {metrics.paddingX + symbolSide + metrics.gap + m.horizontalAdvance(title) + metrics.paddingX,
            std::max(m.height(), symbolSide) + 2 * metrics.paddingY};
}

// The title uses the painter's current font, so the caller must set the one given to size(). The
// painter's pen, brush and render hint are left changed.
void paint(QPainter& painter, const QRect& rect, const QString& symbol, const QString& title, Metrics metrics,
           const QColor& ink, const QColor& fill, const QColor& stroke, double strokeWidth) {
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path; moving in by half its width keeps it inside the rectangle.
    const QRectF capsule = QRectF(rect).adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    const double radius = capsule.height() / 2;
    painter.setPen(stroke.isValid() && strokeWidth > 0 ? QPen(stroke, strokeWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
    const int left = rect.left() + metrics.paddingX;
    Symbols::icon(symbol, ink).paint(&painter,
                                     QRect(left, rect.top() + (rect.height() - symbolSide) / 2, symbolSide, symbolSide));
    painter.setPen(ink);
    const int textLeft = left + symbolSide + metrics.gap;
    // QRect::right() is one less than the real edge, hence the + 1. The text may use the trailing
    // padding too.
    painter.drawText(QRect(textLeft, rect.top(), rect.right() + 1 - textLeft, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
}

} // namespace shrinkwell::SymbolCapsule
