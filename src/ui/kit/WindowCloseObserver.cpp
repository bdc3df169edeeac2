/*
 * Filters the events of a widget and all its parents to run an action when their window closes. A
 * close event only arms the observer; the hide that follows runs the action.
 */
#include "ui/kit/WindowCloseObserver.h"

#include <QEvent>
#include <QTimer>

namespace shrinkwell {

WindowCloseObserver::WindowCloseObserver(QWidget* anchor, std::function<void()> action)
    : QObject(anchor), anchor_(anchor), action_(std::move(action)) {
    rewatch();
}

void WindowCloseObserver::rewatch() {
    for (const auto& widget : chain_) {
        if (widget)
            widget->removeEventFilter(this);
    }
    chain_.clear();
    // The walk goes on past a window that has a parent widget, which is why the event filter
    // compares with window_.
    for (QWidget* widget = anchor_; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        chain_ << widget;
    }
    window_ = anchor_->window();
    closing_ = false;
}

bool WindowCloseObserver::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        rewatch();
        break;
    case QEvent::Close:
        // The window may still refuse; an accepted close hides it right after this event.
        if (watched == window_) {
            closing_ = true;
            // Disarms after a refused close, so a later unrelated hide does not run the action.
            QTimer::singleShot(0, this, [this] { closing_ = false; });
        }
        break;
    case QEvent::Hide:
        if (watched == window_ && closing_ && !event->spontaneous()) {
            closing_ = false;
            if (action_)
                action_();
        }
        break;
    default: break;
    }
    return false;
}

} // namespace shrinkwell
