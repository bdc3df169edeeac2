/*
 * Sizes and paints one piece of literal text as a framed box. The constructor picks the font from
 * the place, and sizeHint and paintEvent both pass the text through display, so the box is
 * measured for the very string that gets drawn.
 */
#include "ui/originals/TextChip.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Typography.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>

namespace shrinkwell {

namespace {
constexpr int padX = 7;
constexpr int padY = 4;
} // namespace

TextChip::TextChip(QString text, Place place, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), place_(place) {
    QFont font = Typography::font(TextStyle::callout);
    if (place_ == Place::field) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A QFont sized in pixels reports a point size of -1, which setPointSizeF rejects. The
        // fixed font then keeps its own point size here, and the next line copies the pixel size
        // instead.
        mono.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : mono.pointSizeF());
        if (font.pixelSize() > 0) mono.setPixelSize(font.pixelSize());
        font = mono;
    }
    setFont(font);
    setAccessibleName(accessibleLabel(text_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString TextChip::display(const QString& text, Place place) {
    if (place == Place::palette || text.isEmpty()) return text;
    // all_of is also true for an empty range, hence the earlier return. Two spaces become two open
    // boxes, while "a b" keeps its plain space.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; }))
        return QString(text.size(), QChar(0x2423));
    return text;
}

QString TextChip::accessibleLabel(const QString& text) {
    return text == QStringLiteral(" ") ? tr("Space") : tr("Text %1").arg(text);
}

QSize TextChip::sizeHint() const {
    const QFontMetrics m(font());
    // Text 6 wide gives 6 + 14 = 20, raised to the minimum of 22.
    return {std::max(minimumWidth, m.horizontalAdvance(display(text_, place_)) + 2 * padX), m.height() + 2 * padY};
}

void TextChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(labelColor(palette(), LabelTier::quaternary, 2.0), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(labelColor(palette(), LabelTier::primary));
    p.drawText(rect(), Qt::AlignCenter, display(text_, place_));
}

} // namespace shrinkwell
