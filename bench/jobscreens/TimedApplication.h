#pragma once
// The job screens' benches: an application that times each event it handles.
#include "../support/QueueBenchJobs.h"
#include "../support/ThreadClock.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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
        if (piece.cpu >= 0.1e-3) recent.push_back({receiver->metaObject()->className(), event->type(), piece.cpu});
        pieces.add(piece, start.wall);
        --depth_;
        return handled;
    }
    double longest = 0;   // seconds of CPU
    // The events of 0.1 ms of CPU or more since the caller last cleared it: what a stretch held.
    struct Piece {
        std::string receiver;
        QEvent::Type type;
        double cpu; // seconds
    };
    std::vector<Piece> recent;
    LongestPieces pieces; // by the wall clock too, and blocked

private:
    int depth_ = 0;
};

// Handles events until `done()` holds or the deadline passes, asleep while none is pending:
// processEvents returns at once when nothing is pending, so a loop of it alone would spin on the
// window's thread while the jobs run and count its own turns as the screens' work.
template <typename Done>
void handleEventsUntil(Done done, std::chrono::steady_clock::time_point deadline) {
    QTimer wake; // the deadline is looked at even when nothing else comes
    wake.start(100);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace shrinkwell::bench
