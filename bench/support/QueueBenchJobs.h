#pragma once
// What the queue benchmarks share: photo jobs that end at once with their copies in place, the jobs
// themselves, the calling thread's CPU time and the process's resident memory.
#include "queue/EncodeQueue.h"
#include "runtime/Uuid.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace shrinkwell::bench {

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Resident memory in MiB: now ("VmRSS:"), or the peak since resetPeak ("VmHWM:").
inline double residentMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    return 0;
}
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every job ends at once, completed, with its copy in place as a real job leaves it: a file of the
// copy's size at "<name>__Pressbloom.jpg" in the job's Compressed folder (sparse, so the bench
// writes no data). A job whose copy is missing would fail the queue's end check and write to the
// journal on its thread first, which is not what a finished job costs.
class InstantProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob& job, const UpdateFn&, std::stop_token) override {
        JobOutcome::Result r;
        r.sourceSize = job.snapshot.sizeBytes;
        r.outputSize = job.snapshot.sizeBytes / 3;
        r.outputKept = true;
        const std::filesystem::path folder = job.options.compressedDirectory;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        r.outputPath = (folder / (std::filesystem::path(job.snapshot.filename).stem().string() + "__Pressbloom.jpg")).string();
        const int copy = ::open(r.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (copy < 0 || ::ftruncate(copy, r.outputSize) != 0) throw std::runtime_error("The bench could not write " + r.outputPath);
        ::close(copy);
        return JobOutcome::completed(r);
    }
    void left(std::vector<EncodeJob>) override {}
};

// Pending photo jobs of the items numbered from `first`, writing under `root`.
inline std::vector<EncodeJob> photoJobs(size_t count, const std::filesystem::path& root, size_t first = 0) {
    std::vector<EncodeJob> jobs;
    jobs.reserve(count);
    for (size_t i = first; i < first + count; ++i) {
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

} // namespace shrinkwell::bench
