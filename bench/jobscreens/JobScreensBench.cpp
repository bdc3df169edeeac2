// What a queue of N jobs costs the main thread with the Queue and Completed screens shown, as the
// window has them: a run of photo jobs that end at once, four at a time, their copies in place, and
// then a request of N more jobs. For the run: the main thread's CPU from the press of Start until
// the run ended, per finished job, and the longest CPU stretch between two list changes, every Qt
// event included (model resets, sorting, painting), with the events that longest stretch held and
// the run's span on CLOCK_MONOTONIC (for `perf record -k mono`); for the request: the CPU per list change and
// the longest stretch. Then a
// launch: the N jobs of the queue file arrive from the worker that read them, with the screens
// shown (table, grid) or not made: the main thread's longest piece (one event) while they arrive.
// Run: build/bench/jobscreens/job_screens_bench 1000 10000 (offscreen unless QT_QPA_PLATFORM says otherwise);
// SHRINKWELL_BENCH_ARRIVAL_ONLY=1 measures the launch alone. Last, removals with the Queue, Completed
// and Failed screens shown, through the window's own commands: Remove from List of one waiting job,
// of one completed job (its warning, the question answered at once, the removal), and Clear of the
// failed ones scattered among the waiting ones: the window's thread before the question and after the
// answer (wall clock and running), and the longest event after the call; the completed jobs end as a
// photo run ends them (bench/support/QueueBenchJobs.h) (SHRINKWELL_BENCH_REMOVAL_ONLY=1 measures these alone). What the longest event waited for:
// bench/jobscreens/main_thread_stretches.py bench 10000 [--stress 8].
#include "../support/QueueBenchJobs.h"
#include "TimedApplication.h"
#include "appmodel/jobs/JobsModel.h"
#include "queue/EncodeQueue.h"
#include "runtime/FreedMemory.h"
#include "runtime/QualityOfService.h"
#include "ui/base/PaintThreads.h"
#include "ui/base/QtMainQueue.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "ui/jobs/JobCommands.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/QueueScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string_view>
#include <string>
#include <unistd.h>

using namespace shrinkwell;
using bench::handleEventsUntil;
using bench::InstantProcessor;
using bench::photoJobs;
using bench::threadCpuSeconds;
using bench::threadTimesNow;
using bench::ThreadTimes;
using bench::TimedApplication;

namespace {

const char* eventName(QEvent::Type type) {
    switch (type) {
    case QEvent::UpdateRequest: return "repaint";
    case QEvent::LayoutRequest: return "layout";
    case QEvent::MetaCall: return "call";
    case QEvent::Timer: return "timer";
    default: return "other";
    }
}

// CPU of the main thread between list changes.
struct Stretches {
    int changes = 0;
    double start = 0, longest = 0, total = 0, first = 0;
    void begin() { start = threadCpuSeconds(); }
    // What the longest stretch held, event by event (UpdateRequest is a repaint, MetaCall a posted call).
    std::vector<TimedApplication::Piece>* recent = nullptr;
    std::vector<TimedApplication::Piece> longestPieces;
    void change() {
        const double now = threadCpuSeconds();
        if (recent && now - start > longest) longestPieces = *recent;
        if (recent) recent->clear();
        if (changes == 0) first = now - start;
        longest = std::max(longest, now - start);
        total += now - start;
        start = now;
        ++changes;
    }
};

// The list as the window finds it at launch, half of it completed already, as after a long run.
void storeHalfFinished(size_t count, const std::filesystem::path& root) {
    QueueStore{root / "queue.json"}.save(bench::halfCompletedJobs(count, root));
}

void run(TimedApplication& app, size_t count, bool grid) {
    constexpr int finishedPerRun = 200;
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    QObject anchor;
    QtMainQueue main{&anchor};
    InstantProcessor processor;
    storeHalfFinished(count, root);
    QueueManager queue(QueueStore{root / "queue.json"}, processor, nullptr, main, {.workRoots = {root / "work"}});
    JobsModel model(queue);
    UiContext context;
    context.mainQueue = &main;
    context.jobs = &model;
    WindowState window{main, nullptr};
    QueueScreen queueScreen(context, window);
    JobListScreen completed(JobListScreen::Scope::completed, context, window);
    completed.setGrid(grid);
    for (QWidget* screen : {static_cast<QWidget*>(&queueScreen), static_cast<QWidget*>(&completed)}) {
        screen->resize(1200, 800);
        screen->show();
    }
    // Shown and laid out before the run starts.
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 50);

