#pragma once
// A real queue over a temporary folder whose jobs run until the test lets them end, on the Qt main
// queue, for the shell's tests.
#include "ui/base/QtMainQueue.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/EncodeQueue.h"
#include "runtime/Uuid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>

namespace shrinkwell::test {

// Each job runs until released or stopped.
class HeldProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob&, const UpdateFn&, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.wait_for(lock, stop, std::chrono::seconds(60), [&] { return released_; });
        if (!released_) return JobOutcome::cancelled();
        released_ = false;
        JobOutcome::Result result;
        result.sourceSize = 100;
        result.outputSize = 40;
        return JobOutcome::completed(result);
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool released_ = false;
    int started_ = 0;
};

struct QueueHarness {
    QTemporaryDir dir;
    QtMainQueue main{QCoreApplication::instance()};
    HeldProcessor processor;
    std::unique_ptr<QueueManager> queue;
    std::unique_ptr<JobsModel> jobs; // the screens' model over the queue

    QueueHarness() {
        QueueManager::Options options;
        options.workRoots = {folder() / "work"};
        queue = std::make_unique<QueueManager>(QueueStore{folder() / "storage" / "queue.json"}, processor, nullptr,
                                               main, options);
        jobs = std::make_unique<JobsModel>(*queue);
    }
    std::filesystem::path folder() const { return dir.path().toStdString(); }

    // A pending job of one local video file.
    EncodeJob job(const std::string& filename) const {
        EncodeJob job;
        job.id = makeUuid();
        job.source = MediaSource::file("/media/" + filename);
        job.snapshot.filename = filename;
        job.snapshot.sizeBytes = 100;
        job.kind = MediaKind::video;
        job.options.journalPath = (folder() / "out" / "journal.jsonl").string();
        job.addedAt = std::chrono::system_clock::now();
        return job;
    }
    std::string enqueue(const std::string& filename) {
        auto added = job(filename);
        queue->enqueue({added});
        return added.id;
    }
};

} // namespace shrinkwell::test

#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"

namespace shrinkwell::test {

// An application model in a temporary folder, on the given photo library (none by default), with no
// tools and no sensors; `adjust` changes the options further.
struct ModelHarness {
    QTemporaryDir dir;
    QtMainQueue main{QCoreApplication::instance()};
    UserDefaults defaults{folder() / "defaults.json"};
    AppSettings settings{defaults};
    std::unique_ptr<AppModel> model;

    explicit ModelHarness(PhotoLibraryAccess library = {}, std::function<void(AppModel::Options&)> adjust = {})
        : library_(std::move(library)), adjust_(std::move(adjust)) {
        settings.setOutputRootPath((folder() / "out").string());
        model = std::make_unique<AppModel>(main, library_, makeOptions());
    }
    // Ends the model and makes a new one over the same library at the very same address, as a
    // re-opened library may get it.
    void reopenInPlace() {
        AppModel* at = model.get();
        at->~AppModel();
        new (at) AppModel(main, library_, makeOptions());
    }
    std::filesystem::path folder() const { return dir.path().toStdString(); }

private:
    AppModel::Options makeOptions() {
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.storageDirectory = folder() / "storage";
        options.discoverTools = [] { return Toolchain{}; };
        options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        options.queue.workRoots = {folder() / "work"};
        if (adjust_) adjust_(options);
        return options;
    }

    PhotoLibraryAccess library_;
    std::function<void(AppModel::Options&)> adjust_;
};

} // namespace shrinkwell::test
