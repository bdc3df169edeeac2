#include "appmodel/PhotoRatioMeasurer.h"

#include "appmodel/AppModel.h"
#include "model/photos/PhotoGrouping.h"

#include <algorithm>

namespace shrinkwell {

PhotoRatioMeasurer::PhotoRatioMeasurer(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {}

PhotoRatioMeasurer::~PhotoRatioMeasurer() { anchor_.release(); }

bool PhotoRatioMeasurer::isDue() const {
    // Cheap checks first: the library is asked about access only when the photos are shown.
    if (model_.settings().libraryKind() == MediaKind::video) return false;
    const ScanController& scan = model_.scan();
    if (!scan.photoScanComplete()) return false;
    const auto& library = model_.library();
    if (!library.isAuthorized || !library.isAuthorized()) return false;
    if (!scan.photosScanned()) return false;
    return !model_.photoList().photoIndex().photos.empty();
}

std::optional<PhotoQuality> PhotoRatioMeasurer::next(PhotoQuality current, const std::set<PhotoQuality>& tried,
                                                     MeasureAgain again,
                                                     const std::function<bool(PhotoQuality)>& needsMeasuring) {
    const bool force = again == MeasureAgain::yes;
    if (!tried.contains(current) && (force || needsMeasuring(current))) return current;
    for (PhotoQuality quality : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller}) {
        if (quality == current || tried.contains(quality)) continue;
        if (force || needsMeasuring(quality)) return quality;
    }
    return std::nullopt;
}

PhotoCandidates PhotoRatioMeasurer::stillToCompress() const {
    // A photo done, kept as it is or made here gives a ratio no estimate reads: measuring it would
    // keep the count going with nothing left to measure. The index is shared when none is left out.
    const PhotoCandidates& all = model_.photoList().photoIndex().photos;
    const auto& processed = model_.enqueuer().processedIdentifiers();
    const auto& jobs = model_.queue().latestJobBySource();
    const auto settled = [&](const PhotoCandidate& photo) { return PhotoGrouping::leavesNoSaving(photo, processed, jobs); };
    if (std::none_of(all.begin(), all.end(), settled)) return all;
    std::vector<PhotoCandidate> left;
    for (const PhotoCandidate& photo : all)
        if (!settled(photo)) left.push_back(photo);
    return left;
}

void PhotoRatioMeasurer::measureIfNeeded(MeasureAgain again, std::set<PhotoQuality> tried) {
    if (!isDue()) return;
    PhotoEstimateStore& store = model_.photoEstimates();
    const PhotoCandidates photos = stillToCompress();
    auto quality = next(model_.settings().photoQuality(), tried, again,
                        [&](PhotoQuality q) { return store.needsMeasuring(photos, q); });
    if (!quality) return;
    tried.insert(*quality);
    // The store ignores a request while it measures, which ends the chain; a run that measured
    // nothing still counts as tried, so the chain always ends.
    store.measure(photos, *quality, model_.settings().temporaryDirectory(),
                  [weak = anchor_.weak(), again, tried] {
                      weak.later([again, tried](PhotoRatioMeasurer& self) { self.measureIfNeeded(again, tried); });
                  });
}

} // namespace shrinkwell
