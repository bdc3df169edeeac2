/*
 * Queues work as events for a context object, so nothing runs inline, even when the caller is
 * already on that object's thread. Once the context is destroyed its pointer reads null and new
 * work is dropped.
 */
#include "ui/base/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace shrinkwell {

QtMainQueue::QtMainQueue(QObject* context) : context_(context) {}

void QtMainQueue::post(Work work) {
    if (!context_) return;
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(Duration delay, Work work) {
    if (!context_) return;
    // A negative delay counts as zero and fractions round up, so 1.2 ms becomes 2 ms rather than
    // firing early.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    QObject* context = context_;
    // Timers must be started on the context's thread; hop there first.
    QMetaObject::invokeMethod(
        context,
        [context, ms, work = std::move(work)]() mutable {
            QTimer::singleShot(ms, context, std::move(work));
        },
        Qt::QueuedConnection);
}

} // namespace shrinkwell
