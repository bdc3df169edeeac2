// What a start costs with a long journal: the model is made over an output root whose journal holds
// N finished photo jobs, six lines each as a run writes them, plus one run a kill cut after its copy
// was placed. The start reads the journal for the processed and settled sets and removes the cut
// run's copy. Reported, each from a process of its own (`--benchmark_filter=.../N`): the process's
// CPU from the model's making until both are done (`cpu_s`), the resident memory before (`before_MiB`),
// after a moment more (`held_MiB`) and at its peak (`peak_MiB`).
// With `/1` as the second argument the storage folder also holds a queue of N finished jobs (the
// launch of a long list), with `/2` that queue beside an empty journal: the queue's load then
// dominates the peak.
#include "../support/BenchMedia.h"
#include "../support/JournalLines.h"
#include "../support/LargeLibrary.h"
#include "../support/QueueBenchJobs.h"
#include "appmodel/AppModel.h"
#include "queue/QueueStore.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/Json.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

const bench::ScratchFolder journalScratch("journal-start");

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Prepared {
    fs::path root;    // the output root
    fs::path storage; // the storage folder
    fs::path cut;     // the copy of the run a kill cut
};

// Written by a child process, so the writing leaves nothing in this one's heap.
Prepared prepare(std::size_t jobs, std::size_t journalJobs, bool withQueue) {
    Prepared p{journalScratch.path / ("out-" + std::to_string(jobs)), journalScratch.path / "storage", {}};
    p.cut = p.root / "Compressed" / "IMG_CUT__Pressbloom.heic";
    fs::remove_all(p.storage);
    fs::create_directories(p.storage);
    fs::create_directories(p.root / "Compressed");
    const pid_t child = ::fork();
    if (child == 0) {
        {
            std::ofstream out(p.root / "journal.jsonl", std::ios::trunc);
            for (std::size_t i = 0; i < journalJobs; ++i) bench::writeJournalJob(out, i, p.root);
            std::ofstream(p.cut) << "a copy placed by a run that a kill cut";
            Journal::Record cut;
            cut.timestamp = 1'770'000'000;
            cut.status = Journal::placing;
            cut.assetIdentifier = "CUT-RUN/L0/001";
            cut.filename = "IMG_CUT.HEIC";
            cut.kind = "photo";
            cut.compressedPath = p.cut.string();
            cut.placedFrom = (p.root / "Temp/job-cut/IMG_CUT__Pressbloom.1a2b3c4d.heic").string();
            cut.placedFile = UnfinishedPlacings::identityOf(p.cut);
            out << dumpJson(Journal::toJson(cut)) << '\n';
        }
        if (withQueue) {
            auto list = bench::photoJobs(jobs, p.root);
            for (auto& job : list) {
                job.options.journalPath = (p.root / "journal.jsonl").string();
                job.run.status = JobStatus::completed;
            }
            QueueStore{p.storage / "queue.json"}.save(list);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the journal was not written");
    return p;
}

void BM_StartWithJournal(benchmark::State& state) {
    const auto jobs = std::size_t(state.range(0));
    const bool withQueue = state.range(1) != 0;
    const std::size_t journalJobs = state.range(1) == 2 ? 0 : jobs;
    for (auto _ : state) {
        state.PauseTiming();
        const Prepared p = prepare(jobs, journalJobs, withQueue);
        ManualMainQueue main;
        UserDefaults defaults(journalScratch.path / "defaults.json");
        AppSettings settings(defaults);
        settings.setOutputRootPath(p.root.string());
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.storageDirectory = p.storage;
        options.discoverTools = [] { return Toolchain{}; };
        options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        options.queue.workRoots = {journalScratch.path / "work"};
        options.queue.leftoverAge = Seconds(0);
        const double before = bench::residentMiB("VmRSS:");
        bench::resetPeak();
        state.ResumeTiming();

        const double cpuStart = processCpuSeconds();
        auto model = std::make_unique<AppModel>(main, PhotoLibraryAccess::live(), std::move(options));
        // Two identifiers a job: the photo and its copy in the library.
        const auto read = [&] { return model->enqueuer().processedIdentifiers().size() == 2 * journalJobs; };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while ((!read() || fs::exists(p.cut) || model->queue().isLoading()) && std::chrono::steady_clock::now() < deadline)
            if (main.pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double cpu = processCpuSeconds() - cpuStart;
        state.PauseTiming();
        if (!read() || fs::exists(p.cut)) state.SkipWithError("the start did not read the journal or remove the cut run's copy");
        // What the program holds once its start has settled.
        for (int i = 0; i < 500; ++i) {
            main.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        state.counters["cpu_s"] = cpu;
        state.counters["before_MiB"] = before;
        state.counters["held_MiB"] = bench::residentMiB("VmRSS:");
        state.counters["peak_MiB"] = bench::residentMiB("VmHWM:");
        state.counters["journal_MiB"] = double(fs::file_size(p.root / "journal.jsonl")) / (1024 * 1024);
        state.counters["queued"] = double(model->queue().jobs().size());
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithJournal)
    ->ArgsProduct({{0, 16'667, 100'000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
