#pragma once
// Measures how the collection scrolls: four glides at fixed speeds and 24 jumps to random places,
// recording how long the main thread is busy per frame and how thumbnails fill in, then writes a
// JSON report. Every wait has a time limit; a run that cannot measure writes an error document.
#include "lists/MediaListModel.h"
#include "ui/collection/MediaCollectionView.h"

#include <QElapsedTimer>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace shrinkwell {

class ScrollBenchmark {
public:
    struct Options {
        QString output;                      // the report's file
        QSize window;                        // resize the view's window first; empty: leave it
        double glideSeconds = 8;
        std::chrono::seconds settleLimit{300}; // the list must hold still within this time
        double waitScale = 1; // shortens the fixed waits between steps (tests)
    };

    ScrollBenchmark(MediaListModel& list, MediaCollectionView& view, Options options);

    // Runs on the main thread, processing events as it goes. True when the report was written;
    // false after writing the error document (or when not even that could be written).
    bool run();
    const QString& error() const { return error_; }
    // Runs a benchmark asked for at launch: 0 once the report is written; otherwise says why on
    // standard error and answers 1, so a run that measured nothing never passes for a success.
    static int runForLaunch(MediaListModel& list, MediaCollectionView& view, Options options);

    // "1920x1080" -> 1920 × 1080; anything else: an empty size.
    static QSize parseWindow(const QString& text);
    // Index min(n - 1, floor(p × n)) of sorted values, 0 for none.
    static double percentile(const std::vector<double>& sorted, double p);

private:
    struct Phase;
    bool waitForSettledList();
    Phase glide(const QString& name, double speed);
    Phase jumps();
    Phase figures(const QString& name, double speed, double seconds, int ticks) const;
    void scrollTo(double y);
    // A scroll step wakes the main thread: its busy span starts here unless one is still open.
    void step(double y);
    // Runs the main thread's events for `milliseconds`, recording each busy span from the first
    // piece of work after a rest to the moment nothing is left to do, as a run-loop observer would.
    void wait(double milliseconds);
    void rest();
    void endFrames(); // closes the phase's last frame
    void start(qint64 wall, std::optional<qint64> cpu = std::nullopt); // a busy span begins
    double now() const; // milliseconds
    // The main thread's CPU clock without the benchmark's own sampling of tiles and looking for
    // events while idle, nanoseconds: the figures are the application's work.
    qint64 workCpuNs() const;
    void sampleTiles();
    bool write(const std::string& document);
    bool fail(const QString& message);

    MediaListModel& list_;
    MediaCollectionView& view_;
    Options options_;
    std::vector<double> spans_;
    std::vector<double> cpuSpans_; // the main thread's CPU time of each span
    // The main thread's CPU time from each scroll step to the next: on a loaded machine a frame
    // that waited for a CPU runs into the next one and their spans join, though each frame's work
    // fits its time.
    std::vector<double> frameCpus_;
    qint64 stepCpu_ = -1; // the CPU clock at the last step; -1: none in this phase
    QElapsedTimer clock_;
    qint64 busySince_ = -1; // nanoseconds; -1: resting
    qint64 lastBusy_ = 0;
    qint64 cpuSince_ = 0, lastCpu_ = 0; // the main thread's CPU clock, nanoseconds
    qint64 ownCpu_ = 0;                 // of it, the benchmark's own: sampling tiles, idle polling
    QString error_;
};

} // namespace shrinkwell
