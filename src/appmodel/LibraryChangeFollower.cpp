/*
 * Turns library notifications into one delayed refresh at a time. The worker computes a delta
 * since the stored token, and the main thread merges its videos first and then its photos, reading
 * changed photos in a second worker step when there are few. Each merge ends by running a done
 * callback, which clears refreshing_ and starts the refresh that was queued meanwhile. List
 * changes go out as small edits where possible, otherwise as rebuilds spaced by a cooling pause.
 */
#include "appmodel/LibraryChangeFollower.h"

#include "appmodel/AppModel.h"

#include <algorithm>
#include <memory>

namespace shrinkwell {

LibraryChangeFollower::LibraryChangeFollower(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {}

// Pending timers and worker answers are cut off before the members they would use are destroyed.
LibraryChangeFollower::~LibraryChangeFollower() { anchor_.release(); }

void LibraryChangeFollower::libraryDidChange() {
    // Each timer remembers its own number. Notifications at 0 and 1 second get 1 and 2; the first
    // timer ends at 1.5 seconds, sees 2 and does nothing, and the second refreshes at 2.5 seconds.
    anchor_.laterAfter(changePause, [pause = ++pause_](LibraryChangeFollower& self) {
        if (pause != self.pause_) return; // a later notification restarted the pause
        self.refreshFromLibrary();
        self.steps.refreshAlbums();
    });
}

void LibraryChangeFollower::refreshFromLibrary() {
    if (!steps.hasLibrary()) return;
    const auto& library = model_.library();
    if (!library.isAuthorized || !library.isAuthorized()) return;
    // A scan or a check under way may have read the library before this change: its end reads the
    // change, as the end of a refresh does. A queue run holds nothing back: originals moved or
    // emptied while it runs must leave the lists at once, not when the last job ends.
    if (steps.isScanning() || steps.isCheckingLibrary() || refreshing_) {
        refreshQueued_ = true;
        return;
    }
    // Without a token there is no starting point for a delta, so the whole library is scanned
    // instead.
    const auto token = steps.photoChangeToken();
    if (!token) return steps.startBackgroundScan();

    refreshQueued_ = false;
    refreshing_ = true;
    // Settings are read here on the main thread; the worker gets the number and its own copy of
    // the library's functions.
    const int threshold = static_cast<int>(model_.settings().minLongestSide());
    worker_.submit([self = anchor_.weak(), library, since = *token, threshold](std::stop_token) {
        auto delta = LibraryDelta::compute(library, since, threshold);
        self.later([delta = std::move(delta)](LibraryChangeFollower& follower) mutable {
            follower.deltaRead(std::move(delta));
        });
    });
}

void LibraryChangeFollower::deltaRead(std::optional<LibraryDelta> delta) {
    if (!delta) { // the library no longer answers for the stored token
        refreshing_ = false;
        // The token is dropped before the scan starts, so that a refresh cannot ask with it again.
        steps.setPhotoChangeToken(std::nullopt);
        steps.startBackgroundScan();
        return;
    }
    // refreshing_ stays set through the later reads of the merge, so a second delta cannot be
    // merged into a half-finished one.
    applyDelta(std::move(*delta), [this] {
        refreshing_ = false;
        if (refreshQueued_) refreshFromLibrary();
    });
}

// An absent token leaves the stored one in place. The callers do this before done, because done
// may start the queued refresh, which reads from the stored token.
void LibraryChangeFollower::advanceToken(const std::optional<std::string>& token) {
    if (token) steps.setPhotoChangeToken(token);
}

void LibraryChangeFollower::applyDelta(LibraryDelta delta, std::function<void()> done) {
    if (steps.isScanning()) return done(); // the scan stores its own token and lists
    if (delta.isEmpty()) {
        advanceToken(delta.token);
        return done();
    }
    // The merge works on a copy of the candidates; the list is replaced only when the delta
    // changed a video.
    auto candidates = model_.videoList().candidates();
    if (!delta.mergeVideos(candidates)) return mergePhotos(delta, VideosChanged::no, std::move(done));

    model_.videoList().setCandidates(std::move(candidates));
    // The merge may resume after this call has returned, so the continuation holds the delta
    // itself.
    auto shared = std::make_shared<LibraryDelta>(std::move(delta));
    steps.applyCachedProfiles([this, shared, done = std::move(done)]() mutable {
        if (model_.settings().deepAudit()) steps.startProfiling();
        mergePhotos(*shared, VideosChanged::yes, std::move(done));
    });
}

void LibraryChangeFollower::mergePhotos(const LibraryDelta& delta, VideosChanged videos, std::function<void()> done) {
    const bool videosChanged = videos == VideosChanged::yes;
    // Scanning is asked again because the cached profiles may have taken time to apply. Before the
    // first photo scan there is no photo list to merge into, but the video changes are still
    // saved.
    if (!steps.photosScanned() || steps.isScanning()) {
        if (videosChanged) steps.scheduleSave();
        advanceToken(delta.token);
        return done();
    }
    if (delta.yearTotals) model_.setPhotoYearTotals(delta.yearTotals);

    const bool showingPhotos = model_.settings().libraryKind() != MediaKind::video;
    const auto visible = model_.photoList().photoVisibility();
    PhotoIndex& index = model_.photoList().photoIndex_;
    auto skipped = steps.skippedPhotos();
    const auto skippedBefore = skipped.size();
    bool photosChanged = false;
    std::vector<MediaItem> entered, left; // of the shown photos
    // Visibility is judged on the removed record, since the index no longer holds it. A photo
    // hidden by the filter changes the index but not the shown list.
    auto removeFromIndex = [&](const std::string& id) {
        auto removed = index.remove(id);
        model_.photoList().photoIndexChanged();
        if (!removed) return;
        photosChanged = true;
        if (showingPhotos && visible(*removed)) left.emplace_back(*removed);
    };

    for (const auto& id : delta.gone()) {
        removeFromIndex(id);
        if (skipped.erase(id)) photosChanged = true;
    }

    std::vector<PhotoStub> collected;
    for (const auto& stub : delta.present.photos) {
        if (PhotoScanPlan::isSmallHeic(stub)) { // never listed, so never read
            removeFromIndex(stub.id);
            skipped.erase(stub.id);
            continue;
        }
        // A known photo is read again only when its modification date differs. A placeholder is
        // skipped because its resolution is still to come.
        if (auto position = index.positions.find(stub.id); position != index.positions.end()) {
            const auto& known = index.photos[position->second];
            if (!known.pendingPlaceholder() && !PhotoScanPlan::sameModification(stub.modificationDate, known.modificationDate))
                collected.push_back(stub);
            continue;
        }
        // A photo set aside earlier is read again only if its stamp has changed, so an unsuitable
        // photo is not read at every refresh.
        auto setAside = skipped.find(stub.id);
        if (setAside == skipped.end() || setAside->second != PhotoScanPlan::setAsideStamp(stub.modificationDate))
            collected.push_back(stub);
    }
    // Entries are only erased in this method, never added, so an equal size means an unchanged
    // set.
    if (skipped.size() != skippedBefore) steps.setSkippedPhotos(std::move(skipped));

    if (collected.empty()) {
        showPhotoChanges(std::move(entered), left);
        if (photosChanged) {
            model_.photoList().schedulePhotoDerived();
            steps.scheduleSave();
        } else {
            if (delta.yearTotals) model_.photoList().schedulePhotoDerived();
            if (videosChanged) steps.scheduleSave();
        }
        advanceToken(delta.token);
        return done();
    }

    // 300 photos still go as one batch and 301 take this path. New ones get a placeholder at once;
    // known ones keep their present record until they are resolved.
    if (collected.size() > batchLimit) {
        for (const auto& stub : collected) {
            if (index.positions.contains(stub.id)) continue;
            auto placeholder = PhotoCandidate::pending(stub);
            if (showingPhotos && visible(placeholder)) entered.emplace_back(placeholder);
            index.upsert(std::move(placeholder));
            model_.photoList().photoIndexChanged();
        }
        model_.photoResolver().enqueue(std::move(collected));
        // Placeholders join the list once resolved: the end of the resolution edits them in, rather
        // than every resolved placeholder remaking its row.
        showPhotoChanges(std::move(entered), left);
        model_.photoList().schedulePhotoDerived();
        steps.scheduleSave();
        advanceToken(delta.token);
        return done();
    }

    auto resolve = model_.library().resolvePhotos;
    // The delta may be gone when the worker runs, so the token is copied. left travels along so
    // that removals and additions reach the list in one edit; entered is still empty here.
    worker_.submit([self = anchor_.weak(), resolve, stubs = std::move(collected), left = std::move(left),
                    token = delta.token, done = std::move(done)](std::stop_token) mutable {
        std::vector<std::optional<PhotoCandidate>> photos;
        // Without a resolve function the answer stays empty; batchResolved then changes no record
        // but still shows the removals and moves the token.
        if (resolve) photos = resolve(stubs);
        self.later([stubs = std::move(stubs), photos = std::move(photos), left = std::move(left),
                    token = std::move(token), done = std::move(done)](LibraryChangeFollower& follower) mutable {
            follower.batchResolved(std::move(stubs), std::move(photos), std::move(left), token, std::move(done));
        });
    });
}

void LibraryChangeFollower::batchResolved(std::vector<PhotoStub> stubs,
                                          std::vector<std::optional<PhotoCandidate>> photos,
                                          std::vector<MediaItem> left, std::optional<std::string> token,
                                          std::function<void()> done) {
    if (steps.isScanning()) { // a scan started meanwhile: it stores its own lists
        advanceToken(token);
        return done();
    }
    const bool showingPhotos = model_.settings().libraryKind() != MediaKind::video;
    const auto visible = model_.photoList().photoVisibility();
    PhotoIndex& index = model_.photoList().photoIndex_;
    auto skipped = steps.skippedPhotos();
    bool skippedChanged = false;
    std::vector<MediaItem> updates, entered;

    // The shorter list sets the limit, so a stub without an answer keeps its record.
    const std::size_t count = std::min(stubs.size(), photos.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PhotoStub& stub = stubs[i];
        const auto position = index.positions.find(stub.id);
        const bool known = position != index.positions.end();
        // Must be read before the upsert or removal below, which replaces the old record. Old and
        // new visibility together decide: a hidden photo that now passes the filter enters, a
        // shown one that no longer does leaves, and one shown both times only has its values
        // updated.
        const bool wasVisible = known && visible(index.photos[position->second]);
        const auto& photo = photos[i];
        if (photo && photo->isListed()) {
            index.upsert(*photo);
            model_.photoList().photoIndexChanged();
            if (!showingPhotos) continue;
            const bool nowVisible = visible(*photo);
            if (nowVisible && wasVisible) updates.emplace_back(*photo);
            else if (nowVisible) entered.emplace_back(*photo);
            else if (wasVisible) left.emplace_back(*photo);
        } else {
            if (known) {
                auto removed = index.remove(stub.id);
                model_.photoList().photoIndexChanged();
                if (showingPhotos && wasVisible) left.emplace_back(*removed);
            }
            // The stamp belongs to this version of the photo; mergePhotos compares it and offers
            // the photo again once its date changes.
            skipped[stub.id] = PhotoScanPlan::setAsideStamp(stub.modificationDate);
            skippedChanged = true;
        }
    }
    if (skippedChanged) steps.setSkippedPhotos(std::move(skipped));
    model_.photoList().photoValuesChanged(std::move(updates));
    showPhotoChanges(std::move(entered), left);
    model_.photoList().schedulePhotoDerived();
    steps.scheduleSave();
    advanceToken(token);
    done();
}

void LibraryChangeFollower::showPhotoChanges(std::vector<MediaItem> entered, const std::vector<MediaItem>& left) {
    if (entered.empty() && left.empty()) return;
    auto& list = model_.photoList();
    // The notes must be made before the edit below, which works from them; they are also kept when
    // a running resolution makes this method return early.
    for (const auto& item : entered) list.notePhotoShown(item.photo->id, false);
    for (const auto& item : left) list.notePhotoShown(item.photo->id, true);
    // While a resolution is shown the list waits for its end, which edits them in.
    if (model_.photoResolver().isRunning()) return;
    if (!list.editNotedPhotoItems()) publishLibraryStructure();
}

// After a rebuild at 0 seconds, changes at 3 and 6 seconds both wait, and a single rebuild at 10
// seconds covers them. Outside the pause the change is published at once.
void LibraryChangeFollower::publishLibraryStructure() {
    model_.photoList().photoStructureDirty_ = true;
    if (structureWaiting_) return; // the waiting publication will see the flag
    if (!structureCooling_) return publishDirtyStructure();
    structureWaiting_ = true;
}

void LibraryChangeFollower::publishDirtyStructure() {
    // Returning here leaves the dirty flag set, so a later call can still publish the change.
    if (!model_.photoList().photoStructureDirty() || model_.photoResolver().isRunning() ||
        model_.settings().libraryKind() == MediaKind::video)
        return;
    // An edit that succeeds replaces the rebuild and starts no pause; only a whole rebuild does.
    if (model_.photoList().editNotedPhotoItems()) return;
    model_.photoList().refreshPhotoItems();
    structureCooling_ = true;
    anchor_.laterAfter(structurePause,
                       [timer = ++structureTimer_](LibraryChangeFollower& self) { self.structurePauseEnded(timer); });
}

void LibraryChangeFollower::structurePauseEnded(std::uint64_t timer) {
    // This check makes only the newest pause count: a rebuild made directly during a pause starts
    // another, and the older timer must not end it early.
    if (timer != structureTimer_) return;
    structureCooling_ = false;
    if (!structureWaiting_) return;
    // Cleared before publishing, as the rebuild may begin a new pause in which later changes wait
    // afresh.
    structureWaiting_ = false;
    publishDirtyStructure();
}

} // namespace shrinkwell
