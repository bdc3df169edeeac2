#pragma once
// Measures how the collection scrolls: four glides at fixed speeds and 24 jumps to random places,
// recording how long the main thread is busy per frame and how thumbnails fill in, then writes a
// JSON report. Every wait has a time limit; a run that cannot measure writes an error document.
#include "lists/MediaListModel.h"
#include "ui/collection/MediaCollectionView.h"

#include <QSize>
#include <QString>

#include <chrono>

namespace shrinkwell {

class ScrollBenchmark {
public:
    struct Options {
        QString output;                      // the report's file
        QSize window;                        // resize the view's window first; empty: leave it
        double glideSeconds = 8;
        std::chrono::seconds settleLimit{300}; // the list must hold still within this time
    };

    ScrollBenchmark(MediaListModel& list, MediaCollectionView& view, Options options);

    // Runs on the main thread, processing events as it goes. True when the report was written;
    // false after writing the error document (or when not even that could be written).
    bool run();
    const QString& error() const { return error_; }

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
    double frame(); // one scroll step's work, in milliseconds
    bool write(const std::string& document);
    bool fail(const QString& message);

    MediaListModel& list_;
    MediaCollectionView& view_;
    Options options_;
    std::vector<double> spans_;
    QString error_;
};

} // namespace shrinkwell
