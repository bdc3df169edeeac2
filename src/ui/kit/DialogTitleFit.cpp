#include "ui/kit/DialogTitleFit.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace shrinkwell {

namespace {

constexpr const char* spacerProperty = "shrinkwellTitleSpacer";

} // namespace

void DialogTitleFit::install() {
    static DialogTitleFit* filter = nullptr;
    if (filter) return;
    filter = new DialogTitleFit(qApp);
    qApp->installEventFilter(filter);
}

int DialogTitleFit::titleWidth(const QMessageBox& box) {
    // Title bars draw in a bold face about the size of the text, beside an icon and up to three buttons
    // of about a line and a half each, with padding around each; the box's own margins are inside that
    // width. Six lines left a window manager eliding a title in a box that had exactly this width.
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
}

void DialogTitleFit::fit(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || box.windowTitle().isEmpty()) return;
    // The box takes its width from its layout's least width each time it is shown; a spacer of the
    // title's width below everything else is the one way to raise that.
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    const int width = titleWidth(box) - margins;
    auto* spacer = static_cast<QSpacerItem*>(box.property(spacerProperty).value<void*>());
    if (!spacer) {
        spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addItem(spacer, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        box.setProperty(spacerProperty, QVariant::fromValue<void*>(spacer));
    } else {
        spacer->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->invalidate();
    }
}

void DialogTitleFit::keepSize(QMessageBox& box) {
    // The window manager sizes a window in steps counted from its base size: a base of the size the
    // box has leaves that size whole. The box fixes its size without a resize when it keeps the one
    // it had, so the base follows every size it takes.
    if (box.baseSize() != box.size()) box.setBaseSize(box.size());
}

bool DialogTitleFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            if (event->type() == QEvent::Show) fit(*box);
            else keepSize(*box);
        }
    return QObject::eventFilter(watched, event);
}

} // namespace shrinkwell
