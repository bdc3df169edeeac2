#include "ui/support/WheelTurn.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace shrinkwell::test {

void turnWheelOver(QWidget* target) {
    const QPoint global = target->mapToGlobal(target->rect().center());
    for (QWidget* receiver = target; receiver; receiver = receiver->parentWidget()) {
        QWheelEvent event(receiver->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &event);
        if (event.isAccepted() || receiver->isWindow()) return;
    }
}

bool wheelScrollsPast(QWidget* control) {
    QAbstractScrollArea* column = nullptr;
    for (QWidget* at = control; at && !column; at = at->parentWidget()) column = qobject_cast<QAbstractScrollArea*>(at);
    if (!column) return false;
    // A real turn (a spontaneous event, which a test cannot send) first gives the focus to a control
    // that takes it from the wheel, and a focused control takes the turn.
    if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) return false;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus(); // a shown window focuses its first
    column->verticalScrollBar()->setValue(0);
    turnWheelOver(control);
    QCoreApplication::processEvents();
    return column->verticalScrollBar()->value() > 0;
}

} // namespace shrinkwell::test
