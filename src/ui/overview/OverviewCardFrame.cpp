#include "ui/overview/OverviewCardFrame.h"

#include "ui/kit/Appearance.h"

#include <QPainter>

namespace shrinkwell {

OverviewCardFrame::OverviewCardFrame(QWidget* parent) : QFrame(parent) {}

void OverviewCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The quaternary label fill is too faint to see on a light window; doubling it reads as a card.
    painter.setBrush(labelColor(palette(), LabelTier::quaternary, 0.5));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace shrinkwell
