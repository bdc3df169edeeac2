/*
 * Keeps the photo browser's visible items and statistics in step with the photo index, the
 * settings and the selected album. The visible items change in two ways: refreshPhotoItems()
 * builds them all again, while editNotedPhotoItems() applies just the photos noted through
 * notePhotoShown() and refuses when a rebuild is due. Both keep filteredPhotoItems_ and
 * itemPlaces_ matched, so that each id leads to its item's place. The statistics take a separate
 * path: schedulePhotoDerived() sets a dirty flag, runDerivedPass() snapshots the input on the main
 * thread and groups it on the worker, and the result is posted back, where passes repeat until the
 * flag stays clear.
 */
#include "appmodel/PhotoList.h"

#include "appmodel/AppModel.h"
#include "appmodel/QueueableItems.h"
#include "runtime/Handoff.h"

namespace shrinkwell {

PhotoList::PhotoList(AppModel& model, MainQueue& main)
    : model_(model), settings_(model.settings()), anchor_(main, *this) {}

PhotoList::~PhotoList() { anchor_.release(); }

void PhotoList::setPhotoIndex(PhotoIndex index) {
    photoIndex_ = std::move(index);
    // With photos shown this marks nothing, so the items still reflect the former index until
    // refreshPhotoItems() runs.
    photoIndexChanged();
}

void PhotoList::photoIndexChanged() {
    if (settings_.libraryKind() == MediaKind::video) photoChangedWhileHidden_ = true;
}

bool PhotoList::needsRebuild() const {
    // builtPhotoFilters_ is empty until the first rebuild and an empty optional equals no filters,
    // so this is true before any items were built.
    return photoStructureDirty_ || photoChangedWhileHidden_ || builtPhotoFilters_ != currentPhotoFilters();
}

PhotoList::PhotoFilters PhotoList::currentPhotoFilters() const {
    return {settings_.photoShow(), settings_.includePNG(), settings_.includeRAW(), settings_.photoYear(),
            model_.albumContents()};
}

std::set<PhotoEstimateGroup> PhotoList::photoGroupsSavingNothing() const {
    std::set<PhotoEstimateGroup> groups;
    // A group without an entry in the ratios never enters the set, so its photos are not held back
    // on this ground.
    for (const auto& [group, ratio] : model_.photoEstimates().groupRatios(settings_.photoQuality()))
        if (PhotoEstimator::savesNothing(ratio)) groups.insert(group);
    return groups;
}

std::vector<MediaItem> PhotoList::compressiblePhotos(const std::vector<MediaItem>& items) const {
    return QueueableItems::compressiblePhotos(items, settings_.includePNG(), settings_.includeRAW(),
                                              photoGroupsSavingNothing());
}

std::set<std::string> PhotoList::safeIDs(const std::vector<MediaItem>& items) const {
    return QueueableItems::safeIDs(items, settings_.includePNG(), settings_.includeRAW(), photoGroupsSavingNothing());
}

std::function<bool(const PhotoCandidate&)> PhotoList::photoFilterVisibility() const {
    const auto show = settings_.photoShow();
    const bool png = settings_.includePNG();
    const bool raw = settings_.includeRAW();
    const auto year = settings_.photoYear();
    // The settings are captured by value: a predicate keeps judging by the filters of the moment
    // it was made, so take a new one after a change. Year 2021 passes photos dated 2021 in local
    // time and drops undated ones; year 0 passes the undated alone.
    return [=](const PhotoCandidate& photo) {
        if (!photo.isListed() || !includes(show, photo, png, raw)) return false;
        if (!year) return true;
        if (*year == 0) return !photo.creationDate.has_value();
        return photo.creationDate.has_value() && localCalendarYear(*photo.creationDate) == *year;
    };
}

std::function<bool(const PhotoCandidate&)> PhotoList::photoVisibility() const {
    auto filters = photoFilterVisibility();
    const auto& album = model_.albumContents();
    if (!album) return filters;
    return [filters = std::move(filters), ids = album->assetIDs](const PhotoCandidate& photo) {
        return ids.contains(photo.id) && filters(photo);
    };
}

void PhotoList::refreshPhotoItems() {
    if (settings_.libraryKind() == MediaKind::video) return;
    const auto visible = photoVisibility();
    std::vector<MediaItemPtr> items;
    std::unordered_map<std::string, std::size_t> places;
    places.reserve(photoIndex_.photos.size());
    for (const auto& photo : photoIndex_.photos) {
        if (!visible(photo)) continue;
        // The place is taken before the push, so the first visible photo gets 0.
        places[photo.id] = items.size();
        items.push_back(std::make_shared<const MediaItem>(photo));
    }
    filteredPhotoItems_ = std::move(items);
    itemPlaces_ = std::move(places);
    photoStructureDirty_ = false;
    // The full pass over the index already covers every noted photo; a note left here would be
    // applied a second time by the next edit.
    shownChanges_.clear();
    photoChangedWhileHidden_ = false;
    builtPhotoFilters_ = currentPhotoFilters();
    filteredPhotoItemsChanged.emit();
}

// The first note for an id wins. A photo noted as shown, then noted again as not shown, still
// counts as shown before, which is what the items hold.
void PhotoList::notePhotoShown(const std::string& id, bool shownBefore) { shownChanges_.try_emplace(id, shownBefore); }

bool PhotoList::editNotedPhotoItems() {
    if (settings_.libraryKind() == MediaKind::video || needsRebuild()) return false;
    if (shownChanges_.empty()) return true;
    const auto visible = photoVisibility();
    std::vector<MediaItem> entered, left;
    // The notes are taken out before the work, so notes made by slots during the signals below
    // wait for the next edit. A photo that left and came back has equal states and lands in
    // neither list.
    for (const auto& [id, shownBefore] : std::exchange(shownChanges_, {})) {
        const auto at = photoIndex_.positions.find(id);
        const PhotoCandidate* photo = at != photoIndex_.positions.end() ? &photoIndex_.photos[at->second] : nullptr;
        const bool shownNow = photo && visible(*photo);
        if (shownNow && !shownBefore) entered.emplace_back(*photo);
        if (shownBefore && !shownNow) {
            PhotoCandidate gone;
            gone.id = id; // a removed item counts by its key alone
            left.emplace_back(photo ? *photo : gone);
        }
    }
    if (entered.empty() && left.empty()) return true;
    // Order means nothing in the items (every list sorts its own): a leaving item takes the last
    // one's place, so an edit costs in proportion to the photos it names.
    auto& places = itemPlaces_;
    // With five items and place 1 leaving, the item at place 4 moves to 1, its entry becomes 1 and
    // the vector shrinks to four. When the leaving item is itself the last, the move is skipped,
    // as it would put the erased id back with a place past the end.
    for (const auto& item : left) {
        const auto at = places.find(item.photo->id);
        if (at == places.end()) continue;
        const std::size_t place = at->second;
        places.erase(at);
        if (place + 1 != filteredPhotoItems_.size()) {
            filteredPhotoItems_[place] = std::move(filteredPhotoItems_.back());
            places[filteredPhotoItems_[place]->photo->id] = place;
        }
        filteredPhotoItems_.pop_back();
    }
    for (const auto& item : entered) {
        places[item.photo->id] = filteredPhotoItems_.size();
        filteredPhotoItems_.push_back(std::make_shared<const MediaItem>(item));
    }
    // Items and places are both finished before the first signal, so slots that read the list see
    // the final state.
    if (!left.empty()) photoListEvents.emit(MediaListEvent{MediaListEvent::Kind::removed, std::move(left)});
    if (!entered.empty()) photoListEvents.emit(MediaListEvent{MediaListEvent::Kind::inserted, std::move(entered)});
    itemsEdited_ = true;
    filteredPhotoItemsChanged.emit();
    itemsEdited_ = false;
    return true;
}

void PhotoList::photoValuesChanged(std::vector<MediaItem> items) {
    if (items.empty()) return;
    // Items are shared and const, so a changed photo gets a new item in the same place. Filters
    // are not checked here; photos that may enter or leave go through notePhotoShown().
    for (const auto& item : items)
        if (auto at = itemPlaces_.find(item.photo->id); at != itemPlaces_.end())
            filteredPhotoItems_[at->second] = std::make_shared<const MediaItem>(item);
    photoListEvents.emit(MediaListEvent{MediaListEvent::Kind::values, std::move(items)});
}

void PhotoList::schedulePhotoDerived() {
    derivedDirty_ = true;
    if (derivedRunning_) return; // the running pass sees the flag
    derivedRunning_ = true;
    // The pass is posted, not run here, so several calls before it starts share one pass.
    anchor_.later([](PhotoList& list) { list.runDerivedPass(); });
}

void PhotoList::afterPhotoDerived(std::function<void()> done) {
    if (!derivedRunning_) {
        done();
        return;
    }
    derivedWaiters_.push_back(std::move(done));
}

void PhotoList::runDerivedPass() {
    if (!derivedDirty_) {
        finishDerived();
        return;
    }
    // Cleared before the snapshot is read: a change that arrives during the grouping sets it again
    // and leads to another pass.
    derivedDirty_ = false;

    const auto& album = model_.albumContents();
    PhotoGrouping::DerivedInput input;
    input.photos = photoIndex_.photos;
    input.show = settings_.photoShow();
    if (auto year = settings_.photoYear()) input.year = static_cast<int>(*year);
    input.includePNG = settings_.includePNG();
    input.includeRAW = settings_.includeRAW();
    if (album) input.yearTotals = album->photoYearTotals;
    else input.yearTotals = model_.photoYearTotals();
    input.processed = model_.enqueuer().processedIdentifiers();
    input.jobs = model_.queue().latestJobBySource();
    input.ratios = model_.photoEstimates().groupRatios(settings_.photoQuality());
    if (album) input.album = album->assetIDs;
    input.quality = settings_.photoQuality();
    input.resolution = settings_.photoResolution();

    // The whole library can be large: it is grouped on a thread of its own, from a snapshot that
    // shares the index's candidates (the index copies a block only when it changes one).
    auto box = std::make_shared<Handoff<PhotoGrouping::DerivedInput>>(std::move(input));
    deriver_.submit([box, weak = anchor_.weak()](std::stop_token) {
        auto taken = box->take();
        PhotoDerived derived = taken ? PhotoGrouping::derive(*taken) : PhotoDerived{};
        weak.later([derived = std::move(derived)](PhotoList& list) mutable {
            list.photoDerived_ = std::move(derived);
            list.photoDerivedChanged.emit();
            // derivedRunning_ stays true through the pause, so further calls only set the flag and
            // waiters keep waiting. Without a pause runDerivedPass() follows at once, and ends the
            // series if the flag is clear.
            if (list.derivedDirty_ && list.model_.photoResolver().isRunning())
                list.anchor_.laterAfter(derivedPause, [](PhotoList& again) { again.runDerivedPass(); });
            else
                list.runDerivedPass();
        });
    });
}

void PhotoList::finishDerived() {
    derivedRunning_ = false;
    // The state is reset and the list emptied before any waiter runs, so a waiter may schedule a
    // pass or register another waiter without changing the vector being walked.
    auto waiters = std::exchange(derivedWaiters_, {});
    for (auto& waiter : waiters) waiter();
}

} // namespace shrinkwell
