/*
 * Gives a card its padded content column and paints the rounded background beneath it.
 */
#include "ui/inspector/InspectorCard.h"

#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shrinkwell {

InspectorCard::InspectorCard(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
}

void InspectorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // The colour is taken from the palette at each paint, so a repaint after a palette change
    // needs no stored value updated.
    painter.fillPath(shape, labelColor(palette(), LabelTier::quaternary, 0.5));
}

} // namespace shrinkwell
