#include "ui/base/PaintThreads.h"

#include "runtime/QualityOfService.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace shrinkwell {

bool makePaintThreadsInteractive(QThreadPool& pool) {
    pool.setExpiryTimeout(-1);
    // One item per thread, each held until all have started, so that every thread takes one. The
    // hold has a limit: a thread kept busy by other work must not keep the window from starting.
    struct Gathering {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        int made = 0;
    };
    const int threads = pool.maxThreadCount();
    auto gathering = std::make_shared<Gathering>();
    for (int i = 0; i < threads; ++i)
        pool.start([gathering, threads] {
            const bool made = makeThisThreadInteractive();
            std::unique_lock lock(gathering->mutex);
            ++gathering->arrived;
            gathering->made += made ? 1 : 0;
            gathering->changed.notify_all();
            gathering->changed.wait_for(lock, std::chrono::seconds(1), [&] { return gathering->arrived == threads; });
        });
    std::unique_lock lock(gathering->mutex);
    gathering->changed.wait_for(lock, std::chrono::seconds(1), [&] { return gathering->arrived == threads; });
    return gathering->made == threads;
}

} // namespace shrinkwell
