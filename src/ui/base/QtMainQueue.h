#pragma once
// The application's main queue: work runs on the thread of the given context object
// (the GUI thread for the application) through Qt's event loop.
#include "runtime/MainQueue.h"

#include <QObject>
#include <QPointer>

namespace shrinkwell {

class QtMainQueue final : public MainQueue {
public:
    explicit QtMainQueue(QObject* context);
    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;

private:
    QPointer<QObject> context_;
};

} // namespace shrinkwell
