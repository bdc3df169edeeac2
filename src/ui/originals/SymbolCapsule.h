#pragma once
// The pill that token chips and preset chips share: a symbol and a title on one line inside a
// capsule, measured and painted the same way for both.
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;
class QRect;

namespace shrinkwell::SymbolCapsule {

struct Metrics {
    int paddingX;
    int paddingY;
    int gap; // between the symbol and the title
};
inline constexpr int symbolSide = 13;

QSize size(const QFont& font, const QString& title, Metrics metrics);
// Fills the capsule (and strokes it when `stroke` is given), then the symbol and the title in `ink`.
void paint(QPainter& painter, const QRect& rect, const QString& symbol, const QString& title, Metrics metrics,
           const QColor& ink, const QColor& fill, const QColor& stroke = {}, double strokeWidth = 0);

} // namespace shrinkwell::SymbolCapsule
