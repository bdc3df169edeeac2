#pragma once
// The job screens' benches: an application that times each event it handles.
#include "../support/QueueBenchJobs.h"
#include "../support/ThreadClock.h"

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
        const ThreadTimes start = threadTimesNow();
        const bool handled = QApplication::notify(receiver, event);
        const ThreadTimes piece = threadTimesNow() - start;
        longest = std::max(longest, piece.cpu);
        pieces.add(piece, start.wall);
        --depth_;
        return handled;
    }
    double longest = 0;   // seconds of CPU
    LongestPieces pieces; // by the wall clock too, and blocked

private:
    int depth_ = 0;
};

} // namespace shrinkwell::bench
