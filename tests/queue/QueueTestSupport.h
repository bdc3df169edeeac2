#pragma once
// A queue over a temporary storage folder, a scripted job processor and the virtual clock.
#include "queue/EncodeQueue.h"
#include "runtime/Sha256.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace shrinkwell::test {

// Each job blocks until the test ends it (or it is cancelled, which ends it as a child killed by
// the stop would).
class ScriptedProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        started_.push_back(job.id);
        updates_[job.id] = update;
        seen_[job.id] = job;
        changed_.notify_all();
        changed_.wait_for(lock, stop, std::chrono::seconds(60), [&] { return outcomes_.count(job.id) > 0; });
        updates_.erase(job.id);
        if (auto it = outcomes_.find(job.id); it != outcomes_.end()) {
            auto outcome = it->second;
            outcomes_.erase(it);
            if (throws_.erase(job.id)) throw Error("The encoder crashed.");
            return outcome;
        }
        ++cancelled_;
        return JobOutcome::cancelled();
    }

    void end(const std::string& id, JobOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.insert_or_assign(id, std::move(outcome));
        changed_.notify_all();
    }
    void endThrowing(const std::string& id) {
        std::lock_guard lock(mutex_);
        throws_.insert(id);
        outcomes_.insert_or_assign(id, JobOutcome::cancelled());
        changed_.notify_all();
    }
    // Sends an update from the job's worker side, as a processor would.
    void send(const std::string& id, const JobUpdate& update) {
        UpdateFn fn;
        {
            std::lock_guard lock(mutex_);
            fn = updates_.at(id);
        }
        fn(update);
    }
    UpdateFn updater(const std::string& id) const {
        std::lock_guard lock(mutex_);
        return updates_.at(id);
    }
    std::vector<std::string> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int cancelledCount() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    EncodeJob seen(const std::string& id) const {
        std::lock_guard lock(mutex_);
        return seen_.at(id);
    }
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override {
        std::lock_guard lock(mutex_);
        for (const auto& job : jobs) left_.push_back(job->id);
    }
    // The ids of the jobs handed over as they left the list, in order.
    std::vector<std::string> leftIds() const {
        std::lock_guard lock(mutex_);
        return left_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> started_;
    std::map<std::string, UpdateFn> updates_;
    std::map<std::string, EncodeJob> seen_;
    std::map<std::string, JobOutcome> outcomes_;
    std::set<std::string> throws_;
    std::vector<std::string> left_;
    int cancelled_ = 0;
};

inline JobOutcome completedOutcome(std::string outputPath, int64_t source, int64_t output, bool kept = true) {
    JobOutcome::Result r;
    r.outputPath = std::move(outputPath);
    r.sourceSize = source;
    r.outputSize = output;
    r.outputKept = kept;
    return JobOutcome::completed(r);
}

// A fixed UUID per test name, so tests can name jobs.
inline std::string idOf(const std::string& name) {
    std::string hex = sha256Hex(name).substr(0, 32);
    for (auto& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

inline TimePoint baseTime() { return *fromUtc(2026, 12, 12, 9, 0, 0); }

// A job of one local file (of one library item for a photo kind); the journal lies in <root>/out.
inline EncodeJob makeJob(const std::filesystem::path& root, const std::string& name,
                         std::optional<MediaKind> kind = MediaKind::video, int64_t size = 100) {
    EncodeJob job;
    job.id = idOf(name);
    // Photo jobs come from the library; a photo job from a file runs the video road.
    const bool photo = kind == MediaKind::photo || kind == MediaKind::livePhoto;
    job.source = photo ? MediaSource::photos(name + "/L0/001") : MediaSource::file("/media/" + name);
    job.snapshot.filename = name;
    job.snapshot.sizeBytes = size;
    job.snapshot.duration = Seconds(10);
    job.kind = kind;
    job.options.compressedDirectory = (root / "out" / "Compressed").string();
    job.options.originalsDirectory = (root / "out" / "Originals").string();
    job.options.journalPath = (root / "out" / "journal.jsonl").string();
    job.addedAt = baseTime();
    return job;
}

struct QueueFixture : ::testing::Test {
    TempDir dir;
    ManualMainQueue main;
    ScriptedProcessor processor;

    QueueStore store() const { return QueueStore{dir / "storage" / "queue.json"}; }
    QueueManager::Options options() {
        QueueManager::Options o;
        o.now = [this] { return baseTime() + main.now(); };
        o.workRoots = {dir / "work"};
        o.outputFolders = {dir / "out"}; // where the jobs' journals and copies go
        return o;
    }
    std::unique_ptr<QueueManager> makeQueue(ThermalGovernor* governor = nullptr) {
        return std::make_unique<QueueManager>(store(), processor, governor, main, options());
    }
    EncodeJob job(const std::string& name, std::optional<MediaKind> kind = MediaKind::video, int64_t size = 100) {
        return makeJob(dir.path(), name, kind, size);
    }
    // Pumps the main queue until the condition holds; workers post from their own threads.
    template <typename Pred>
    bool pumpUntil(Pred pred) {
        for (int i = 0; i < 20000; ++i) { // generous for loaded machines; passes in milliseconds
            main.pump();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool startedCount(size_t n) {
        return pumpUntil([&] { return processor.started().size() >= n; });
    }
    static const EncodeJob& byId(const QueueManager& q, const std::string& id) {
        for (const auto& j : q.jobs())
            if (j.id == id) return j;
        throw std::runtime_error("no job " + id);
    }
    static JobStatus status(const QueueManager& q, const std::string& id) { return byId(q, id).run.status; }
};

// The ids of jobs named by idOf, in the order given.
inline std::vector<std::string> names(std::initializer_list<const char*> list) {
    std::vector<std::string> ids;
    for (const char* n : list) ids.push_back(idOf(n));
    return ids;
}

// Ids in id order, for jobs that start together and so begin in any order.
inline std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace shrinkwell::test
