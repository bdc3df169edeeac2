#pragma once
// What the queue benchmarks share: photo jobs that end at once with their copies in place, the jobs
// themselves, jobs ended as a photo run ends them, the calling thread's CPU time and the process's
// resident memory.
#include "queue/EncodeQueue.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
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

// A folder of the bench's own in the temporary folder, removed with what it holds.
struct Scratch {
    std::filesystem::path path;
    explicit Scratch(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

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
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}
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

// A library photo's outcome as a job records it: the copy kept in Compressed and imported into the
// library (checked, its fields copied), the original archived in Originals and still in the library,
// so that it may still leave it.
inline JobOutcome importedPhotoCopy(const EncodeJob& job) {
    JobOutcome::Result r;
    r.sourceSize = job.snapshot.sizeBytes;
    r.outputSize = job.snapshot.sizeBytes / 3;
    r.outputKept = true;
    const std::string stem = std::filesystem::path(job.snapshot.filename).stem().string();
    r.outputPath = (std::filesystem::path(job.options.compressedDirectory) / (stem + "__Pressbloom.jpg")).string();
    r.originalPath = (std::filesystem::path(job.options.originalsDirectory) / job.snapshot.filename).string();
    r.originalPaths = std::vector{*r.originalPath};
    r.importedAssetIdentifier = "COPY-" + job.source.value;
    r.importVerified = true;
    r.fieldsCopied = true;
    return JobOutcome::completed(r);
}

// Ends the jobs at `places` (in list order) through the job's own start and finish, as a run of
// photo jobs leaves them: four start together (their runs share a start), each runs one to two
// seconds, and the next four start as the slowest of them ends, so the runs form one stretch of busy
// time. The first four start at `first`; `outcome` says how each job ended.
inline void endAsAPhotoRunDoes(std::vector<EncodeJob>& jobs, const std::vector<size_t>& places, TimePoint first,
                               const std::function<JobOutcome(const EncodeJob&)>& outcome) {
    constexpr size_t together = 4;
    TimePoint turn = first;
    for (size_t i = 0; i < places.size(); i += together) {
        Clock::duration slowest{0};
        for (size_t j = i; j < std::min(places.size(), i + together); ++j) {
            EncodeJob& job = jobs[places[j]];
            const auto elapsed = std::chrono::milliseconds(1000 + 125 * std::int64_t(places[j] % 9));
            job.start(turn);
            job.finish(outcome(job), elapsed, turn + elapsed, [](const std::string&) { return true; });
            slowest = std::max<Clock::duration>(slowest, elapsed);
        }
        turn += slowest;
    }
}

// Photo jobs as a long run leaves them: the first half completed (importedPhotoCopy), `failed` of
// the others failed, spread evenly among the waiting ones, all ended by one run that began a week
// ago (endAsAPhotoRunDoes).
inline std::vector<EncodeJob> halfCompletedJobs(size_t count, const std::filesystem::path& root, size_t failed = 0) {
    auto jobs = photoJobs(count, root);
    const size_t half = count / 2, every = failed == 0 ? 0 : std::max<size_t>(1, (count - half) / failed);
    std::vector<size_t> places;
    for (size_t i = 0; i < count; ++i)
        if (i < half || (every > 0 && (i - half) % every == 0 && (i - half) / every < failed)) places.push_back(i);
    endAsAPhotoRunDoes(jobs, places, Clock::now() - std::chrono::hours(24 * 7), [&](const EncodeJob& job) {
        return &job - jobs.data() < std::ptrdiff_t(half) ? importedPhotoCopy(job) : JobOutcome::failed("The photo could not be read.");
    });
    return jobs;
}

} // namespace shrinkwell::bench
