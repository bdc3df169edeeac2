/*
 * Shows either a given title or the prefix with an amount, and tells layouts how much room that
 * takes. The text decides the size hints and the height for a width, so set() announces new
 * geometry as well as a repaint. Measuring and painting share fitsOneLine, lineHeight and the wrap
 * flags; they must go on doing so, or the text would not match the height given to it.
 */
#include "ui/browser/SavingsTitle.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace shrinkwell {

namespace {

constexpr int wrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

SavingsTitle::SavingsTitle(QWidget* parent) : QWidget(parent) {
    setFont(Figures::font(Typography::font(TextStyle::title3, QFont::DemiBold)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SavingsTitle::set(std::optional<QString> title, QString amount) {
    if (title == title_ && amount == amount_) return;
    title_ = std::move(title);
    amount_ = std::move(amount);
    updateGeometry();
    update();
}

// An empty title still counts as a title; only nullopt brings the prefix and amount.
QString SavingsTitle::text() const { return title_ ? *title_ : QString(prefix) + amount_; }

int SavingsTitle::lineHeight() const { return int(std::ceil(QFontMetricsF(font()).height())); }

bool SavingsTitle::fitsOneLine(int width) const {
    // Half a pixel of tolerance: an advance of 180.4 still fits a width of 180, 180.6 does not.
    return QFontMetricsF(font()).horizontalAdvance(text()) <= width + 0.5;
}

QSize SavingsTitle::sizeHint() const {
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))), lineHeight()};
}

QSize SavingsTitle::minimumSizeHint() const {
    // A title wraps at its words; the amount only as a whole.
    const QFontMetricsF metrics(font());
    if (!title_) {
        // On two lines the prefix stands alone without its trailing space, so the wider of the two
        // parts sets the minimum.
        const double widest = std::max(metrics.horizontalAdvance(QString(prefix).trimmed()), metrics.horizontalAdvance(amount_));
        return {int(std::ceil(widest)), lineHeight()};
    }
    double widest = 0;
    for (const QString& word : title_->split(' ')) widest = std::max(widest, metrics.horizontalAdvance(word));
    return {int(std::ceil(widest)), lineHeight()};
}

int SavingsTitle::heightForWidth(int width) const {
    if (!title_) return lineHeight() * (fitsOneLine(width) ? 1 : 2);
    // The height of 10000 leaves room for every wrapped line; the cap comes after, so three lines
    // of 22 give 44, not 66.
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 10000), wrapFlags, *title_);
    return std::min(bounds.height(), lineHeight() * 2);
}

void SavingsTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const QColor ink = labelColor(palette(), LabelTier::primary);
    if (title_) {
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, width(), lineHeight() * 2), wrapFlags, *title_);
        return;
    }
    const QFontMetricsF metrics(font());
    const bool oneLine = fitsOneLine(width());
    // On one line the prefix keeps its trailing space, whose advance separates it from the amount.
    const QString lead = oneLine ? QString(prefix) : QString(prefix).trimmed();
    painter.setPen(ink);
    const double baseline = metrics.ascent();
    painter.drawText(QPointF(0, baseline), lead);
    const QPointF start = oneLine ? QPointF(metrics.horizontalAdvance(lead), baseline) : QPointF(0, baseline + lineHeight());
    // The gradient spans just the amount's own rectangle, so its full range of colours shows on a
    // short amount too. Text is drawn with the pen, hence the gradient as the pen's brush.
    const QRectF run(start.x(), start.y() - metrics.ascent(), metrics.horizontalAdvance(amount_), metrics.height());
    painter.setPen(QPen(QBrush(Brand::gradient(run)), 0));
    painter.drawText(start, amount_);
}

} // namespace shrinkwell
