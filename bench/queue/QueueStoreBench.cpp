// Saving and loading queue.json with 10,000 and 100,000 jobs, the memory a load takes, the main
// thread's share of a launch with a long queue, and the snapshot the main thread takes before the
// worker saves. Jobs are copies of the five jobs of
// tests/fixtures/queue/queue.json (pending, completed with its archive, Live Photo, failed, running)
// under new ids and paths.
// Run: build/bench/bench_queue
#include "../support/QueueBenchJobs.h"
#include "../support/TimedMainQueue.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/EncodeQueue.h"
#include "queue/QueueStore.h"
#include "runtime/FreedMemory.h"
#include "runtime/Json.h"
#include "runtime/Uuid.h"
#include "tools/Shell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

std::vector<EncodeJob> jobs(size_t count) {
    auto fixture = QueueStore{fs::path(SHRINKWELL_SOURCE_DIR) / "tests" / "fixtures" / "queue" / "queue.json"}.load().jobs;
    std::vector<EncodeJob> list;
    list.reserve(count);
    for (size_t i = 0; i < count && !fixture.empty(); ++i) {
        EncodeJob job = fixture[i % fixture.size()];
        job.id = makeUuid();
        if (!job.source.isPhotos()) job.source = MediaSource::file("/videos/holiday/IMG_" + std::to_string(i) + ".MOV");
        list.push_back(std::move(job));
    }
    return list;
}

