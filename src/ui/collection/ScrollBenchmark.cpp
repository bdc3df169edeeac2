/*
 * Drives a live collection view on the main thread, alternating scroll steps with an event loop
 * run by hand, and times the stretches in which that thread has work. A step or a handled event
 * opens a busy span, and the first idle moment closes it and files its wall and CPU time. CPU time
 * from step to step is kept separately as frames. Each phase closes what is open, clears these
 * shared lists, scrolls, closes again and only then reduces them to JSON figures. The shared
 * thumbnail statistics are replaced for the run and dropped after the last phase.
 */
#include "ui/collection/ScrollBenchmark.h"

#include "appmodel/thumbnails/ThumbnailStats.h"
#include "runtime/Json.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <time.h>

namespace shrinkwell {

// The figures of one finished phase, as the JSON object that goes into the report.
struct ScrollBenchmark::Phase {
    Json json;
};

namespace {

// About 120 steps per second: 1000 / 120 = 8.333.
constexpr double frameMs = 8.333;

// The main thread's own CPU time: on a loaded machine a span's wall time also holds the time the
// thread waited for a CPU.
qint64 threadCpuNs() {
    // The clock belongs to the calling thread, so readings can be compared only when all are taken
    // on the main thread. 2 s and 5 ns become 2,000,000,005.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

ScrollBenchmark::ScrollBenchmark(MediaListModel& list, MediaCollectionView& view, Options options)
    : list_(list), view_(view), options_(std::move(options)) {
    clock_.start();
}

qint64 ScrollBenchmark::workCpuNs() const { return threadCpuNs() - ownCpu_; }

// Adding the cost to ownCpu_ makes the work clock read as if no CPU time had passed here. Wall
// time is not corrected: if a span is still open and the next step continues it, the sampling lies
// inside it.
void ScrollBenchmark::sampleTiles() {
    const qint64 before = threadCpuNs();
    view_.sampleTiles();
    ownCpu_ += threadCpuNs() - before;
}

double ScrollBenchmark::now() const { return clock_.nsecsElapsed() / 1e6; }

// The CPU clock is read before scrolling, so the scroll's own cost falls in the frame that begins
// here and not in the one that ends. Readings of 10.0 ms and then 13.5 ms file a frame of 3.5 ms.
// The first step of a phase has no earlier reading and files nothing.
void ScrollBenchmark::step(double y) {
    const qint64 cpu = workCpuNs();
    if (stepCpu_ >= 0) frameCpus_.push_back(double(cpu - stepCpu_) / 1e6);
    stepCpu_ = cpu;
    if (busySince_ < 0) start(clock_.nsecsElapsed(), cpu);
    scrollTo(y);
    lastBusy_ = clock_.nsecsElapsed();
    lastCpu_ = workCpuNs();
}

// Both readings must come from before the work the span is to cover.
void ScrollBenchmark::start(qint64 wall, std::optional<qint64> cpu) {
    busySince_ = wall;
    cpuSince_ = cpu.value_or(workCpuNs());
}

// The last step has no successor to close its frame, so it is closed here. Resetting to -1 keeps
// the pause before the next phase from being counted as a frame.
void ScrollBenchmark::endFrames() {
    if (stepCpu_ >= 0) frameCpus_.push_back(double(workCpuNs() - stepCpu_) / 1e6);
    stepCpu_ = -1;
}

// The span ends at the last recorded work, not at the present moment, so idle time after it is
// left out. Calling this while already resting does nothing.
void ScrollBenchmark::rest() {
    if (busySince_ < 0) return;
    spans_.push_back(double(lastBusy_ - busySince_) / 1e6);
    cpuSpans_.push_back(double(lastCpu_ - cpuSince_) / 1e6);
    busySince_ = -1;
}

// The time limit is checked only between rounds of events, so one long event can overrun it. If
// time runs out while events are still coming, the span stays open and the next step joins it:
// work that outlasts its frame shows up as one long span.
void ScrollBenchmark::wait(double milliseconds) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const double until = now() + milliseconds;
    while (now() < until) {
        const qint64 before = clock_.nsecsElapsed(), cpuBefore = workCpuNs();
        if (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
            // Whether there was work is known only after processEvents returns, so the span is
            // dated back to the readings taken before the call.
            if (busySince_ < 0) start(before, cpuBefore);
            lastBusy_ = clock_.nsecsElapsed();
            lastCpu_ = workCpuNs();
            continue;
        }
        // Nothing to do: the main thread would sleep here. Looking for events every quarter of a
        // millisecond costs a main loop that sleeps until its next event nothing, so it is no work
        // of the application's: on a virtual machine its system calls were a fifth of a frame's CPU.
        rest();
        const double left = until - now();
        // Sleeps at most 250 microseconds, or less when the end is nearer: 0.1 ms left gives 100.
        if (left > 0) QThread::usleep((unsigned long)(std::min(left, 0.25) * 1000));
        // workCpuNs already leaves out earlier overhead, so the difference is this idle round
        // alone, including its fruitless look for events.
        ownCpu_ += workCpuNs() - cpuBefore;
    }
}

// Fractions are cut off, so "1280.5x720" gives 1280 × 720. The separator must be a lower-case x.
QSize ScrollBenchmark::parseWindow(const QString& text) {
    const QStringList parts = text.split('x', Qt::SkipEmptyParts);
    if (parts.size() != 2) return {};
    bool okW = false, okH = false;
    const double w = parts[0].toDouble(&okW), h = parts[1].toDouble(&okH);
    return okW && okH && w > 0 && h > 0 ? QSize(int(w), int(h)) : QSize();
}

double ScrollBenchmark::percentile(const std::vector<double>& sorted, double p) {
    return ThumbnailStats::percentile(sorted, p);
}

int ScrollBenchmark::runForLaunch(MediaListModel& list, MediaCollectionView& view, Options options) {
    ScrollBenchmark benchmark(list, view, std::move(options));
    if (benchmark.run()) return 0;
    const QString why = benchmark.error().isEmpty() ? QStringLiteral("The scroll benchmark wrote no report.") : benchmark.error();
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
}

bool ScrollBenchmark::run() {
    // Measuring must wait for the rows, because the content height sets how far each phase can
    // scroll.
    if (!waitForSettledList()) return fail("The list did not hold still within the time limit.");
    if (!options_.window.isEmpty()) {
        view_.window()->resize(options_.window);
        wait(800 * options_.waitScale);
    }
    // Must come before the glides: a glide renews the statistics only if some are already there.
    ThumbnailStats::shared() = std::make_shared<ThumbnailStats>();
    Json phases = Json::array();
    const std::pair<const char*, double> glides[] = {{"reading 1500 pt/s", 1500},
                                                      {"fast 6000 pt/s", 6000},
                                                      {"flick 25000 pt/s", 25000},
                                                      {"scroller drag 150000 pt/s", 150000}};
    for (const auto& [name, speed] : glides) {
        // Each glide starts from the top after a pause. Spans recorded during the pause are thrown
        // away when the glide clears its lists.
        scrollTo(0);
        wait(1500 * options_.waitScale);
        phases.push_back(glide(name, speed).json);
    }
    phases.push_back(jumps().json);
    scrollTo(0);
    // Only after the last phase, since figures reads the fill statistics from here.
    ThumbnailStats::shared().reset();

    Json report = Json::object();
    // The layout of the list actually driven.
    report["layout"] = view_.style() == BrowserLayout::grid ? "MediaCollectionView (grid)" : "MediaCollectionView (list)";
    report["rows"] = list_.rows().size();
    const QWidget* window = view_.window();
    report["window"] = window ? QStringLiteral("%1x%2").arg(window->width()).arg(window->height()).toStdString() : "—";
    report["contentHeight"] = view_.flowLayout().totalHeight();
    report["windowVisible"] = window && window->isVisible();
    report["phases"] = phases;
    if (!write(report.dump(2))) return false;
    return true;
}

// Needs seven equal readings in a row: the first sets the count, five more raise stable to 5, and
// the seventh returns true, about 3.5 s in at a wait scale of 1. A list that is not loaded reads
// as -1 and starts the count over. An empty list never settles and runs into the limit.
bool ScrollBenchmark::waitForSettledList() {
    const auto limit = std::chrono::steady_clock::now() + options_.settleLimit;
    long long last = -1;
    int stable = 0;
    while (std::chrono::steady_clock::now() < limit) {
        wait(500 * options_.waitScale);
        const long long n = list_.isLoaded() ? (long long)list_.rows().size() : -1;
        if (n >= 1 && n == last) {
            if (stable >= 5) return true;
            ++stable;
        } else {
            stable = 0;
            last = n;
        }
    }
    return false;
}

void ScrollBenchmark::scrollTo(double y) { view_.verticalScrollBar()->setValue(int(std::lround(y))); }

ScrollBenchmark::Phase ScrollBenchmark::glide(const QString& name, double speed) {
    const double content = view_.flowLayout().totalHeight();
    const double viewport = view_.viewport()->height();
    // Closes a span left open by the pause, so that it is cleared with the old ones instead of
    // running into this glide.
    rest();
    spans_.clear();
    cpuSpans_.clear();
    frameCpus_.clear();
    // Fresh statistics, so the fill figures cover this glide alone.
    if (auto& stats = ThumbnailStats::shared()) stats = std::make_shared<ThumbnailStats>();
    const double start = now();
    int ticks = 0;
    while (true) {
        const double elapsed = (now() - start) / 1000;
        if (elapsed >= options_.glideSeconds) break;
        const double range = std::max(content - viewport, 0.0);
        const double period = std::max(2 * range, 1.0);
        // The position follows the clock and not the number of ticks, so a slow frame leads to a
        // longer step and the speed holds. It runs down and back up: with a range of 1000, a
        // distance of 1500 folds to 2000 - 1500 = 500. The period of at least 1 keeps fmod from
        // dividing by zero when everything fits the viewport.
        double position = std::fmod(elapsed * speed, period);
        if (position > range) position = 2 * range - position;
        step(position);
        ++ticks;
        wait(frameMs);
        sampleTiles();
    }
    rest();
    endFrames();
    return figures(name, speed, (now() - start) / 1000, ticks);
}

ScrollBenchmark::Phase ScrollBenchmark::jumps() {
    rest();
    spans_.clear();
    cpuSpans_.clear();
    frameCpus_.clear();
    // The fixed seed repeats the same series of places from run to run, as long as the range is
    // the same.
    std::mt19937 random(42);
    const double range = std::max(std::max(view_.flowLayout().totalHeight() - view_.viewport()->height(), 0.0), 1.0);
    const double start = now();
    for (int i = 0; i < 24; ++i) {
        step(std::uniform_real_distribution<double>(0, range)(random));
        wait(350 * options_.waitScale);
    }
    rest();
    endFrames();
    Phase phase = figures("24 jumps to random places", 0, (now() - start) / 1000, 24);
    // Jumps sample no tiles: their fill figures would be those of the phases before, so none are given.
    // Nor are figures by frame: a jump's 0.35 s holds the loads it starts, not one frame.
    for (const char* key : {"blankTileShare", "framesWithBlank", "tilesFromCache", "tilesWaited", "fillP50", "fillP95", "fillMax",
                            "frameCpuP50", "frameCpuP99", "frameCpuMax", "frameCpuOver8"})
        phase.json.erase(key);
    return phase;
}

// Works on sorted copies, as percentile expects sorted values. The counters overlap: a 40 ms span
// counts in over8, over17 and over33 and adds 40 - 16.7 = 23.3 ms to the stalled time.
ScrollBenchmark::Phase ScrollBenchmark::figures(const QString& name, double speed, double seconds, int ticks) const {
    std::vector<double> sorted = spans_;
    std::sort(sorted.begin(), sorted.end());
    double total = 0, stalled = 0;
    int over8 = 0, over17 = 0, over33 = 0, over100 = 0;
    for (double span : sorted) {
        total += span;
        over8 += span > 8.34;
        over17 += span > 16.7;
        over33 += span > 33.4;
        over100 += span > 100;
        if (span > 16.7) stalled += span - 16.7;
    }
    Phase phase;
    Json& j = phase.json;
    j["name"] = name.toStdString();
    j["pointsPerSecond"] = speed;
    j["seconds"] = seconds;
    j["ticks"] = ticks;
    j["spans"] = sorted.size();
    // Milliseconds of work over seconds of run: 2000 ms in 8 s gives 0.25. The lower bound avoids
    // a division by zero.
    j["busyFraction"] = total / 1000 / std::max(seconds, 0.001);
    j["p50"] = percentile(sorted, 0.5);
    j["p95"] = percentile(sorted, 0.95);
    j["p99"] = percentile(sorted, 0.99);
    j["max"] = sorted.empty() ? 0 : sorted.back();
    j["over8"] = over8;
    j["over17"] = over17;
    j["over33"] = over33;
    j["over100"] = over100;
    j["stalledSeconds"] = stalled / 1000;
    // The same spans by the main thread's CPU time: work, without the waits for a CPU.
    std::vector<double> cpu = cpuSpans_;
    std::sort(cpu.begin(), cpu.end());
    j["cpuP99"] = percentile(cpu, 0.99);
    j["cpuMax"] = cpu.empty() ? 0 : cpu.back();
    j["cpuOver8"] = std::count_if(cpu.begin(), cpu.end(), [](double span) { return span > 8.34; });
    // By frame: the CPU time from each scroll step to the next, whatever spans it fell in.
    std::vector<double> frames = frameCpus_;
    std::sort(frames.begin(), frames.end());
    j["frameCpuP50"] = percentile(frames, 0.5);
    j["frameCpuP99"] = percentile(frames, 0.99);
    j["frameCpuMax"] = frames.empty() ? 0 : frames.back();
    j["frameCpuOver8"] = std::count_if(frames.begin(), frames.end(), [](double cpu) { return cpu > 8.34; });
    const auto fill = ThumbnailStats::shared() ? ThumbnailStats::shared()->fill() : ThumbnailStats::Fill{};
    j["blankTileShare"] = fill.blankTileShare;
    j["framesWithBlank"] = fill.framesWithBlank;
    j["tilesFromCache"] = fill.tilesFromCache;
    j["tilesWaited"] = fill.tilesWaited;
    j["fillP50"] = fill.fillP50;
    j["fillP95"] = fill.fillP95;
    j["fillMax"] = fill.fillMax;
    return phase;
}

// A short write counts as a failure too, and error_ then names the file and the system's reason.
bool ScrollBenchmark::write(const std::string& document) {
    QFile file(options_.output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(document.data(), qint64(document.size())) != qint64(document.size())) {
        error_ = QStringLiteral("The benchmark report could not be written to %1: %2. Choose a folder you can write to.")
                     .arg(options_.output, file.errorString());
        return false;
    }
    return true;
}

// The error document replaces the report in the same output file. If even that cannot be written,
// error_ keeps the message set by write. The result is false in both cases, so callers can return
// it directly.
bool ScrollBenchmark::fail(const QString& message) {
    const std::string document = Json{{"error", message.toStdString()}}.dump();
    if (write(document)) error_ = message;
    return false;
}

} // namespace shrinkwell
