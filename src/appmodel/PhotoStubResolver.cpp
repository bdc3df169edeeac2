/*
 * Works through queued photo stubs in batches and merges the answers into the model's photo index.
 * enqueue starts a pass; nextBatch hands a slice to the worker, which posts the answers back to
 * batchResolved on the main thread. They wait in buffer_ until publish applies them, and endPass
 * leaves the closing steps to finish. Batches follow one another, because the next is submitted
 * only after the last has returned and any save due has ended. Every return path carries the pass
 * number, which cancel raises to make it stale.
 */
#include "appmodel/PhotoStubResolver.h"

#include "appmodel/AppModel.h"

#include <algorithm>

namespace shrinkwell {

PhotoStubResolver::PhotoStubResolver(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {}

PhotoStubResolver::~PhotoStubResolver() { anchor_.release(); }

void PhotoStubResolver::enqueue(std::vector<PhotoStub> stubs) {
    if (stubs.empty()) {
        if (!running_) finish(Outcome::nothingResolved);
        return;
    }
    steps.setPhotoScanComplete(false);
    // A batch is copied out of pending_ before it goes to the worker, so growing the vector here
    // cannot disturb the one in flight.
    pending_.insert(pending_.end(), std::make_move_iterator(stubs.begin()), std::make_move_iterator(stubs.end()));
    total_ = static_cast<int>(pending_.size());
    if (running_) { // the pass reads pending_ again before every batch
        changed.emit();
        return;
    }
    done_ = static_cast<int>(next_);
    running_ = true;
    // Raised before the pauses are armed, since their timers capture the number.
    ++pass_;
    armPublishPause();
    armSavePause();
    changed.emit();
    nextBatch();
}

void PhotoStubResolver::cancel() {
    // The new number makes the batch in flight, both timers and a waiting save callback stale.
    // done_ and total_ keep their values and changed is not emitted.
    if (running_) ++pass_;
    running_ = false;
    pending_.clear();
    next_ = 0;
    buffer_.clear();
}

void PhotoStubResolver::armPublishPause() {
    publishDue_ = false;
    // The count is raised as the lambda is built, so arming again disowns an earlier timer of the
    // same pass.
    anchor_.laterAfter(publishPause, [pass = pass_, timer = ++publishTimer_](PhotoStubResolver& self) {
        if (pass == self.pass_ && timer == self.publishTimer_) self.publishDue_ = true;
    });
}

void PhotoStubResolver::armSavePause() {
    saveDue_ = false;
    anchor_.laterAfter(savePause, [pass = pass_, timer = ++saveTimer_](PhotoStubResolver& self) {
        if (pass == self.pass_ && timer == self.saveTimer_) self.saveDue_ = true;
    });
}

// With 1200 stubs the batches end at 500, 1000 and 1200; the call after that finds next_ at the
// end and closes the pass.
void PhotoStubResolver::nextBatch() {
    if (!running_) return;
    if (next_ >= pending_.size()) return endPass();
    const std::size_t end = std::min(pending_.size(), next_ + batchSize);
    std::vector<PhotoStub> batch(pending_.begin() + static_cast<std::ptrdiff_t>(next_),
                                 pending_.begin() + static_cast<std::ptrdiff_t>(end));

    auto resolve = model_.library().resolvePhotos;
    worker_.submit([self = anchor_.weak(), resolve, batch = std::move(batch), pass = pass_, end](std::stop_token) mutable {
        std::vector<std::optional<PhotoCandidate>> photos;
        if (resolve) photos = resolve(batch);
        std::vector<Resolved> resolved;
        // Answers are matched to stubs by position. Stubs beyond a shorter answer, or all of them
        // without a resolve function, never reach apply, yet next_ still moves past them.
        const std::size_t count = std::min(batch.size(), photos.size());
        resolved.reserve(count);
        for (std::size_t i = 0; i < count; ++i) resolved.push_back({std::move(batch[i]), std::move(photos[i])});
        self.later([pass, end, resolved = std::move(resolved)](PhotoStubResolver& resolver) mutable {
            resolver.batchResolved(pass, end, std::move(resolved));
        });
    });
}

void PhotoStubResolver::batchResolved(std::uint64_t pass, std::size_t end, std::vector<Resolved> resolved) {
    if (pass != pass_ || !running_) return; // cancelled meanwhile: the batch is dropped
    buffer_.insert(buffer_.end(), std::make_move_iterator(resolved.begin()), std::make_move_iterator(resolved.end()));
    next_ = end;
    // The size is read afresh, so stubs queued during this batch keep it from counting as the
    // last. The last batch is published without waiting for the pause.
    if (end != pending_.size() && !publishDue_) return nextBatch();

    publish(end);
    if (!saveDue_) return nextBatch();
    // Saving comes after publish, when buffer_ is empty and the index holds everything resolved so
    // far.
    steps.saveScan([this, pass] {
        if (pass != pass_) return;
        armSavePause();
        nextBatch();
    });
}

void PhotoStubResolver::publish(std::size_t end) {
    apply(std::exchange(buffer_, {}));
    done_ = static_cast<int>(end);
    armPublishPause();
    changed.emit();
}

void PhotoStubResolver::endPass() {
    pending_.clear();
    next_ = 0;
    running_ = false;
    changed.emit();
    finish(Outcome::someResolved);
}

void PhotoStubResolver::apply(const std::vector<Resolved>& resolved) {
    const bool showingPhotos = model_.settings().libraryKind() != MediaKind::video;
    const auto visible = model_.photoList().photoVisibility();
    auto skipped = steps.skippedPhotos();
    bool skippedChanged = false;
    std::vector<MediaItem> changed;
    PhotoIndex& index = model_.photoList().photoIndex_;

    for (const auto& [stub, photo] : resolved) {
        // A photo that left the index meanwhile is skipped, so a late answer cannot bring it back.
        const auto position = index.positions.find(stub.id);
        if (position == index.positions.end()) continue;
        // Asked before the index is edited, because the entry is then replaced or removed.
        const bool wasVisible = visible(index.photos[position->second]);

        if (!photo || !photo->isListed()) {
            index.remove(stub.id);
            skipped[stub.id] = PhotoScanPlan::setAsideStamp(stub.modificationDate);
            skippedChanged = true;
            if (showingPhotos && wasVisible) {
                if (photo) changed.emplace_back(*photo);
                model_.photoList().notePhotoShown(stub.id, true);
            }
        } else {
            index.upsert(*photo);
            if (showingPhotos) {
                const bool nowVisible = visible(*photo);
                if (wasVisible) changed.emplace_back(*photo);
                // The flag tells whether the photo was visible before the change, as in the
                // removal above.
                if (wasVisible != nowVisible) model_.photoList().notePhotoShown(stub.id, wasVisible);
            }
        }
        model_.photoList().photoIndexChanged();
    }
    if (skippedChanged) steps.setSkippedPhotos(std::move(skipped));
    model_.photoList().photoValuesChanged(std::move(changed));
    model_.photoList().schedulePhotoDerived();
}

void PhotoStubResolver::finish(Outcome outcome) {
    steps.setPhotoScanComplete(true);
    if (const auto& release = model_.library().releaseScan) release();
    // The photos that entered or left during the pass are edited in; only items that wait for a
    // rebuild anyway (other filters, or changed while hidden) are made again.
    auto& list = model_.photoList();
    // The edit is tried last, and only its failure leads to a full rebuild.
    if (list.photoStructureDirty() && model_.settings().libraryKind() != MediaKind::video && !list.editNotedPhotoItems())
        list.refreshPhotoItems();
    if (outcome == Outcome::someResolved)
        model_.photoList().photoListEvents.emit(MediaListEvent{MediaListEvent::Kind::resort, {}});
    model_.photoList().schedulePhotoDerived();
    anchor_.later([](PhotoStubResolver& self) { self.steps.saveScan({}); });
    steps.measurePhotosIfNeeded();
}

} // namespace shrinkwell
