#include "ui/kit/LinkButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace shrinkwell {

LinkButton::LinkButton(const QString& title, QWidget* parent) : QToolButton(parent) {
    setText(title);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style paints a tool button's title in the button text colour; a disabled link stays grey.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        option.palette.setColor(group, QPalette::ButtonText, option.palette.color(group, QPalette::Link));
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace shrinkwell
