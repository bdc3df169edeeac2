// A manual main queue that times every piece of work by the main thread's CPU clock and by the wall
// clock (with what of it the thread spent blocked), for benches that report the longest stretch the
// main thread is held.
#pragma once

#include "ThreadClock.h"
#include "runtime/MainQueue.h"

#include <ctime>
#include <utility>
#include <vector>

namespace shrinkwell::bench {

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class TimedMainQueue final : public MainQueue {
public:
    void post(Work work) override { inner.post(timed(std::move(work))); }
    void postAfter(Duration delay, Work work) override { inner.postAfter(delay, timed(std::move(work))); }

    ManualMainQueue inner;
    std::vector<double> pieces; // ms of main-thread CPU each
    LongestPieces longest;

private:
    Work timed(Work work) {
        return [this, work = std::move(work)] {
            const ThreadTimes start = threadTimesNow();
            work();
            const ThreadTimes piece = threadTimesNow() - start;
            pieces.push_back(piece.cpu * 1e3);
            longest.add(piece);
        };
    }
};

} // namespace shrinkwell::bench
