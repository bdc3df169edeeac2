#pragma once
// A real queue in a temporary folder with a processor the test drives, the context and window
// state the job screens are built with, and jobs in every state.
#include "ui/base/QtMainQueue.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/EncodeQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace shrinkwell::test {

// Each job runs until the test ends it; progress is sent as the real processor would.
class GateProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        updates_[job.id] = update;
        changed_.wait_for(lock, stop, std::chrono::seconds(60), [&] { return outcomes_.count(job.id) > 0; });
        updates_.erase(job.id);
        if (auto it = outcomes_.find(job.id); it != outcomes_.end()) return it->second;
        return JobOutcome::cancelled();
    }
    bool isRunning(const std::string& id) {
        std::lock_guard lock(mutex_);
        return updates_.count(id) > 0;
    }
    void progress(const std::string& id, double fraction, const std::string& stage) {
        UpdateFn update;
        {
            std::lock_guard lock(mutex_);
            update = updates_.at(id);
        }
        update(JobUpdate{stage, fraction});
    }
    void end(const std::string& id, JobOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.insert_or_assign(id, std::move(outcome));
        changed_.notify_all();
    }
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::string, UpdateFn> updates_;
    std::map<std::string, JobOutcome> outcomes_;
};

inline TimePoint jobTime(int minutes) { return *fromUtc(2026, 12, 12, 9, 0, 0) + std::chrono::minutes(minutes); }

// A job of a clip or photo in the given state; finished jobs finish `minute` minutes after nine.
inline EncodeJob jobOf(const std::string& id, const std::string& name, JobStatus status, int minute = 0,
                       std::optional<MediaKind> kind = MediaKind::video) {
    EncodeJob job;
    job.id = id;
    const bool photo = kind == MediaKind::photo || kind == MediaKind::livePhoto;
    job.source = photo ? MediaSource::photos(id + "/L0/001") : MediaSource::file("/media/" + name);
    job.kind = kind;
    job.snapshot.filename = name;
    job.snapshot.sizeBytes = 48'000'000 + minute * 1'000'000;
    job.snapshot.duration = Seconds(62);
    job.snapshot.width = 1920;
    job.snapshot.height = 1080;
    job.snapshot.frameRate = 29.97;
    job.addedAt = jobTime(0);
    job.run.status = status;
    if (status != JobStatus::pending && status != JobStatus::running) job.run.finishedAt = jobTime(minute);
    if (status == JobStatus::completed) {
        job.result.sourceSize = job.snapshot.sizeBytes;
        job.result.outputSize = job.snapshot.sizeBytes * 2 / 5;
        job.run.elapsed = Seconds(41);
        job.result.actualEncoder = Encoder::libx265;
    }
    if (status == JobStatus::failed) job.run.error = "The encoder stopped: the file ends before its last frame.";
    if (status == JobStatus::skipped) job.run.error = "Kept as is: the copy would save less than 5%.";
    return job;
}

// A completed library job whose verified copy is another asset: its original may leave the library.
inline EncodeJob deletable(const std::string& id, const std::string& name, int minute) {
    auto job = jobOf(id, name, JobStatus::completed, minute, MediaKind::photo);
    job.result.importedAssetIdentifier = id + "-copy/L0/001";
    job.result.importVerified = true;
    return job;
}

struct JobsHarness {
    QTemporaryDir dir;
    QObject anchor;
    QtMainQueue main{&anchor};
    GateProcessor processor;
    std::unique_ptr<QueueManager> queue;
    std::unique_ptr<JobsModel> jobs;
    UiContext context;
    WindowState window{main, nullptr};

    explicit JobsHarness(const std::vector<EncodeJob>& added = {}) {
        queue = makeQueue();
        if (!added.empty()) queue->enqueue(added);
        context.mainQueue = &main;
        useQueue();
    }
    // The screens' model over the harness's queue as it is now.
    void useQueue() {
        jobs = std::make_unique<JobsModel>(*queue);
        context.jobs = jobs.get();
    }
    // `onWorker`: the queue file is read on a worker, as at launch, and the jobs arrive in a later turn.
    std::unique_ptr<QueueManager> makeQueue(bool onWorker = false) {
        QueueManager::Options options;
        options.loadOnWorker = onWorker;
        options.workRoots = {std::filesystem::path(dir.path().toStdString()) / "work"};
        return std::make_unique<QueueManager>(QueueStore{std::filesystem::path(dir.path().toStdString()) / "queue.json"},
                                              processor, nullptr, main, options);
    }
};

} // namespace shrinkwell::test