QueueStore benchStore() {
    fs::path dir = fs::temp_directory_path() / ("shrinkwell-queue-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return QueueStore{dir / "queue.json"};
}

// What befalls the middle job's text: it loses a quote (past it, what was text reads as structure);
// a bracket stands after it; or its text is cut inside its id with the comma after it, so the next
// job follows a string's bytes.
enum class Damage { none, lostQuote, strayBracket, cutToNextJob };

void saveJobs(const QueueStore& store, std::size_t count, Damage damage = Damage::none) {
    store.save(jobs(count));
    if (damage == Damage::none) return;
    std::string text;
    {
        std::ifstream in(store.path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t middle = text.find("{\"id\":\"", text.size() / 2);
    const std::size_t next = text.find("{\"id\":\"", middle + 1);
    switch (damage) {
    case Damage::lostQuote: text.erase(text.find("\",", middle), 1); break;
    case Damage::strayBracket: text.insert(next - 1, "]"); break;
    default: text.erase(middle + 10, next - middle - 10);
    }
    std::ofstream(store.path, std::ios::binary) << text;
}

void BM_Save(benchmark::State& state) {
    auto list = jobs(size_t(state.range(0)));
    QueueStore store = benchStore();
    for (auto _ : state) store.save(list);
    state.counters["bytes"] = double(fs::file_size(store.path));
    fs::remove_all(store.path.parent_path());
}

// What the saver's worker spends on one write now: the text of the one job that changed, then the
// document from the texts it keeps (BM_Save encodes every job, as each write did before).
void BM_SaveFromKeptTexts(benchmark::State& state) {
    auto list = jobs(size_t(state.range(0)));
    std::vector<std::string> texts;
    for (const auto& job : list) texts.push_back(QueueStore::jobText(job));
    std::vector<const std::string*> document;
    for (const auto& text : texts) document.push_back(&text);
    QueueStore store = benchStore();
    for (auto _ : state) {
        texts[0] = QueueStore::jobText(list[0]);
        store.save(document);
    }
    fs::remove_all(store.path.parent_path());
}

void BM_Load(benchmark::State& state) {
    QueueStore store = benchStore();
    saveJobs(store, std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.load());
    fs::remove_all(store.path.parent_path());
}

// The same with the middle job's text damaged as the second argument says (Damage): the jobs after
// it are found again.
void BM_LoadWithABrokenJob(benchmark::State& state) {
    QueueStore store = benchStore();
    saveJobs(store, std::size_t(state.range(0)), Damage(state.range(1)));
    std::size_t loaded = 0;
    for (auto _ : state) loaded = store.load().jobs.size();
    state.counters["jobs"] = double(loaded);
    fs::remove_all(store.path.parent_path());
}

// The option that makes this program load one queue file and print what the load took (loadAlone).
constexpr std::string_view loadAloneOption = "--load-alone";

// Loads the file as the program's start loads it, in a process that never held a job, and prints
// the memory the loaded jobs hold (`held_MB`), the peak while loading (`peak_MB`), both above what
// was resident before, the CPU of the load (`cpu_ms`) and the jobs loaded, as one JSON object.
int loadAlone(const fs::path& file) {
    keepFreedPagesForReuse(); // as the program does first
    const double before = bench::residentMiB("VmRSS:");
    bench::resetPeak();
    const double start = bench::threadCpuSeconds();
    auto loaded = QueueStore{file}.load(QueueStore::Unreadable::moveAside);
    returnFreedMemory(); // as the program's load does after the parse
    const double cpu = bench::threadCpuSeconds() - start;
    std::printf("{\"held_MB\": %.2f, \"peak_MB\": %.2f, \"cpu_ms\": %.1f, \"jobs\": %zu}\n",
                bench::residentMiB("VmRSS:") - before, bench::residentMiB("VmHWM:") - before, cpu * 1e3,
                loaded.jobs.size());
    return 0;
}

// Loading a file of N jobs once: its size (`file_MB`) and what loadAlone measures; with a second
// argument of 1, the middle job's text is broken (it is kept aside and the file written without it,
// as at the program's start). The load runs in a process of its own: this one wrote the jobs and
// freed them, and a load here would fill the pages they left, counting next to nothing as held.
void BM_LoadMemory(benchmark::State& state) {
    QueueStore store = benchStore();
    saveJobs(store, std::size_t(state.range(0)), state.range(1) != 0 ? Damage::lostQuote : Damage::none);
    for (auto _ : state) {
        const Json figures = Shell::runJSON(fs::read_symlink("/proc/self/exe"),
                                            {std::string(loadAloneOption), store.path.string()}, {});
        for (const char* name : {"held_MB", "peak_MB", "cpu_ms", "jobs"})
            state.counters[name] = figures.at(name).get<double>();
    }
    state.counters["file_MB"] = double(fs::file_size(store.path)) / (1024 * 1024);
    fs::remove_all(store.path.parent_path());
}

// A launch with N queued jobs as the application makes its queue and the job screens' model over
// it: the main thread's CPU before the window can show (`window_ms`: the queue's constructor and the
// model), and, with the file read on a worker (second argument 1), the main thread's CPU of taking
// the loaded jobs over once they arrive and of what that sets off (`arrival_ms`), and the longest
// single piece of it (`piece_ms`).
void BM_LaunchWithQueue(benchmark::State& state) {
    QueueStore store = benchStore();
    store.save(jobs(size_t(state.range(0))));
    const bool onWorker = state.range(1) != 0;
    bench::InstantProcessor processor;
    for (auto _ : state) {
        bench::TimedMainQueue main;
        QueueManager::Options options{.workRoots = {store.path.parent_path() / "work"}};
        options.loadOnWorker = onWorker;
        const double start = bench::threadCpuSeconds();
        QueueManager queue(store, processor, nullptr, main, options);
        JobsModel model(queue);
        const double window = bench::threadCpuSeconds() - start;
        for (int i = 0; i < 60'000 && queue.isLoading(); ++i) {
            main.inner.pump();
            if (queue.isLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        main.inner.pump(); // what the arrival set off
        double arrival = 0, piece = 0;
        for (double ms : main.pieces) {
            arrival += ms;
            piece = std::max(piece, ms);
        }
        state.counters["window_ms"] = window * 1e3;
        state.counters["arrival_ms"] = arrival;
        state.counters["piece_ms"] = piece;
        state.counters["jobs"] = double(queue.jobs().size());
    }
    fs::remove_all(store.path.parent_path());
}

// What a change costs the main thread now that the worker saves: a copy of the list.
void BM_Snapshot(benchmark::State& state) {
    auto list = jobs(size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<EncodeJob> copy = list;
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

BENCHMARK(BM_Save)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFromKeptTexts)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWithABrokenJob)->Args({100'000, 1})->Args({100'000, 2})->Args({100'000, 3})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMemory)->Args({1'000, 0})->Args({9'000, 0})->Args({100'000, 0})->Args({100'000, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaunchWithQueue)
    ->Args({1'000, 1})
    ->Args({9'000, 0})
    ->Args({9'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Snapshot)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 3 && argv[1] == loadAloneOption) return loadAlone(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
