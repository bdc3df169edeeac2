// What the journal's word on a Move of originals costs: a journal of N finished library photo jobs
// (six lines each, as a run writes them, 600,000 lines for N = 100,000) is read as a start reads it,
// then the gate asks it about 1,000 of those jobs (their import and their archived file, a sparse
// file of the size the "archiving" line recorded), as OriginalsDeletion's worker does before any
// original leaves. Reported: the start's read (`start_cpu_s`, `held_MiB` above the process before
// it), the 1,000 questions by the clock and in CPU (`gate_s`, `gate_cpu_s`) and what they left held
// (`gate_held_MiB`), and how many passed (all should: they are the journal's own jobs).
#include "../support/JournalLines.h"
#include "../support/QueueBenchJobs.h"
#include "queue/JournalDigest.h"
#include "queue/RecordedResult.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

EncodeJob recordedJob(const fs::path& root, std::size_t i) {
    EncodeJob job;
    job.id = makeUuid();
    job.source = MediaSource::photos(bench::journalItem(i));
    job.snapshot.filename = "IMG_" + std::to_string(1000 + i) + ".HEIC";
    job.kind = MediaKind::photo;
    job.options.journalPath = (root / "journal.jsonl").string();
    job.options.keepOriginals = true;
    job.run.status = JobStatus::completed;
    job.result.importedAssetIdentifier = bench::journalCopy(i);
    job.result.importVerified = true;
    job.result.originalPath = bench::journalOriginal(root, i).string();
    job.result.originalPaths = std::vector{*job.result.originalPath};
    return job;
}

void BM_GateOfAMove(benchmark::State& state) {
    const auto journalJobs = std::size_t(state.range(0));
    const std::size_t moved = 1000;
    bench::Scratch scratch("originals-gate");
    const fs::path root = scratch.path / "out";
    fs::create_directories(root / "Originals/2024/06");
    {
        std::ofstream out(root / "journal.jsonl", std::ios::trunc);
        for (std::size_t i = 0; i < journalJobs; ++i) bench::writeJournalJob(out, i, root);
    }
    std::vector<EncodeJob> jobs;
    for (std::size_t i = 0; i < moved; ++i) {
        // Spread over the journal, as a selection in Completed is.
        const std::size_t item = i * (journalJobs / moved);
        const fs::path original = bench::journalOriginal(root, item);
        std::ofstream{original};
        fs::resize_file(original, std::uintmax_t(bench::journalOriginalBytes)); // sparse: no data written
        jobs.push_back(recordedJob(root, item));
    }
    for (auto _ : state) {
        const double before = bench::residentMiB("VmRSS:");
        const double startCpu = bench::threadCpuSeconds();
        const auto sets = Journal(root / "journal.jsonl").sets(); // the start's read
        benchmark::DoNotOptimize(sets);
        state.counters["start_cpu_s"] = bench::threadCpuSeconds() - startCpu;
        state.counters["held_MiB"] = bench::residentMiB("VmRSS:") - before;

        const double held = bench::residentMiB("VmRSS:");
        const auto clock = std::chrono::steady_clock::now();
        const double cpu = bench::threadCpuSeconds();
        std::size_t passed = 0;
        for (const auto& job : jobs) passed += !RecordedResult::refusal(job, job.options.journalPath);
        state.counters["gate_cpu_s"] = bench::threadCpuSeconds() - cpu;
        state.counters["gate_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
        state.counters["gate_held_MiB"] = bench::residentMiB("VmRSS:") - held;
        state.counters["passed"] = double(passed);
        state.counters["journal_MiB"] = double(fs::file_size(root / "journal.jsonl")) / (1024 * 1024);
    }
}

} // namespace

BENCHMARK(BM_GateOfAMove)->Arg(16'667)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
