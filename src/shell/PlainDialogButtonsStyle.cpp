/*
 * Wraps a base style and changes two things: the hint that lets dialog buttons carry icons, and
 * the drawing of check box and radio indicators, which gain an outline on a dark palette. Other
 * hints and elements pass straight to the base.
 */
#include "shell/PlainDialogButtonsStyle.h"

#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace shrinkwell {

PlainDialogButtonsStyle::PlainDialogButtonsStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create("Fusion")) {}

int PlainDialogButtonsStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                       QStyleHintReturn* returnData) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void PlainDialogButtonsStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const {
    // The base paints first, so the edge lies over its indicator.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool box = element == PE_IndicatorCheckBox, radio = element == PE_IndicatorRadioButton;
    if (!(box || radio) || !option || !Appearance::isDark(option->palette)) return;
    QColor edge = option->palette.color(QPalette::Text);
    edge.setAlphaF(0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the half-unit inset keeps it inside the rect: 16 wide
    // from 0 gives a frame from 0.5 to 15.5.
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radio) painter->drawEllipse(frame);
    else painter->drawRoundedRect(frame, 2, 2);
    painter->restore();
}

} // namespace shrinkwell