    Stretches run;
    run.recent = &app.recent;
    auto finished = [&] {
        return queue.count(JobStatus::completed) + queue.count(JobStatus::failed) + queue.count(JobStatus::skipped) - int(count / 2);
    };
    auto listening = queue.jobsChanged.connect([&](const JobListChange&) {
        if (finished() >= finishedPerRun) queue.pause();
        run.change();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    app.longest = 0;
    run.begin();
    const double runStart = run.start;
    const double wallStart = threadTimesNow().wall;
    queue.start();
    handleEventsUntil([&] { return !queue.isActive() && !queue.currentJobID(); }, deadline);
    const double runCpu = threadCpuSeconds() - runStart;
    // The first stretch holds the start of the run beside the first change.
    std::printf("run      %6zu jobs %s: %4d finished, %4d changes, %8.0f us CPU per finished job, "
                "longest change %7.1f ms, the first %7.1f ms, longest event %7.1f ms, window %.6f %.6f\n",
                count, grid ? "grid " : "table", finished(), run.changes, runCpu / std::max(finished(), 1) * 1e6,
                run.longest * 1e3, run.first * 1e3, app.longest * 1e3, wallStart, threadTimesNow().wall);
    listening.disconnect();
    run.recent = nullptr;
    std::printf("         the longest change's events (ms):");
    for (const auto& piece : run.longestPieces)
        std::printf(" %s %s %.1f;", piece.receiver.c_str(), eventName(piece.type), piece.cpu * 1e3);
    std::printf("\n");

    Stretches added;
    listening = queue.jobsChanged.connect([&](const JobListChange&) { added.change(); });
    const size_t before = queue.jobs().size();
    auto more = photoJobs(count, root, count);
    app.pieces = {};
    added.begin();
    queue.enqueue(std::move(more));
    handleEventsUntil([&] { return queue.jobs().size() >= before + count; }, deadline);
    std::printf("enqueue  %6zu jobs %s: %4d changes, %8.0f us CPU per change, longest %7.1f ms, the call %7.1f ms; "
                "longest blocked %7.1f ms; ",
                count, grid ? "grid " : "table", added.changes, added.total / std::max(added.changes, 1) * 1e6,
                added.longest * 1e3, added.first * 1e3, app.pieces.blocked);
    app.pieces.print();
    queue.pause();
}

// Half the jobs completed, a few failed ones scattered among the waiting ones: the three lists a
// removal may leave. As the run left them, the completed jobs' originals may still leave the
// library, so removing one asks first.
void storeForRemoval(size_t count, size_t failed, const std::filesystem::path& root) {
    QueueStore{root / "queue.json"}.save(bench::halfCompletedJobs(count, root, failed));
}

// Answers the next question the window asks with its confirming button, noting when it was asked.
struct Answerer {
    std::optional<ThreadTimes> asked;
    void arm() {
        asked.reset();
        QTimer::singleShot(0, qApp, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible()) continue;
                asked = threadTimesNow();
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) != QMessageBox::RejectRole) return button->click();
            }
        });
    }
};

void printPiece(const char* name, const ThreadTimes& piece) {
    std::printf("%s %6.1f ms (running %6.1f)", name, piece.wall * 1e3, piece.cpu * 1e3);
}

void removeAndClear(TimedApplication& app, size_t count, bool grid) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    QObject anchor;
    QtMainQueue main{&anchor};
    InstantProcessor processor;
    const size_t failed = std::min<size_t>(1000, count / 4);
    storeForRemoval(count, failed, root);
    QueueManager queue(QueueStore{root / "queue.json"}, processor, nullptr, main, {.workRoots = {root / "work"}});
    JobsModel model(queue);
    UiContext context;
    context.mainQueue = &main;
    context.jobs = &model;
    WindowState window{main, nullptr};
    QueueScreen queueScreen(context, window);
    JobListScreen completed(JobListScreen::Scope::completed, context, window);
    JobListScreen failedScreen(JobListScreen::Scope::failed, context, window);
    completed.setGrid(grid);
    for (QWidget* screen : std::initializer_list<QWidget*>{&queueScreen, &completed, &failedScreen}) {
        screen->resize(1200, 800);
        screen->show();
    }
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10);
    auto middle = [&](JobStatus status) {
        std::vector<std::string> ids;
        for (const auto& job : queue.jobs())
            if (job.run.status == status) ids.push_back(job.id);
        return ids[ids.size() / 2];
    };
    // As the window does it: the warning, the question (answered at once) and the removal are one
    // event of the window's thread, the question's own loop between the first two pieces and the last.
    Answerer answerer;
    auto timed = [&](const char* what, const std::function<void()>& call) {
        app.longest = 0;
        app.pieces = {};
        answerer.arm();
        const ThreadTimes start = threadTimesNow();
        call();
        const ThreadTimes end = threadTimesNow();
        // What the call set off: layouts, repaints, the screens' texts.
        for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::printf("remove   %6zu jobs %s %-22s: ", count, grid ? "grid " : "table", what);
        if (answerer.asked) {
            printPiece("before the question", *answerer.asked - start);
            printPiece(", after the answer", end - *answerer.asked);
        } else {
            printPiece("the call (no question)", end - start);
        }
        std::printf(", longest event after it %6.1f ms; ", app.longest * 1e3);
        app.pieces.print();
    };
    const std::string waiting = middle(JobStatus::pending), done = middle(JobStatus::completed);
    JobCommands commands(context, &completed);
    // The warning alone, as the window works it out before it asks.
    const ThreadTimes warningStart = threadTimesNow();
    const bool warns = !model.removalWarning({done}).empty();
    std::printf("remove   %6zu jobs %s %-22s: ", count, grid ? "grid " : "table", "the warning alone");
    printPiece("", threadTimesNow() - warningStart);
    std::printf("%s\n", warns ? "" : " (no warning: the bench's completed jobs must ask)");
    timed("a waiting job", [&] { commands.remove({waiting}); });
    timed("a completed job", [&] { commands.remove({done}); });
    char clearing[32];
    std::snprintf(clearing, sizeof clearing, "Clear of %zu failed", failed);
    timed(clearing, [&] { failedScreen.confirmClear(); });
}

