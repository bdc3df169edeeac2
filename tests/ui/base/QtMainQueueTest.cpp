/*
 * Posts work to a QtMainQueue from the main thread and from a worker, then runs the event loop and
 * checks the order and the thread in which the work ran.
 */
#include "ui/base/QtMainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace shrinkwell;
using namespace std::chrono_literals;

TEST(QtMainQueue, RunsWorkOnTheContextThreadInOrder) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject context;
    QtMainQueue queue(&context);
    std::string log;
    std::atomic<bool> onMain = true;
    QThread* mainThread = QThread::currentThread();

    queue.postAfter(30ms, [&] {
        log += "late";
        app.quit();
    });
    std::thread worker([&] {
        queue.post([&] {
            onMain = onMain && QThread::currentThread() == mainThread;
            log += "a;";
        });
        queue.postAfter(0ms, [&] { log += "b;"; });
    });
    // Joined before exec(), so both worker items are queued before any work runs; the delayed item
    // comes last and ends the loop.
    worker.join();
    app.exec();
    EXPECT_EQ(log, "a;b;late");
    EXPECT_TRUE(onMain);
}
