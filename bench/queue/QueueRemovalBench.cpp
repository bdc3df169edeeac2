// What Remove from List of one completed job and Clear of the failed jobs cost the main thread at
// 10,000 and 100,000 jobs, half of them completed as a photo run leaves them (bench/support), 1,000
// failed ones among the waiting ones, and piece by piece: the warning the window works out before it
// asks (`warning_ms`), the queue's lookups (`index_ms`, JobIndex), the later jobs moving down a
// place in the queue's list (`shift_ms`), the busy time of the completed jobs
// (`busy_ms`, BusyTime), the saved-space totals that hold it (`totals_ms`, CountedTotals), and the
// whole removal through the job screens' model with the Queue, Completed and Failed lists bound
// (`remove_ms`); `clear_ms` is Clear of the failed jobs the same way. Each one-job figure is the
// longest of 16 jobs spread over the completed ones; CPU of the calling thread. Freed pages are kept
// for reuse as the program keeps them (QueueChangeBench.cpp sets it for the whole bench).
// Run: build/bench/bench_queue --benchmark_filter=Removal
#include "../support/QueueBenchJobs.h"
#include "appmodel/jobs/JobList.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/BusyTime.h"
#include "queue/CountedTotals.h"
#include "queue/EncodeQueue.h"
#include "queue/JobIndex.h"
#include "queue/OrderedJobs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace shrinkwell;
using bench::threadCpuSeconds;

namespace {

// The longest CPU of `piece` over the chosen places; `before` and `after` (not timed) set each one up
// and put back what it changed.
double longestMs(const std::vector<size_t>& places, const std::function<void(size_t)>& before,
                 const std::function<void(size_t)>& piece, const std::function<void(size_t)>& after) {
    double longest = 0;
    for (size_t place : places) {
        before(place);
        const double start = threadCpuSeconds();
        piece(place);
        longest = std::max(longest, threadCpuSeconds() - start);
        after(place);
    }
    return longest * 1e3;
}

// The busy span of a completed job, as the saved-space totals place it: its run up to its finish.
BusyTime::Span spanOf(const EncodeJob& job) {
    const auto ms = [](auto duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); };
    const std::int64_t end = std::chrono::floor<std::chrono::milliseconds>(*job.run.finishedAt).time_since_epoch().count();
    return {end - ms(*job.run.elapsed), end};
}

void BM_Removal(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    const size_t failed = std::min<size_t>(1000, count / 4);
    bench::Scratch scratch{"shrinkwell-queue-removal-bench"};
    std::vector<EncodeJob> jobs = bench::halfCompletedJobs(count, scratch.path, failed);
    std::vector<size_t> places; // completed jobs spread over the first half
    for (size_t i = 0; i < 16; ++i) places.push_back(count / 2 * (2 * i + 1) / 32);
    for (auto _ : state) {
        // The lookups: one job leaves, the later ones shift.
        JobIndex index;
        std::vector<EncodeJob> gone;
        index.rebuild(jobs);
        state.counters["index_ms"] = longestMs(
            places,
            [&](size_t at) {
                gone = {jobs[at]};
                jobs.erase(jobs.begin() + std::ptrdiff_t(at));
            },
            [&](size_t) { index.left(jobs, gone); },
            [&](size_t at) {
                jobs.insert(jobs.begin() + std::ptrdiff_t(at), gone.front());
                index.rebuild(jobs);
            });

        // The queue's list itself: the later jobs move down one place. The places from the last
        // back, so each names the job it chose while the list loses one at a time.
        OrderedJobs list(jobs);
        state.counters["shift_ms"] = longestMs(
            {places.rbegin(), places.rend()}, [](size_t) {}, [&](size_t at) { benchmark::DoNotOptimize(list.take({at})); },
            [](size_t) {});

        // The busy time of the completed jobs: one run leaves the stretch that holds them all.
        BusyTime busy;
        for (size_t i = 0; i < count / 2; ++i) busy.add(spanOf(jobs[i]));
        state.counters["busy_ms"] = longestMs(
            places, [](size_t) {}, [&](size_t at) { busy.remove(spanOf(jobs[at])); },
            [&](size_t at) { busy.add(spanOf(jobs[at])); });

        // The totals that hold two such busy times (all jobs, photos) and the sources and files.
        CountedTotals totals;
        state.counters["totals_ms"] = longestMs(
            places,
            [&](size_t at) {
                index.rebuild(jobs);
                totals.rebuild(jobs, index);
                gone = {jobs[at]};
                jobs.erase(jobs.begin() + std::ptrdiff_t(at));
                index.left(jobs, gone);
            },
            [&](size_t) { totals.left(jobs, index, gone); },
            [&](size_t at) { jobs.insert(jobs.begin() + std::ptrdiff_t(at), gone.front()); });

        // Through the model the window uses, the job lists bound.
        QueueStore{scratch.path / "queue.json"}.save(jobs);
        ManualMainQueue main;
        bench::InstantProcessor processor;
        QueueManager queue{QueueStore{scratch.path / "queue.json"}, processor, nullptr, main, {.workRoots = {scratch.path / "work"}}};
        JobsModel model(queue);
        JobList queued(model, JobList::Scope::queue), completed(model, JobList::Scope::completed),
            failedList(model, JobList::Scope::failed);
        main.pump();
        std::vector<std::string> ids;
        for (size_t at : places) ids.push_back(jobs[at].id);
        size_t warned = 0;
        std::vector<size_t> turns(ids.size());
        for (size_t i = 0; i < turns.size(); ++i) turns[i] = i;
        state.counters["warning_ms"] = longestMs(
            turns, [](size_t) {}, [&](size_t i) { warned += model.removalWarning({ids[i]}).empty() ? 0 : 1; },
            [](size_t) {});
        if (warned != ids.size()) state.SkipWithError("The completed jobs' removal must warn, as the program's would.");
        state.counters["remove_ms"] = longestMs(
            turns, [](size_t) {}, [&](size_t i) { model.remove({ids[i]}); }, [&](size_t) { main.pump(); });
        const double clearing = threadCpuSeconds();
        model.clear(JobsModel::Scope::failed);
        state.counters["clear_ms"] = (threadCpuSeconds() - clearing) * 1e3;
        queue.flush();
        main.pump();
    }
}

} // namespace

BENCHMARK(BM_Removal)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
