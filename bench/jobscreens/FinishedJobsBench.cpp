// What a finished job costs the main thread with the Queue screen shown, the sidebar beside it and
// the Statistics and Completed screens made, in a list of N jobs of which half finished before: the
// jobs end as failed (as when the library goes offline), one by one (one job runs at a time, each
// outcome in a turn of its own) and all at once (four run at a time and end at once). Prints the
// main thread's CPU per finished job, every Qt event included (list steps, figures, painting), the
// longest single event, and the start of the run (a press of Start Queue).
// Run: build/bench/jobscreens/finished_jobs_bench 10000 100000 (offscreen unless QT_QPA_PLATFORM says otherwise).
#include "../support/QueueBenchJobs.h"
#include "TimedApplication.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/EncodeQueue.h"
#include "ui/base/QtMainQueue.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/jobs/StatisticsScreen.h"
#include "ui/kit/FramePacer.h"
#include "ui/main/Sidebar.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace shrinkwell;
using bench::handleEventsUntil;
using bench::photoJobs;
using bench::threadCpuSeconds;
using bench::TimedApplication;

namespace {

// Every job fails at once: the copy it names is not on disk.
class FailingProcessor : public JobProcessing {
public:
    JobOutcome process(const EncodeJob&, const UpdateFn&, std::stop_token) override {
        return JobOutcome::failed("The library is offline.");
    }
    void left(std::vector<std::unique_ptr<EncodeJob>>) override {}
};

void run(TimedApplication& app, size_t count, bool oneByOne) {
    const int finishing = oneByOne ? 300 : 3000;
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    QObject anchor;
    QtMainQueue main{&anchor};
    FailingProcessor processor;
    auto jobs = photoJobs(count, root);
    for (size_t i = 0; i < count / 2; ++i) {
        jobs[i].run.status = JobStatus::completed;
        jobs[i].run.finishedAt = Clock::now() - std::chrono::seconds(count - i);
        jobs[i].run.elapsed = Seconds(2);
        jobs[i].result.sourceSize = jobs[i].snapshot.sizeBytes;
        jobs[i].result.outputSize = jobs[i].snapshot.sizeBytes / 3;
    }
    QueueStore{root / "queue.json"}.save(jobs);
    jobs.clear();
    QueueManager queue(QueueStore{root / "queue.json"}, processor, nullptr, main, {.workRoots = {root / "work"}});
    queue.photoConcurrency = oneByOne ? 1 : 4;
    JobsModel model(queue);
    UiContext context;
    context.mainQueue = &main;
    context.jobs = &model;
    WindowState window{main, nullptr};
    Sidebar sidebar(context);
    QueueScreen queueScreen(context, window);
    JobListScreen completed(JobListScreen::Scope::completed, context, window);
    StatisticsScreen statistics(context);
    sidebar.resize(260, 800);
    queueScreen.resize(1200, 800);
    // Two windows here, one in the application: each is paced as the application's window is.
    FramePacer::install(&sidebar);
    FramePacer::install(&queueScreen);
    sidebar.show();
    queueScreen.show();
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 50);

    auto finished = [&] { return queue.count(JobStatus::failed); };
    auto listening = queue.jobsChanged.connect([&](const JobListChange&) {
        if (finished() >= finishing) queue.pause();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    app.longest = 0;
    const double start = threadCpuSeconds();
    queue.start(); // a press of Start Queue: one piece of its own
    const double started = threadCpuSeconds() - start;
    handleEventsUntil([&] { return !queue.isActive() && !queue.currentJobID(); }, deadline);
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10); // the last repaints
    const double cpu = threadCpuSeconds() - start;
    std::printf("%7zu jobs, %s: %5d finished, %7.3f ms CPU per finished job, longest event %6.1f ms, start %7.3f ms\n",
                count, oneByOne ? "one by one " : "all at once", finished(), cpu / std::max(finished(), 1) * 1e3,
                app.longest * 1e3, started * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::stoul(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    for (size_t count : counts)
        for (bool oneByOne : {true, false}) run(app, count, oneByOne);
    return 0;
}
