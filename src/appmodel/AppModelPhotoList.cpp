// The photo list of the application model and the statistics derived from all photos.
#include "appmodel/AppModel.h"

#include "runtime/Handoff.h"

namespace shrinkwell {

void AppModel::setPhotoIndex(PhotoIndex index) {
    photoIndex_ = std::move(index);
    photoIndexChanged();
}

// While videos are shown, refreshPhotoItems returns early, so the change is only noted here; the
// flag stays set until a rebuild clears it.
void AppModel::photoIndexChanged() {
    if (settings_->libraryKind() == MediaKind::video) photoChangedWhileHidden_ = true;
}

AppModel::PhotoFilters AppModel::currentPhotoFilters() const {
    return {settings_->photoShow(), settings_->includePNG(), settings_->includeRAW(), settings_->photoYear(),
            albumContents_};
}

std::set<PhotoEstimateGroup> AppModel::photoGroupsSavingNothing() const {
    std::set<PhotoEstimateGroup> groups;
    for (const auto& [group, ratio] : photoEstimates_->groupRatios(settings_->photoQuality()))
        if (PhotoEstimator::savesNothing(ratio)) groups.insert(group);
    return groups;
}

// The settings are read once and captured by value, so a predicate does not follow later changes
// and must be made anew. No year lets every date through, 0 keeps only photos without a date, and
// 2021 keeps only photos dated 2021 in the local calendar, which drops undated ones.
std::function<bool(const PhotoCandidate&)> AppModel::photoFilterVisibility() const {
    const auto show = settings_->photoShow();
    const bool png = settings_->includePNG();
    const bool raw = settings_->includeRAW();
    const auto year = settings_->photoYear();
    return [=](const PhotoCandidate& photo) {
        if (!photo.isListed() || !includes(show, photo, png, raw)) return false;
        if (!year) return true;
        if (*year == 0) return !photo.creationDate.has_value();
        return photo.creationDate.has_value() && localCalendarYear(*photo.creationDate) == *year;
    };
}

// With an album open, a photo must be in it and also pass the filters. The predicate keeps its own
// copy of the album's identifiers.
std::function<bool(const PhotoCandidate&)> AppModel::photoVisibility() const {
    auto filters = photoFilterVisibility();
    if (!albumContents_) return filters;
    return [filters = std::move(filters), album = albumContents_->assetIDs](const PhotoCandidate& photo) {
        return album.contains(photo.id) && filters(photo);
    };
}

// Rebuilds the visible list from the whole index. The flags are cleared and the filters recorded
// before the signal, so a listener sees state that matches the new list.
void AppModel::refreshPhotoItems() {
    if (settings_->libraryKind() == MediaKind::video) return;
    const auto visible = photoVisibility();
    std::vector<MediaItem> items;
    for (const auto& photo : photoIndex_.photos)
        if (visible(photo)) items.emplace_back(photo);
    filteredPhotoItems_ = std::move(items);
    photoStructureDirty_ = false;
    photoChangedWhileHidden_ = false;
    builtPhotoFilters_ = currentPhotoFilters();
    filteredPhotoItemsChanged.emit();
}

// Merges requests: three calls before the pass starts cause one pass, and any number during the
// worker's run cause one more.
void AppModel::schedulePhotoDerived() {
    derivedDirty_ = true;
    if (derivedRunning_) return; // the running pass sees the flag
    derivedRunning_ = true;
    later([](AppModel& model) { model.runDerivedPass(); });
}

// Calls done at once when no pass is pending or running; otherwise it waits until a pass ends with
// nothing left dirty.
void AppModel::afterPhotoDerived(std::function<void()> done) {
    if (!derivedRunning_) {
        done();
        return;
    }
    derivedWaiters_.push_back(std::move(done));
}

void AppModel::runDerivedPass() {
    if (!derivedDirty_) {
        finishDerived();
        return;
    }
    // Cleared before the input is copied, so a change arriving while the worker runs sets it again
    // and is not lost.
    derivedDirty_ = false;

    PhotoGrouping::DerivedInput input;
    input.photos = photoIndex_.photos;
    input.show = settings_->photoShow();
    if (auto year = settings_->photoYear()) input.year = static_cast<int>(*year);
    input.includePNG = settings_->includePNG();
    input.includeRAW = settings_->includeRAW();
    // The totals per year come from the open album, or from the whole library when none is open.
    if (albumContents_) input.yearTotals = albumContents_->photoYearTotals;
    else input.yearTotals = photoYearTotals_;
    input.processed = enqueuer().processedIdentifiers();
    input.ratios = photoEstimates_->groupRatios(settings_->photoQuality());
    if (albumContents_) input.album = albumContents_->assetIDs;
    input.quality = settings_->photoQuality();
    input.resolution = settings_->photoResolution();

    // The whole library can be large: it is grouped on a thread of its own, from a copy.
    auto box = std::make_shared<Handoff<PhotoGrouping::DerivedInput>>(std::move(input));
    // Assigning joins the previous thread, which has already posted its result by the time another
    // pass starts. The worker touches no member directly; the result is stored by the closure
    // given to the weak anchor.
    derivedWorker_ = std::jthread([box, weak = anchor_.weak()] {
        auto taken = box->take();
        PhotoDerived derived = taken ? PhotoGrouping::derive(*taken) : PhotoDerived{};
        weak.later([derived = std::move(derived)](AppModel& model) mutable {
            model.photoDerived_ = std::move(derived);
            model.photoDerivedChanged.emit();
            // While the photo resolver runs, more changes are likely, so a dirty model pauses
            // before regrouping. Otherwise the next pass starts at once, and with nothing dirty it
            // only finishes.
            if (model.derivedDirty_ && model.photoResolver().isRunning())
                model.laterAfter(derivedPause, [](AppModel& m) { m.runDerivedPass(); });
            else
                model.runDerivedPass();
        });
    });
}

void AppModel::finishDerived() {
    derivedRunning_ = false;
    // The flag is down and the list emptied before any waiter runs, so a waiter may schedule a new
    // pass or register again without changing the vector being walked.
    auto waiters = std::exchange(derivedWaiters_, {});
    for (auto& waiter : waiters) waiter();
}

} // namespace shrinkwell
