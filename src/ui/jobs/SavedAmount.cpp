/*
 * Paints an amount and the word after it as one line in two colours; sizeHint and paintEvent
 * measure with the same font, so the text fits the size asked for.
 */
#include "ui/jobs/SavedAmount.h"

#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"

#include <QPainter>
#include <QPainterPath>

namespace shrinkwell {

namespace {
// The leading space is the gap after the amount, so a translation must keep it.
QString word() { return QObject::tr(" saved"); }
} // namespace

SavedAmount::SavedAmount(const QFont& font, QWidget* parent) : QWidget(parent) { setFont(Figures::font(font)); }

void SavedAmount::setAmount(const QString& amount) {
    amount_ = amount;
    setAccessibleName(amount_ + word());
    // A longer amount widens sizeHint, so the layout must hear of it; update alone only repaints.
    updateGeometry();
    update();
}

QSize SavedAmount::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(amount_ + word()) + 2, metrics.height()};
}

void SavedAmount::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    // As a path the amount can be filled with a gradient that spans exactly its own bounds.
    QPainterPath path;
    path.addText(0, metrics.ascent(), font(), amount_);
    painter.fillPath(path, Brand::gradient(path.boundingRect()));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(metrics.horizontalAdvance(amount_), metrics.ascent()), word());
}

} // namespace shrinkwell
