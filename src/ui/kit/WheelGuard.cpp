#include "ui/kit/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>

namespace shrinkwell {

namespace {

// A control whose value the wheel turns; a scroll bar only moves the view, so it keeps the wheel.
bool turnsWithWheel(const QObject* object) {
    if (qobject_cast<const QScrollBar*>(object)) return false;
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           qobject_cast<const QAbstractSlider*>(object);
}

} // namespace

void WheelGuard::install(QAbstractScrollArea* column) { new WheelGuard(column); }

WheelGuard::WheelGuard(QAbstractScrollArea* column) : QObject(column) { watch(column); }

void WheelGuard::watch(QWidget* widget) {
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* each : widgets) {
        each->installEventFilter(this); // installing twice keeps one filter
        // Qt hands the focus to a control the wheel passes over; here only a click or Tab may.
        if (each->focusPolicy() == Qt::WheelFocus) each->setFocusPolicy(Qt::StrongFocus);
    }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildPolished:
        // Content added later is polished before it shows: its parent is watched already.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
        return false;
    case QEvent::Wheel:
        if (!turnsWithWheel(watched) || static_cast<QWidget*>(watched)->hasFocus()) return false;
        // Ignored and kept from the control, the event goes on to the parents: the column scrolls.
        event->ignore();
        return true;
    default: return false;
    }
}

} // namespace shrinkwell
