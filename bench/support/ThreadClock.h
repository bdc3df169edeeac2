// Where a thread's time went while it held the window: on the CPU, waiting for a CPU (runnable
// behind other work), or blocked (a lock another thread holds, a page fault's I/O). The CPU clock
// alone misses the last two; the blocked part is what this program's own locks can cause.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace shrinkwell::bench {

struct ThreadTimes {
    double wall = 0, cpu = 0, runnable = 0; // seconds
    double blocked() const { return std::max(0.0, wall - cpu - runnable); }
};

// The calling thread's clocks now; `runnable` from the scheduler's statistics (0 where absent).
inline ThreadTimes threadTimesNow() {
    ThreadTimes t;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    t.wall = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    t.cpu = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    // Read without the allocator: a piece timed must not wait on the lock it measures.
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char text[128] = {};
        unsigned long long onCpu = 0, waiting = 0;
        if (::read(file, text, sizeof text - 1) > 0 && std::sscanf(text, "%llu %llu", &onCpu, &waiting) == 2)
            t.runnable = double(waiting) * 1e-9;
        ::close(file);
    }
    return t;
}

inline ThreadTimes operator-(const ThreadTimes& a, const ThreadTimes& b) {
    return {a.wall - b.wall, a.cpu - b.cpu, a.runnable - b.runnable};
}

// The longest of each over a run of pieces, in milliseconds; and the longest piece by the wall
// clock whole: its split and where it lies on CLOCK_MONOTONIC, so a trace of the scheduler can
// say what it waited for (bench/jobscreens/main_thread_stretches.py).
struct LongestPieces {
    double wall = 0, cpu = 0, blocked = 0;
    ThreadTimes worst;     // seconds
    double worstStart = 0; // CLOCK_MONOTONIC seconds
    void add(const ThreadTimes& piece, double start = 0) {
        if (piece.wall * 1e3 > wall) {
            worst = piece;
            worstStart = start;
        }
        wall = std::max(wall, piece.wall * 1e3);
        cpu = std::max(cpu, piece.cpu * 1e3);
        blocked = std::max(blocked, piece.blocked() * 1e3);
    }
    // "running R + runnable Q + blocked B ms, window S E" for the longest piece by the wall clock.
    void print() const {
        std::printf("longest event %.1f ms = running %.1f + runnable %.1f + blocked %.1f ms, window %.6f %.6f\n",
                    worst.wall * 1e3, worst.cpu * 1e3, worst.runnable * 1e3, worst.blocked() * 1e3, worstStart,
                    worstStart + worst.wall);
    }
};

} // namespace shrinkwell::bench
