// What a finished job of a running queue costs the main thread at 1,000, 10,000 and 100,000 jobs.
// Photo jobs that finish as soon as they start, their copies in place, run four at once; the main
// queue is pumped by hand and its thread's CPU time summed from the press of Start until a fixed
// number of jobs finished. Listening as the window does: the queue header reads the session's
// progress twice per refresh, and one bound list takes the latest job of every item per change; the
// second argument 1 also binds the job screens' Queue and Completed lists. Counters: main-thread
// CPU per finished job (`cpu_us_job`: every change a job causes, its start and its end), the jobs
// finished (`finished`), the list changes they made (`changes`) and the longest main-thread CPU
// stretch between two changes (`max_ms`). BM_Enqueue times handing the queue N
// ready jobs at once and the turns that take them into the list; BM_EnqueueItems asks for N
// videos as Add to Queue does, the jobs made by the application's own enqueuer.
// BM_RunMemory reports the resident memory of a whole run of 10,000 photo jobs.
// Run: build/bench/bench_queue --benchmark_filter='Change|Enqueue'
#include "../support/QueueBenchJobs.h"
#include "../support/TimedMainQueue.h"
#include "appmodel/Enqueuer.h"
#include "appmodel/PhotoRunChecker.h"
#include "appmodel/jobs/JobList.h"
#include "appmodel/jobs/JobsModel.h"
#include "model/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "queue/EncodeQueue.h"
#include "runtime/FreedMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using bench::InstantProcessor;
using bench::photoJobs;
using bench::residentMiB;
using bench::resetPeak;
using bench::threadCpuSeconds;

