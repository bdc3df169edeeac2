#pragma once
// Measures the photo savings ratios the estimates need while the photo library is shown: the
// current photo quality first, then every other quality that still lacks ratios, one run at a time.
#include "model/media/MediaKind.h"
#include "model/photos/PhotoCandidates.h"
#include "runtime/MainQueueAnchor.h"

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
    // there are no photos. Each finished run starts the next with its quality added to `tried`;
    // `MeasureAgain::yes` measures qualities again that have ratios already.
    void measureIfNeeded(MeasureAgain again, std::set<PhotoQuality> tried = {});

    // The quality to measure now: the current one unless it was tried or, not measured again, needs
    // nothing; else the first of high, balanced, smaller that is neither current nor tried and is
    // measured again or needed; none when nothing is left.
    static std::optional<PhotoQuality> next(PhotoQuality current, const std::set<PhotoQuality>& tried,
                                            MeasureAgain again, const std::function<bool(PhotoQuality)>& needsMeasuring);

private:
    bool isDue() const;
    // The library's photos that are still to be compressed.
    PhotoCandidates stillToCompress() const;

    AppModel& model_;
    MainQueueAnchor<PhotoRatioMeasurer> anchor_;
};

} // namespace shrinkwell
