#pragma once
// Measures the photo savings ratios the estimates need while the photo library is shown: the
// current photo quality first, then every other quality that still lacks ratios, one run at a time,
// from the photos still to compress. Sample encodes never run beside the queue's jobs: while the
// queue compresses, the chain of runs waits and goes on once the queue's last job has ended.
#include "model/media/MediaKind.h"
#include "model/photos/PhotoCandidates.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"

#include <functional>
#include <optional>
#include <set>

namespace shrinkwell {

class AppModel;

// Whether qualities whose savings ratios were measured already are measured again.
enum class MeasureAgain : bool { no, yes };

class PhotoRatioMeasurer {
public:
    PhotoRatioMeasurer(AppModel& model, MainQueue& main);
    ~PhotoRatioMeasurer();
    PhotoRatioMeasurer(const PhotoRatioMeasurer&) = delete;
    PhotoRatioMeasurer& operator=(const PhotoRatioMeasurer&) = delete;

    // Starts the next run unless the photo library is hidden, its scan unfinished, access limited or
    // there are no photos still to compress. Each finished run starts the next with its quality added
    // to `tried`; `MeasureAgain::yes` measures qualities again that have ratios already. While the
    // queue compresses, the chain waits instead (a chain measured again keeps waiting as one).
    void measureIfNeeded(MeasureAgain again, std::set<PhotoQuality> tried = {});
    // Ends the chain, running or waiting, and any run of the store.
    void stop();
    // The queue started or ended its work: a run going now stops, its samples kept, and waits; a
    // waiting chain goes on once the queue has ended its last job.
    void queueChanged();
    // Photos were found done or kept as is: a waiting chain with nothing left ends, and a run that
    // drew from photos settled since starts again without them.
    void photosSettled();

    // A chain has photos left to measure and waits for the queue.
    bool waits() const { return waiting_.has_value(); }
    Signal<> waitingChanged;

    // The quality to measure now: the current one unless it was tried or, not measured again, needs
    // nothing; else the first of high, balanced, smaller that is neither current nor tried and is
    // measured again or needed; none when nothing is left.
    static std::optional<PhotoQuality> next(PhotoQuality current, const std::set<PhotoQuality>& tried,
                                            MeasureAgain again, const std::function<bool(PhotoQuality)>& needsMeasuring);

private:
    struct Chain {
        MeasureAgain again = MeasureAgain::no;
        std::set<PhotoQuality> tried;
    };

    bool isDue() const;
    bool queueCompresses() const;
    bool isSettled(const PhotoCandidate& photo) const;
    // The library's photos that are still to be compressed.
    PhotoCandidates stillToCompress() const;
    void go(Chain chain);
    void setWaiting(std::optional<Chain> chain);

    AppModel& model_;
    // The chain whose run the store measures now, as it stood before that run, and the photos it
    // drew from; none once the store is idle.
    std::optional<Chain> running_;
    PhotoCandidates runPhotos_;
    std::optional<Chain> waiting_;
    Connection storeActivity_;
    MainQueueAnchor<PhotoRatioMeasurer> anchor_;
};

} // namespace shrinkwell
