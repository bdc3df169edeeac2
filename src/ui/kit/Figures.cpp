/*
 * Judges a font by the measured widths of its digits and swaps the family only when they differ.
 */
#include "ui/kit/Figures.h"

#include <QFontMetricsF>
#include <QStringList>

namespace shrinkwell {

bool Figures::hasEqualDigits(const QFont& font) {
    QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QChar('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // The comparison is exact, so one digit off by a fraction of a pixel rejects the font.
        if (metrics.horizontalAdvance(QChar(digit)) != zero)
            return false;
    }
    return true;
}

QFont Figures::font(const QFont& base) {
    if (hasEqualDigits(base))
        return base;
    QFont figures = base;
    figures.setFamilies(QStringList{"DejaVu Sans"});
    return figures;
}

} // namespace shrinkwell
