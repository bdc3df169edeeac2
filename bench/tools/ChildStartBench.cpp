// What a child's start costs a large program: the starting thread's time, and the longest time another
// thread of the program waited on a page fault meanwhile (the window's thread, touching memory).
// The program holds `range(0)` MB of touched memory, as the application does with a large library open.
// The copying start (fork, then exec) is kept here as the baseline of the program's own starter.
//   bench_tools [--benchmark_filter=...]; beside `taskset -c 0,1 stress-ng --cpu 2`, run it with taskset -c 0,1
#include "tools/ProcessControl.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Memory with every page touched, so the program's page tables are as large as its data.
struct TouchedMemory {
    std::size_t size;
    char* bytes;
    explicit TouchedMemory(std::size_t megabytes) : size(megabytes << 20) {
        bytes = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (std::size_t at = 0; at < size; at += 4096) bytes[at] = 1;
    }
    ~TouchedMemory() { ::munmap(bytes, size); }
};

// A thread that keeps taking fresh page faults (each needs the address space's lock to read) and
// records the longest one.
class Faulter {
public:
    Faulter() : thread_([this] { run(); }) {}
    ~Faulter() {
        stop_ = true;
        thread_.join();
    }
    double longestMilliseconds() const { return longest_.load() / 1e6; }

private:
    void run() {
        constexpr std::size_t page = 4096, pages = 256;
        char* area = static_cast<char*>(::mmap(nullptr, page * pages, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        while (!stop_) {
            for (std::size_t i = 0; i < pages && !stop_; ++i) {
                const auto before = Clock::now();
                area[i * page] = 1;
                const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
                if (took > longest_.load()) longest_ = took;
            }
            ::madvise(area, page * pages, MADV_DONTNEED); // the next round faults again
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::munmap(area, page * pages);
    }

    std::atomic<bool> stop_ = false;
    std::atomic<long long> longest_ = 0;
    std::thread thread_;
};

char trueProgram[] = "/bin/true";

// Each starts /bin/true, returns once the starting thread is free again, and calls `started` then.
void startByCopy(Clock::time_point& started) {
    char* const argv[] = {trueProgram, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(trueProgram, argv);
        ::_exit(127);
    }
    started = Clock::now();
    ::waitpid(pid, nullptr, 0);
}

void startShared(Clock::time_point& started) {
    shrinkwell::ProcessState state;
    state.start({.executable = trueProgram, .arguments = {}});
    started = Clock::now();
    state.waitForExit();
}

template <void (*start)(Clock::time_point&)>
void BM_ChildStart(benchmark::State& state) {
    TouchedMemory memory(std::size_t(state.range(0)));
    Faulter faulter;
    double longestStart = 0, totalStart = 0;
    for (auto _ : state) {
        const auto before = Clock::now();
        Clock::time_point started;
        start(started);
        const double took = std::chrono::duration<double, std::milli>(started - before).count();
        longestStart = std::max(longestStart, took);
        totalStart += took;
    }
    state.counters["mean_start_ms"] = totalStart / double(state.iterations());
    state.counters["longest_start_ms"] = longestStart;
    state.counters["longest_fault_ms"] = faulter.longestMilliseconds();
}

BENCHMARK(BM_ChildStart<startByCopy>)->Name("BM_ChildStart/copying")->Arg(64)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChildStart<startShared>)->Name("BM_ChildStart/shared")->Arg(64)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
