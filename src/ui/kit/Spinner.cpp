/*
 * Draws a ring of spokes whose darkest one moves on at each timer tick. The timer advances step_
 * and asks for a repaint, and paintEvent derives each spoke's shade from its distance behind
 * step_.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/Appearance.h"

#include <QPainter>

namespace shrinkwell {

namespace {
constexpr int spokes = 8;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Eight steps of 100 ms make one turn in 0.8 seconds.
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = qMin(width(), height()) / 2.0;
    for (int i = 0; i < spokes; ++i) {
        // The newest spoke is the darkest; older ones fade towards the quaternary tier.
        int age = (step_ - i + spokes) % spokes;
        // With step_ at 2, spoke 2 has age 0 and full strength, spoke 1 has age 1 and 0.9, and
        // spoke 3 has age 7 and 0.3.
        QPen pen(labelColor(palette(), LabelTier::primary, 1.0 - age * 0.1), outer / 4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.85));
        painter.restore();
    }
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    // step_ is kept, so the next show resumes from the same spoke.
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace shrinkwell