namespace {

constexpr int finishedPerRun = 200;

// The queue lives in the window's program, which keeps freed pages mapped for reuse before any thread
// starts; without it every block the saver frees for the main thread is mapped and faulted in again.
const bool pagesKeptAsTheProgramKeepsThem = (keepFreedPagesForReuse(), true);

// A queue in a scratch folder whose main queue the benchmark pumps.
template <typename Main = ManualMainQueue>
struct BenchQueue {
    bench::Scratch scratch{"shrinkwell-queue-change-bench"};
    Main main;
    InstantProcessor processor;
    QueueManager queue{QueueStore{scratch.path / "queue.json"}, processor, nullptr, main, {.workRoots = {scratch.path / "work"}}};
};

// The job screens' lists as the window binds them: Queue and Completed, kept current by every change.
struct BoundLists {
    JobsModel model;
    JobList queued{model, JobList::Scope::queue};
    JobList completed{model, JobList::Scope::completed};
    explicit BoundLists(QueueManager& queue) : model(queue) {}
};

void BM_Change(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    const bool withLists = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchQueue<> bench;
        ManualMainQueue& main = bench.main;
        QueueManager& queue = bench.queue;
        queue.enqueue(photoJobs(count, bench.scratch.path));
        queue.flush();
        main.pump(); // the adding's later turns (freeing the request a slice a turn) are not a change's
        std::unique_ptr<BoundLists> lists = withLists ? std::make_unique<BoundLists>(queue) : nullptr;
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

        double cpu = 0;
        const double starting = threadCpuSeconds();
        stretchStart = starting;
        queue.start();
        cpu += threadCpuSeconds() - starting;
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
        state.counters["cpu_us_job"] = cpu / std::max(finished(), 1) * 1e6;
        state.counters["finished"] = finished();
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
        BenchQueue<> bench;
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

// A worker that finishes a photo job every 20 ms as a background thread does (nice 10, as the photo
// sampler runs): it allocates and frees an encoder's worth of blocks in its own arena, then hands
// the freed memory back to the system.
class FinishingPhotoJobs {
public:
    FinishingPhotoJobs()
        : thread_([](std::stop_token stop) {
              setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
              while (!stop.stop_requested()) {
                  std::vector<std::unique_ptr<char[]>> frames;
                  for (int i = 0; i < 200; ++i) {
                      frames.emplace_back(new char[256 * 1024]);
                      frames.back()[0] = char(i);
                  }
                  frames.clear();
                  returnFreedMemory();
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}

private:
    std::jthread thread_;
};

// Asking for N videos (second argument 0) or N photos on this computer (1) through the
// application's enqueuer, as the Overview's Add does (the items handed over, not copied), photos
// through the check of their run, with the queue header and the Queue and Completed lists
// listening, until every job is in the list: the main thread's CPU in all (`cpu_ms`), the call
// alone (`call_ms`, which notes the request), the longest turn of the main queue after it
// (`piece_ms`) and the longer of the two (`max_ms`); by the wall clock, the longest of the call and
// the turns (`wall_ms`) and the longest time one of them spent blocked off the CPU (`blocked_ms`,
// not counting waits for a CPU). A fourth argument 1 runs it beside photo jobs that finish and trim
// the memory they freed (FinishingPhotoJobs). A third argument 1 asks with N jobs in the
// list already, added as a request of their own, so the list has no room to spare.
void BM_EnqueueItems(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    const bool photos = state.range(1) != 0;
    const bool prefilled = state.range(2) != 0;
    const bool besideTrims = state.range(3) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchQueue<bench::TimedMainQueue> bench;
        QueueManager& queue = bench.queue;
        if (prefilled) {
            queue.enqueue(photoJobs(count, bench.scratch.path, count));
            for (int turn = 0; turn < 100'000 && queue.jobs().size() < count; ++turn) bench.main.inner.advance(std::chrono::milliseconds(1));
            queue.flush();
        }
        UserDefaults defaults{bench.scratch.path / "defaults.json"};
        AppSettings settings{defaults};
        settings.setOutputRootPath((bench.scratch.path / "out").string());
        settings.setStartQueueAutomatically(false);
        Enqueuer enqueuer(settings, queue, bench.main, [](const fs::path&) { return Enqueuer::JournalSets{}; });
        PhotoRunChecker::Services services;
        services.rowContext = [] { return MediaRowContext{}; };
        services.volume = [](const fs::path& folder) {
            return VolumeInfo{folder.filename().string(), folder.filename().string(), int64_t(1) << 60};
        };
        services.enqueueNow = [&](std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                                  std::optional<PhotoQuality> quality, Enqueuer::Queued queued) {
            enqueuer.enqueueNow(std::move(items), profile, quality, IgnoreJournal::no, std::move(queued));
        };
        PhotoRunChecker checker(settings, bench.main, services);
        enqueuer.checkPhotoRun = [&](std::vector<MediaItem> items, std::optional<EncodingProfile> profile,
                                     std::optional<PhotoQuality> quality, Enqueuer::Done done, Enqueuer::LeftOut leftOut) {
            checker.check(std::move(items), std::move(profile), quality, std::move(done), std::move(leftOut));
        };
        std::vector<MediaItem> items;
        items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (photos) {
                PhotoCandidate photo;
                photo.id = "PHOTO-" + std::to_string(i) + "/L0/001";
                photo.filename = "IMG_" + std::to_string(i) + ".JPG";
                photo.uniformTypeIdentifier = "public.jpeg";
                photo.pixelWidth = 4000;
                photo.pixelHeight = 3000;
                photo.sizeBytes = 3'000'000 + int64_t(i);
                photo.isLocal = true;
                items.emplace_back(photo);
            } else {
                LocalFile file;
                file.path = (bench.scratch.path / "videos" / ("clip-" + std::to_string(i) + ".mov")).string();
                file.sizeBytes = 100'000'000 + int64_t(i);
                items.emplace_back(file);
            }
        }
        BoundLists lists(queue);
        double progress = 0;
        int changes = 0;
        std::vector<Connection> bound;
        bound.push_back(queue.jobsChanged.connect([&](const JobListChange&) {
            progress += queue.sessionProgress() + queue.sessionProgress();
            ++changes;
        }));
        std::optional<int> expected;
        const size_t inList = queue.jobs().size();
        const double before = threadCpuSeconds();
        state.ResumeTiming();
        bench.main.pieces.clear();
        bench.main.longest = {};
        std::optional<FinishingPhotoJobs> finishing;
        if (besideTrims) finishing.emplace();
        const bench::ThreadTimes callStart = bench::threadTimesNow();
        const int taken = enqueuer.enqueue(std::move(items), std::nullopt, std::nullopt,
                                           [&](const EnqueueOutcome& outcome) { expected = outcome.queued; });
        const double call = threadCpuSeconds() - before;
        bench.main.longest.add(bench::threadTimesNow() - callStart);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while ((!expected || queue.jobs().size() < inList + size_t(*expected)) && std::chrono::steady_clock::now() < deadline) {
            if (bench.main.inner.advance(std::chrono::milliseconds(1)) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        state.counters["cpu_ms"] = (threadCpuSeconds() - before) * 1e3;
        state.counters["call_ms"] = call * 1e3;
        const double piece = bench.main.pieces.empty() ? 0 : *std::max_element(bench.main.pieces.begin(), bench.main.pieces.end());
        state.counters["piece_ms"] = piece;
        state.counters["max_ms"] = std::max(call * 1e3, piece);
        state.counters["wall_ms"] = bench.main.longest.wall;
        state.counters["blocked_ms"] = bench.main.longest.blocked;
        state.counters["changes"] = changes;
        state.counters["listed"] = lists.queued.count();
        finishing.reset();
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(taken);
        queue.flush();
        state.ResumeTiming();
    }
}

// Memory of a whole run of N photo jobs that end at once, four at a time, as the queue keeps its
// list, its index, the saver's texts and the lists' shared copies: resident MiB before the jobs are
// handed over (`before_MB`), the peak during the run (`peak_MB`), and at the end with the list
// still held (`after_MB`). The encoders' own memory is not in it.
void BM_RunMemory(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        BenchQueue<> bench;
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

BENCHMARK(BM_Change)->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunMemory)->Arg(10'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Enqueue)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnqueueItems)->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}, {0, 1}, {0}})->Args({10'000, 1, 0, 1})->Args({100'000, 1, 0, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
