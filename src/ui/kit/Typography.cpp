#include "ui/kit/Typography.h"

#include <QApplication>

namespace shrinkwell {

QFont Typography::font(TextStyle style, QFont::Weight weight) {
    // Sizes relative to a body of 13, the proportions the designs were drawn with.
    static constexpr double sizes[] = {10.5, 10.5, 10.5, 11, 12, 13, 13, 15, 17, 22};
    QFont font = QApplication::font();
    const double scale = sizes[int(style)] / 13.0;
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    else
        font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return font;
}

} // namespace shrinkwell
