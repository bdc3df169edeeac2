// A manual main queue that times every piece of work by the main thread's CPU clock and by the wall
// clock (with what of it the thread spent blocked), for benches that report the longest stretch the
// main thread is held.
#pragma once

#include "ThreadClock.h"
#include "runtime/MainQueue.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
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
            rusage r0{};
            getrusage(RUSAGE_THREAD, &r0);
            const ThreadTimes start = threadTimesNow();
            work();
            const ThreadTimes piece = threadTimesNow() - start;
            pieces.push_back(piece.cpu * 1e3);
            longest.add(piece, start.wall);
            // SHRINKWELL_BENCH_PIECES_OVER_MS=N: each piece over N ms of CPU, with its system time and page
            // faults and where it lies on CLOCK_MONOTONIC, for a trace of the same run (perf -k mono).
            if (const char* over = std::getenv("SHRINKWELL_BENCH_PIECES_OVER_MS"); over && piece.cpu * 1e3 > std::atof(over)) {
                rusage r1{};
                getrusage(RUSAGE_THREAD, &r1);
                auto ms = [](timeval t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
                std::fprintf(stderr, "piece cpu %.1f (sys %.1f, minflt %ld) wall %.1f at %.6f %.6f\n", piece.cpu * 1e3,
                             ms(r1.ru_stime) - ms(r0.ru_stime), r1.ru_minflt - r0.ru_minflt, piece.wall * 1e3, start.wall, start.wall + piece.wall);
            }
        };
    }
};

} // namespace shrinkwell::bench
