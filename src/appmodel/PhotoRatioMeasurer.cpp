#include "appmodel/PhotoRatioMeasurer.h"

#include "appmodel/AppModel.h"
#include "model/photos/PhotoGrouping.h"

#include <algorithm>

namespace shrinkwell {

PhotoRatioMeasurer::PhotoRatioMeasurer(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {
    // However the store's run ended (its end, a stop, the queue), no run of a chain goes on.
    storeActivity_ = model_.photoEstimates().activityChanged.connect([this] {
        if (model_.photoEstimates().isMeasuring()) return;
        running_.reset();
        runPhotos_ = {};
    });
}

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

bool PhotoRatioMeasurer::queueCompresses() const {
    const QueueManager& queue = model_.queue();
    return queue.isActive() || queue.count(JobStatus::running) > 0;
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

namespace {

// A photo done, kept as it is or made here gives a ratio no estimate reads: measuring it would
// keep the count going with nothing left to measure.
auto settledIn(AppModel& model) {
    return [&processed = model.enqueuer().processedIdentifiers(),
            &jobs = model.queue().latestJobBySource()](const PhotoCandidate& photo) {
        return PhotoGrouping::leavesNoSaving(photo, processed, jobs);
    };
}

} // namespace

PhotoCandidates PhotoRatioMeasurer::stillToCompress() const {
    // The index is shared when none is left out.
    const PhotoCandidates& all = model_.photoList().photoIndex().photos;
    const auto settled = settledIn(model_);
    if (std::none_of(all.begin(), all.end(), settled)) return all;
    std::vector<PhotoCandidate> left;
    for (const PhotoCandidate& photo : all)
        if (!settled(photo)) left.push_back(photo);
    return left;
}

void PhotoRatioMeasurer::measureIfNeeded(MeasureAgain again, std::set<PhotoQuality> tried) {
    go({again, std::move(tried)});
}

void PhotoRatioMeasurer::go(Chain chain) {
    if (running_) return; // the run going now sees the same photos, and its chain goes on after it
    if (waiting_ && waiting_->again == MeasureAgain::yes) chain = *waiting_;
    PhotoEstimateStore& store = model_.photoEstimates();
    // The store takes no run while it measures exactly, which ends the chain; a run that measured
    // nothing still counts as tried, so the chain always ends.
    std::optional<PhotoQuality> quality;
    PhotoCandidates photos;
    if (!store.isMeasuring() && isDue()) {
        photos = stillToCompress();
        if (PhotoEstimateStore::canMeasure(photos))
            quality = next(model_.settings().photoQuality(), chain.tried, chain.again,
                           [&](PhotoQuality q) { return store.needsMeasuring(photos, q); });
    }
    if (!quality) return setWaiting(std::nullopt);
    if (queueCompresses()) return setWaiting(std::move(chain));
    setWaiting(std::nullopt);
    running_ = chain;
    runPhotos_ = photos;
    chain.tried.insert(*quality);
    store.measure(photos, *quality, model_.settings().temporaryDirectory(), [weak = anchor_.weak(), chain] {
        weak.later([chain](PhotoRatioMeasurer& self) { self.go(chain); });
    });
    if (store.isMeasuring()) return;
    running_.reset();
    runPhotos_ = {};
}

void PhotoRatioMeasurer::stop() {
    setWaiting(std::nullopt);
    model_.photoEstimates().cancel();
}

void PhotoRatioMeasurer::queueChanged() {
    if (!queueCompresses()) {
        if (waiting_) go(*waiting_);
        return;
    }
    if (!running_) return;
    // The samples taken so far are kept by the store; the rest are encoded once the queue is done.
    Chain chain = *running_;
    waiting_ = std::move(chain);
    model_.photoEstimates().cancel();
    waitingChanged.emit();
}

void PhotoRatioMeasurer::photosSettled() {
    if (waiting_) return go(*waiting_);
    if (!running_ || std::none_of(runPhotos_.begin(), runPhotos_.end(), settledIn(model_))) return;
    Chain chain = *running_;
    model_.photoEstimates().cancel();
    go(std::move(chain));
}

void PhotoRatioMeasurer::setWaiting(std::optional<Chain> chain) {
    const bool changed = chain.has_value() != waiting_.has_value();
    waiting_ = std::move(chain);
    if (changed) waitingChanged.emit();
}

} // namespace shrinkwell