// The launch: screens made while the queue file is read on a worker, then the jobs' arrival.
enum class Screens { none, table, grid };

// Holds the loader's word that the jobs are read until release(), so the screens are shown and
// painted before the arrival is timed.
class HeldArrival final : public MainQueue {
public:
    explicit HeldArrival(MainQueue& main) : main_(main) {}
    void post(Work work) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex_);
        if (!released_ && std::string_view(name) == "Shrinkwell.load") held_.push_back(std::move(work));
        else main_.post(std::move(work));
    }
    void postAfter(Duration delay, Work work) override { main_.postAfter(delay, std::move(work)); }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (auto& work : held_) main_.post(std::move(work));
        held_.clear();
    }

private:
    MainQueue& main_;
    std::mutex mutex_;
    std::vector<Work> held_;
    bool released_ = false;
};

void arrive(TimedApplication& app, size_t count, Screens shown) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    QObject anchor;
    QtMainQueue qtMain{&anchor};
    HeldArrival main{qtMain};
    InstantProcessor processor;
    storeHalfFinished(count, root);
    QueueManager::Options options{.workRoots = {root / "work"}};
    options.loadOnWorker = true;
    QueueManager queue(QueueStore{root / "queue.json"}, processor, nullptr, main, options);
    JobsModel model(queue);
    UiContext context;
    context.mainQueue = &main;
    context.jobs = &model;
    WindowState window{main, nullptr};
    std::unique_ptr<QueueScreen> queueScreen;
    std::unique_ptr<JobListScreen> completed;
    if (shown != Screens::none) {
        queueScreen = std::make_unique<QueueScreen>(context, window);
        completed = std::make_unique<JobListScreen>(JobListScreen::Scope::completed, context, window);
        completed->setGrid(shown == Screens::grid);
        for (QWidget* screen : {static_cast<QWidget*>(queueScreen.get()), static_cast<QWidget*>(completed.get())}) {
            screen->resize(1200, 800);
            screen->show();
        }
    }
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    app.longest = 0;
    app.pieces = {};
    main.release();
    handleEventsUntil([&] { return !queue.isLoading(); }, deadline);
    // What the arrival set off: the sweep's start, repaints.
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const char* name = shown == Screens::none ? "no screens" : shown == Screens::table ? "table" : "grid";
    std::printf("arrival  %6zu jobs %-10s: longest CPU piece %7.1f ms, longest blocked %7.1f ms; ", count, name,
                app.longest * 1e3, app.pieces.blocked);
    app.pieces.print();
}

} // namespace

int main(int argc, char** argv) {
    // As the program does; SHRINKWELL_BENCH_USUAL_SLICE=1 measures the window's thread without it.
    if (!qEnvironmentVariableIsSet("SHRINKWELL_BENCH_USUAL_SLICE") && !makeThisThreadInteractive())
        std::printf("the kernel gave the window's thread no short slice\n");
    keepFreedPagesForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("SHRINKWELL_BENCH_USUAL_SLICE")) makePaintThreadsInteractive(*QThreadPool::globalInstance());
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::stoul(argv[i]));
    if (counts.empty()) counts = {1000, 10000};
    const bool arrivalOnly = qEnvironmentVariableIsSet("SHRINKWELL_BENCH_ARRIVAL_ONLY");
    const bool removalOnly = qEnvironmentVariableIsSet("SHRINKWELL_BENCH_REMOVAL_ONLY");
    std::printf("pid %d\n", int(::getpid())); // the main thread, for a trace of the scheduler
    std::fflush(stdout);
    for (size_t count : counts) {
        if (!arrivalOnly && !removalOnly)
            for (bool grid : {false, true}) run(app, count, grid);
        if (!removalOnly)
            for (Screens shown : {Screens::none, Screens::table, Screens::grid}) arrive(app, count, shown);
        if (!arrivalOnly)
            for (bool grid : {false, true}) removeAndClear(app, count, grid);
    }
    return 0;
}
