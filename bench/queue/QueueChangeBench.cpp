// What one change of a running queue costs the main thread at 1,000, 10,000 and 100,000 jobs.
// Photo jobs that finish as soon as they start run four at once; the main queue is pumped by hand
// and its thread's CPU time summed over a fixed number of finished jobs. Listening as the window
// does: the queue header reads the session's progress twice per refresh, and one bound list takes
// the latest job of every item per change. Counters: main-thread CPU per change (`cpu_us_change`)
// and the longest main-thread CPU stretch between two changes (`max_ms`). BM_Enqueue times handing the queue N jobs at once
// and the turns that take them into the list.
// BM_RunMemory reports the resident memory of a whole run of 10,000 photo jobs.
// Run: build/bench/bench_queue --benchmark_filter=Change
#include "queue/EncodeQueue.h"
#include "runtime/Uuid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

constexpr int finishedPerRun = 40;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Scratch {
    fs::path path = fs::temp_directory_path() / ("shrinkwell-queue-change-bench-" + std::to_string(getpid()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Every job ends at once (as failed: the copy it names is not on disk, which costs the queue the same).
class InstantProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob& job, const UpdateFn&, std::stop_token) override {
        JobOutcome::Result r;
        r.sourceSize = job.snapshot.sizeBytes;
        r.outputSize = job.snapshot.sizeBytes / 3;
        r.outputKept = true;
        return JobOutcome::completed(r);
    }
};

// A queue in a scratch folder whose main queue the benchmark pumps.
struct BenchQueue {
    Scratch scratch;
    ManualMainQueue main;
    InstantProcessor processor;
    QueueManager queue{QueueStore{scratch.path / "queue.json"}, processor, nullptr, main, {.workRoots = {scratch.path / "work"}}};
};

std::vector<EncodeJob> photoJobs(size_t count, const fs::path& root) {
    std::vector<EncodeJob> jobs;
    jobs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        EncodeJob job;
        job.id = makeUuid();
        job.source = MediaSource::photos("PHOTO-" + std::to_string(i) + "/L0/001");
        job.kind = MediaKind::photo;
        job.snapshot.filename = "IMG_" + std::to_string(i) + ".JPG";
        job.snapshot.sizeBytes = 3'000'000 + int64_t(i % 1000) * 1000;
        job.options.compressedDirectory = (root / "Compressed").string();
        job.options.originalsDirectory = (root / "Originals").string();
        job.options.journalPath = (root / "out" / "journal.jsonl").string();
        job.addedAt = Clock::now();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void BM_Change(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchQueue bench;
        ManualMainQueue& main = bench.main;
        QueueManager& queue = bench.queue;
        queue.enqueue(photoJobs(count, bench.scratch.path));
        queue.flush();
        double progress = 0;
        size_t listed = 0;
        auto header = [&] { progress += queue.sessionProgress() + queue.sessionProgress(); };
        std::vector<Connection> bound;
        bound.push_back(queue.stateChanged.connect(header));
        bound.push_back(queue.telemetryChanged.connect(header));
        bound.push_back(queue.jobsChanged.connect([&](const JobListChange&) {
            header();
            const auto latest = queue.latestJobBySource(); // what a bound list's context takes
            listed += latest.size();
        }));
        // A stretch: the main thread's CPU from one change to the next (or from the start of a pump).
        int changes = 0;
        double stretchStart = 0, longest = 0;
        auto finished = [&] {
            return queue.count(JobStatus::completed) + queue.count(JobStatus::failed) + queue.count(JobStatus::skipped);
        };
        bound.push_back(queue.jobsChanged.connect([&](const JobListChange&) {
            if (finished() >= finishedPerRun) queue.pause(); // one pump may otherwise run the whole list
            ++changes;
            const double now = threadCpuSeconds();
            longest = std::max(longest, now - stretchStart);
            stretchStart = now;
        }));
        state.ResumeTiming();

        queue.start();
        double cpu = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (finished() < finishedPerRun && queue.isActive() && std::chrono::steady_clock::now() < deadline) {
            const double before = threadCpuSeconds();
            stretchStart = before;
            const size_t ran = main.advance(std::chrono::milliseconds(50)); // delayed work (a coalesced save) runs too
            const double spent = threadCpuSeconds() - before;
            if (ran == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            cpu += spent;
        }
        queue.pause();
        state.PauseTiming();
        state.counters["cpu_us_change"] = cpu / std::max(changes, 1) * 1e6;
        state.counters["changes"] = changes;
        state.counters["max_ms"] = longest * 1e3;
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(listed);
        // Let the last jobs end so the queue is destroyed with nothing running.
        for (int i = 0; i < 10000 && queue.currentJobID(); ++i) {
            main.pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.ResumeTiming();
    }
}

// Handing the queue N new jobs in one call, listened to as in BM_Change, until every job is in the
// list: the main thread's CPU in all (`cpu_ms`), the longest stretch between two list changes
// (`max_ms`, the call itself included, `call_ms` alone) and how many changes it took; `build_ms` is the CPU of
// making the N jobs, which the caller spends before the call.
void BM_Enqueue(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchQueue bench;
        QueueManager& queue = bench.queue;
        const double buildStart = threadCpuSeconds();
        auto jobs = photoJobs(count, bench.scratch.path);
        const double built = threadCpuSeconds() - buildStart;
        double progress = 0;
        size_t listed = 0;
        int changes = 0;
        double stretchStart = 0, longest = 0;
        std::vector<Connection> bound;
        bound.push_back(queue.jobsChanged.connect([&](const JobListChange&) {
            progress += queue.sessionProgress() + queue.sessionProgress();
            listed += queue.latestJobBySource().size();
            ++changes;
            const double now = threadCpuSeconds();
            longest = std::max(longest, now - stretchStart);
            stretchStart = now;
        }));
        const double before = threadCpuSeconds();
        stretchStart = before;
        state.ResumeTiming();
        queue.enqueue(std::move(jobs));
        const double call = threadCpuSeconds() - before;
        for (int turn = 0; turn < 100'000 && queue.jobs().size() < count; ++turn) bench.main.advance(std::chrono::milliseconds(1));
        state.PauseTiming();
        state.counters["cpu_ms"] = (threadCpuSeconds() - before) * 1e3;
        state.counters["max_ms"] = longest * 1e3;
        state.counters["changes"] = changes;
        state.counters["build_ms"] = built * 1e3;
        state.counters["call_ms"] = call * 1e3;
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(listed);
        queue.flush();
        state.ResumeTiming();
    }
}

// Resident memory in MiB: now, or the peak since resetPeak.
double residentMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Memory of a whole run of N photo jobs that end at once, four at a time, as the queue keeps its
// list, its index, the saver's texts and the lists' shared copies: resident MiB before the jobs are
// handed over (`before_MB`), the peak during the run (`peak_MB`), and at the end with the list
// still held (`after_MB`). The encoders' own memory is not in it.
void BM_RunMemory(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        BenchQueue bench;
        QueueManager& queue = bench.queue;
        auto listening = queue.jobsChanged.connect([&](const JobListChange&) {
            benchmark::DoNotOptimize(queue.latestJobBySource().size()); // what a bound list's context takes
        });
        malloc_trim(0);
        const double before = residentMiB("VmRSS:");
        resetPeak();
        queue.enqueue(photoJobs(count, bench.scratch.path));
        queue.start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
        while ((queue.isActive() || queue.currentJobID()) && std::chrono::steady_clock::now() < deadline)
            if (bench.main.advance(std::chrono::milliseconds(50)) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        queue.flush();
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = residentMiB("VmHWM:");
        state.counters["after_MB"] = residentMiB("VmRSS:");
        state.counters["finished"] = double(queue.count(JobStatus::completed) + queue.count(JobStatus::failed));
    }
}

} // namespace

BENCHMARK(BM_Change)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunMemory)->Arg(10'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Enqueue)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
