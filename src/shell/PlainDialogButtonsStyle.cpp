#include "shell/PlainDialogButtonsStyle.h"

#include <QStyleFactory>

namespace shrinkwell {

PlainDialogButtonsStyle::PlainDialogButtonsStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create("Fusion")) {}

int PlainDialogButtonsStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                       QStyleHintReturn* returnData) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace shrinkwell
