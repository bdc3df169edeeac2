#pragma once
// The job screens' benches: an application that times each event it handles.
#include "../support/QueueBenchJobs.h"

#include <QApplication>

#include <algorithm>

namespace shrinkwell::bench {

// Times every event the main thread handles from the event loop: one event is one piece of work
// that holds the window.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const double start = threadCpuSeconds();
        const bool handled = QApplication::notify(receiver, event);
        longest = std::max(longest, threadCpuSeconds() - start);
        --depth_;
        return handled;
    }
    double longest = 0;

private:
    int depth_ = 0;
};

} // namespace shrinkwell::bench
