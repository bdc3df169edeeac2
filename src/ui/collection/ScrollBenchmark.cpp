#include "ui/collection/ScrollBenchmark.h"

#include "appmodel/thumbnails/ThumbnailStats.h"
#include "runtime/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <random>

namespace shrinkwell {

struct ScrollBenchmark::Phase {
    Json json;
};

namespace {

constexpr double frameMs = 8.333;

void pause(double milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() / 1e6 < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (timer.nsecsElapsed() / 1e6 < milliseconds - 1) QThread::usleep(500);
    }
}

} // namespace

ScrollBenchmark::ScrollBenchmark(MediaListModel& list, MediaCollectionView& view, Options options)
    : list_(list), view_(view), options_(std::move(options)) {}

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

bool ScrollBenchmark::run() {
    if (!waitForSettledList()) return fail("The list did not hold still within the time limit.");
    if (!options_.window.isEmpty()) {
        view_.window()->resize(options_.window);
        pause(800);
    }
    ThumbnailStats::shared() = std::make_shared<ThumbnailStats>();
    Json phases = Json::array();
    const std::pair<const char*, double> glides[] = {{"reading 1500 pt/s", 1500},
                                                      {"fast 6000 pt/s", 6000},
                                                      {"flick 25000 pt/s", 25000},
                                                      {"scroller drag 150000 pt/s", 150000}};
    for (const auto& [name, speed] : glides) {
        scrollTo(0);
        pause(1500);
        phases.push_back(glide(name, speed).json);
    }
    phases.push_back(jumps().json);
    scrollTo(0);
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

bool ScrollBenchmark::waitForSettledList() {
    const auto limit = std::chrono::steady_clock::now() + options_.settleLimit;
    long long last = -1;
    int stable = 0;
    while (std::chrono::steady_clock::now() < limit) {
        pause(500);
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

double ScrollBenchmark::frame() {
    QElapsedTimer timer;
    timer.start();
    view_.viewport()->repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

ScrollBenchmark::Phase ScrollBenchmark::glide(const QString& name, double speed) {
    const double content = view_.flowLayout().totalHeight();
    const double viewport = view_.viewport()->height();
    spans_.clear();
    if (auto& stats = ThumbnailStats::shared()) stats = std::make_shared<ThumbnailStats>();
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    while (true) {
        const double elapsed = clock.nsecsElapsed() / 1e9;
        if (elapsed >= options_.glideSeconds) break;
        const double range = std::max(content - viewport, 0.0);
        const double period = std::max(2 * range, 1.0);
        double position = std::fmod(elapsed * speed, period);
        if (position > range) position = 2 * range - position;
        const qint64 tickStart = clock.nsecsElapsed();
        scrollTo(position);
        spans_.push_back(frame());
        ++ticks;
        const double used = (clock.nsecsElapsed() - tickStart) / 1e6;
        if (used < frameMs) pause(frameMs - used);
    }
    return figures(name, speed, clock.nsecsElapsed() / 1e9, ticks);
}

ScrollBenchmark::Phase ScrollBenchmark::jumps() {
    spans_.clear();
    std::mt19937 random(42);
    const double range = std::max(view_.flowLayout().totalHeight() - view_.viewport()->height(), 0.0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 24; ++i) {
        scrollTo(std::uniform_real_distribution<double>(0, range)(random));
        spans_.push_back(frame());
        pause(250);
    }
    Phase phase = figures("24 jumps to random places", 0, clock.nsecsElapsed() / 1e9, 24);
    for (const char* key : {"blankTileShare", "framesWithBlank", "tilesFromCache", "tilesWaited", "fillP50", "fillP95", "fillMax"})
        phase.json[key] = 0;
    return phase;
}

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

bool ScrollBenchmark::fail(const QString& message) {
    const std::string document = Json{{"error", message.toStdString()}}.dump();
    if (write(document)) error_ = message;
    return false;
}

} // namespace shrinkwell
