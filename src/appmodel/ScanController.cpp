/*
 * Fills the model's video and photo lists from a library scan or from the saved one, and keeps the
 * saved one up to date. A scan reads on libraryReader_, then adopt, applyCachedProfiles and
 * finishScan complete it on the main thread, with a detour through the cache worker for probe
 * results. A cached scan is read on the cache worker, shown by openSnapshot and then compared with
 * the library by syncWithLibrary. Workers reach the controller only through the weak anchor, and
 * libraryGeneration_ lets results of a forgotten library be dropped.
 */
#include "appmodel/ScanController.h"

#include "appmodel/AppModel.h"
#include "runtime/Handoff.h"

namespace shrinkwell {

namespace {

// The token is text in memory and bytes in the snapshot. Both conversions copy it byte for byte,
// so a round trip gives the same token.
std::vector<std::uint8_t> tokenBytes(const std::string& token) { return {token.begin(), token.end()}; }

std::string tokenText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace

ScanController::ScanController(AppModel& model, MainQueue& main, std::shared_ptr<ScanCacheStore> store,
                               std::function<TimePoint()> now)
    : model_(model), store_(std::move(store)), now_(std::move(now)), anchor_(main, *this) {}

ScanController::~ScanController() {
    // Released before the workers are shut down, so what they still post no longer reaches a
    // controller being destroyed.
    anchor_.release();
    libraryReader_.shutdown();
    cacheWorker_.shutdown();
}

bool ScanController::authorized() const {
    const auto& library = model_.library();
    // A library that offers no isAuthorized function counts as not authorized.
    return library.isAuthorized && library.isAuthorized();
}

void ScanController::onCacheStore(std::function<void(ScanCacheStore&)> work) {
    // The task holds its own share of the store, which therefore outlives the work even if the
    // controller goes first.
    cacheWorker_.submit([store = store_, work = std::move(work)](std::stop_token) { work(*store); });
}

// --- Scanning

void ScanController::startAudit(ScanMode mode) {
    if (isScanning_ || isCheckingLibrary_) return;
    const bool background = mode == ScanMode::background;
    model_.checkToolchain();
    // Probing stops for the length of the scan; finishScan starts it again if the settings ask for
    // a deep audit.
    model_.prober().cancel();
    if (background) {
        isCheckingLibrary_ = true;
    } else {
        isScanning_ = true;
        auditProgress_ = 0;
        auditMessage_ = "Reading the library\u2026";
    }
    stateChanged.emit();

    // The worker uses only these copies, taken on the main thread, and touches neither the model
    // nor the controller's state.
    const int minLongestSide = model_.settings().minLongestSide();
    auto previous = model_.photoList().photoIndex().photos;
    auto skipped = skippedPhotos_;
    auto library = model_.library();
    auto weak = anchor_.weak();
    const auto generation = libraryGeneration_;
    libraryReader_.submit([=, previous = std::move(previous)](std::stop_token) {
        auto progress = [&](const char* label) -> PhotoLibraryAccess::Progress {
            if (background) return [](int, int) {};
            // The label may be passed on as a bare pointer because both callers give a string
            // literal, which outlives the posted report.
            return [weak, label, generation](int done, int total) {
                weak.later([=](ScanController& scan) {
                    if (generation == scan.libraryGeneration_) scan.report(done, total, label);
                });
            };
        };
        Result result;
        // The token is read before the videos and photos. A change made during the reading is then
        // newer than the token and is followed later; read afterwards, the token could hide it.
        if (library.changeToken) result.token = library.changeToken();
        if (library.videoCandidates) result.videos = library.videoCandidates(minLongestSide, progress("videos"));
        PhotoLibraryAccess::Scan photos;
        if (library.photoScan) photos = library.photoScan(progress("photos"));
        // The index as it was, shared until here: its plain list is made on this thread.
        result.reconciled = PhotoScanPlan::reconcile(photos.stubs, std::vector<PhotoCandidate>(previous), skipped);
        result.yearTotals = std::move(photos.yearTotals);
        auto box = std::make_shared<Handoff<Result>>(std::move(result));
        weak.later([box, generation](ScanController& scan) {
            if (generation != scan.libraryGeneration_) return; // read for a library no longer open
            if (auto taken = box->take()) scan.adopt(std::move(*taken));
        });
    });
}

void ScanController::report(int done, int total, const char* label) {
    // A total below 1 gives 0 instead of a division by zero; 50 of 200 gives 0.25.
    auditProgress_ = total < 1 ? 0.0 : static_cast<double>(done) / total;
    auditMessage_ = "Scanned " + std::to_string(done) + " of " + std::to_string(total) + " " + label;
    stateChanged.emit();
}

void ScanController::adopt(Result result) {
    // The candidates must be in the list before applyCachedProfiles, which builds its queries from
    // them.
    model_.videoList().setCandidates(std::move(result.videos));
    photoChangeToken_ = std::move(result.token);
    model_.setPhotoYearTotals(std::move(result.yearTotals));
    auto pending = adoptPhotos(std::move(result.reconciled));
    // The callback is a std::function that gets copied on its way to the cache worker and back;
    // the shared box keeps the stubs from being copied with it.
    auto box = std::make_shared<std::vector<PhotoStub>>(std::move(pending));
    // `done` runs on the main thread, and only while this controller exists.
    applyCachedProfiles([this, box, generation = libraryGeneration_] {
        // Checked again because the library may have been forgotten while the cache was read.
        if (generation == libraryGeneration_) finishScan(std::move(*box));
    });
}

void ScanController::finishScan(std::vector<PhotoStub> pending) {
    // The list is complete when the progress ends.
    model_.videoList().rebuildVideoItemsNow();
    auditProgress_ = 1.0;
    // Both flags are cleared before the steps below, since startAudit refuses to run while either
    // is set.
    isScanning_ = false;
    isCheckingLibrary_ = false;
    hasLibrary_ = true;
    stateChanged.emit();
    steps.refreshProcessed();
    startObservingLibrary();
    if (model_.settings().deepAudit()) model_.prober().start();
    // Taken with an empty list too; PhotoStubResolver::enqueue answers that by finishing at once
    // when no pass runs.
    steps.enqueuePhotoResolution(std::move(pending));
    scheduleSave();
    // A library change that arrived during the scan.
    if (steps.libraryRefreshQueued()) steps.refreshFromLibrary();
}

std::vector<PhotoStub> ScanController::adoptPhotos(PhotoScanPlan::Reconciled reconciled) {
    // Comes first, so that a resolution begun for the old index does not go on merging into the
    // new one.
    steps.cancelPhotoResolution();
    model_.photoList().setPhotoIndex(std::move(reconciled.index));
    photosScanned_ = true;
    skippedPhotos_ = std::move(reconciled.skipped);
    // With stubs left over the scan counts as incomplete. If it is saved and reopened like that,
    // syncWithLibrary scans again instead of following the token.
    photoScanComplete_ = reconciled.pending.empty();
    if (model_.settings().libraryKind() != MediaKind::video) model_.photoList().refreshPhotoItems();
    model_.photoList().schedulePhotoDerived();
    // The move is needed because a member of a parameter is not moved implicitly on return;
    // without it the stubs would be copied.
    return std::move(reconciled.pending);
}

void ScanController::applyCachedProfiles(std::function<void()> done) {
    std::vector<ScanCacheStore::ProbeQuery> videos;
    const auto& candidates = model_.videoList().candidates();
    videos.reserve(candidates.size());
    // The modification date goes along with the id, so the store can tell a result for the present
    // file from one for an earlier state of it.
    for (const auto& candidate : candidates) videos.push_back({candidate.id, candidate.modificationDate});
    auto weak = anchor_.weak();
    onCacheStore([weak, videos = std::move(videos), done = std::move(done)](ScanCacheStore& store) {
        auto probes = std::make_shared<std::map<std::string, ProbeResult>>(store.cachedProbes(videos));
        weak.later([probes, done](ScanController& scan) {
            // The candidates may have changed during the read: the results go to those there now.
            if (!probes->empty()) {
                auto candidates = scan.model_.videoList().candidates();
                for (auto& candidate : candidates)
                    if (auto found = probes->find(candidate.id); found != probes->end()) candidate.probe = found->second;
                scan.model_.videoList().setCandidates(std::move(candidates));
            }
            // Runs even when the cache held nothing, as finishScan depends on it to end the scan.
            if (done) done();
        });
    });
}

// --- The cached scan

bool ScanController::isUsable(const ScanCache::Snapshot& snapshot) {
    // An absent photoScanComplete does not equal false. Only a scan explicitly saved as incomplete
    // is usable without any videos or photos.
    return !snapshot.candidates.empty() || (snapshot.photos && !snapshot.photos->empty()) ||
           snapshot.photoScanComplete == false;
}

void ScanController::openCachedScanIfAvailable() {
    if (hasLibrary_ || isScanning_ || isOpeningCache_) return;
    isOpeningCache_ = true;
    stateChanged.emit();
    auto weak = anchor_.weak();
    onCacheStore([weak, generation = libraryGeneration_](ScanCacheStore& store) {
        auto snapshot = store.lastScan();
        // With nothing to show, only the opening flag is taken back; the lists and hasLibrary_
        // stay as they are.
        if (!snapshot || !isUsable(*snapshot)) {
            weak.later([generation](ScanController& scan) {
                if (generation != scan.libraryGeneration_) return;
                scan.isOpeningCache_ = false;
                scan.stateChanged.emit();
            });
            return;
        }
        // The cached photos can be many: their index is built here, off the main thread.
        auto index = std::make_shared<PhotoIndex>(snapshot->photos ? std::move(*snapshot->photos) : std::vector<PhotoCandidate>{});
        auto box = std::make_shared<ScanCache::Snapshot>(std::move(*snapshot));
        weak.later([box, index, generation](ScanController& scan) {
            if (generation == scan.libraryGeneration_) scan.openSnapshot(std::move(*box), std::move(*index));
        });
    });
}

void ScanController::openSnapshot(ScanCache::Snapshot snapshot, PhotoIndex index) {
    // The scan's lists are newer than the saved ones, so the snapshot is discarded.
    if (hasLibrary_ || isScanning_) { // a scan started or finished meanwhile
        isOpeningCache_ = false;
        stateChanged.emit();
        return;
    }
    model_.checkToolchain();
    model_.videoList().setCandidates(std::move(snapshot.candidates));
    model_.photoList().setPhotoIndex(std::move(index));
    // Still true after the photos were moved out to build the index: moving the vector's contents
    // leaves the optional engaged.
    photosScanned_ = snapshot.photos.has_value();
    skippedPhotos_ = snapshot.photoSkipped.value_or(PhotoScanPlan::SetAside{});
    photoScanComplete_ = snapshot.photoScanComplete.value_or(true);
    // A token saved beside stubs or video rules of an older kind would skip changes those missed.
    const bool current = snapshot.photoStubVersion.value_or(0) >= currentVersion &&
                         snapshot.videoRuleVersion.value_or(0) >= currentVersion;
    photoChangeToken_.reset();
    // A missing version counts as 0. A snapshot with stub version 2 is below 3, so its token is
    // dropped and syncWithLibrary starts a background scan.
    if (current && snapshot.photoChangeToken) photoChangeToken_ = tokenText(*snapshot.photoChangeToken);
    model_.setPhotoYearTotals(std::move(snapshot.photoYearTotals));
    model_.videoList().rebuildVideoItemsNow();
    model_.photoList().refreshPhotoItems();
    model_.photoList().schedulePhotoDerived();
    hasLibrary_ = true;
    steps.refreshProcessed();
    if (model_.settings().deepAudit()) model_.prober().start();
    // Must follow the restored token and completeness flag, which decide between following changes
    // and scanning again. A background scan started here cancels the probing begun just above
    // until it finishes.
    syncWithLibrary();
    isOpeningCache_ = false;
    stateChanged.emit();
}

void ScanController::syncWithLibrary() {
    if (!authorized()) {
        steps.measurePhotosIfNeeded();
        return;
    }
    startObservingLibrary();
    if (!photosScanned_) return; // a cached scan without photos is not compared with the library
    // Changes can be followed only from a token whose scan had no stubs left unresolved; otherwise
    // the whole library is read again, without progress.
    if (photoChangeToken_ && photoScanComplete_) {
        steps.measurePhotosIfNeeded();
        steps.refreshFromLibrary();
    } else {
        startAudit(ScanMode::background);
    }
}

void ScanController::startObservingLibrary() {
    // The handle doubles as the mark that observation runs, so repeated calls do not register
    // twice. forgetLibrary clears it, which lets the next library be observed.
    if (libraryObserver_ || !authorized()) return;
    const auto& library = model_.library();
    if (library.observe) {
        auto weak = anchor_.weak();
        libraryObserver_ = library.observe([weak] { weak.later([](ScanController& scan) { scan.steps.libraryDidChange(); }); });
    }
    model_.albums().refreshAlbums();
}

// --- Saving

ScanCache::Snapshot ScanController::snapshot() const {
    // Leaves out the photos, which saveScan adds on the cache worker.
    ScanCache::Snapshot snapshot;
    snapshot.scannedAt = now_();
    snapshot.minLongestSide = static_cast<int>(model_.settings().minLongestSide());
    snapshot.candidates = model_.videoList().candidates();
    snapshot.photoSkipped = skippedPhotos_;
    snapshot.photoScanComplete = photoScanComplete_;
    // The versions are written only beside a token, because they say whether that token may be
    // followed.
    if (photoChangeToken_) {
        snapshot.photoChangeToken = tokenBytes(*photoChangeToken_);
        snapshot.photoStubVersion = currentVersion;
        snapshot.videoRuleVersion = currentVersion;
    }
    snapshot.photoYearTotals = model_.photoYearTotals();
    return snapshot;
}

void ScanController::scheduleSave() {
    // Each call restarts the wait. With calls at 0 and 3 seconds, the timer at 5 finds an older
    // count and does nothing, and the one at 8 saves.
    const auto generation = ++saveGeneration_;
    anchor_.laterAfter(saveDelay, [generation](ScanController& scan) {
        if (generation == scan.saveGeneration_) scan.saveScan();
    });
}

void ScanController::saveScan(std::function<void()> done) {
    // The photos go as a snapshot that shares the index's candidates; their list is made on the
    // store's thread, not here.
    std::optional<PhotoCandidates> photos;
    // Left absent if no photos were scanned, so that a reopened snapshot can tell this from a
    // library without photos.
    if (photosScanned_) photos = model_.photoList().photoIndex().photos;
    auto box = std::make_shared<Handoff<ScanCache::Snapshot>>(snapshot());
    auto weak = anchor_.weak();
    onCacheStore([box, photos = std::move(photos), weak, done = std::move(done)](ScanCacheStore& store) {
        if (auto taken = box->take()) {
            if (photos) taken->photos = std::vector<PhotoCandidate>(*photos);
            Handoff<ScanCache::Snapshot> ready(std::move(*taken));
            store.saveSnapshot(ready, ScanCacheStore::Probes::prune);
        }
        // Posted whether or not there was a snapshot to take, so a caller waiting on `done`, such
        // as the photo resolver between batches, goes on.
        weak.later([done](ScanController& scan) {
            scan.model_.refreshCacheStatus();
            if (done) done();
        });
    });
}

void ScanController::forgetLibrary() {
    // Makes a scan, progress report or cache read under way stale; its result is dropped when it
    // reaches the main thread.
    ++libraryGeneration_;
    // Disowns a save already scheduled, which would otherwise come due after clearCache and write
    // a file again.
    ++saveGeneration_;
    libraryObserver_.reset();
    // Cleared at once so that a new scan may start. It waits behind the old one, as libraryReader_
    // has a single thread.
    isScanning_ = isCheckingLibrary_ = isOpeningCache_ = hasLibrary_ = false;
    auditProgress_ = 0;
    auditMessage_.clear();
    photosScanned_ = false;
    photoScanComplete_ = true;
    skippedPhotos_ = {};
    photoChangeToken_.reset();
    // The saved scan is of the old library; after the saves already asked for, it goes.
    clearCache();
    stateChanged.emit();
}

void ScanController::clearCache(std::function<void(bool removed)> done) {
    auto weak = anchor_.weak();
    onCacheStore([weak, done = std::move(done)](ScanCacheStore& store) {
        const bool removed = store.clear();
        weak.later([removed, done](ScanController& scan) {
            scan.model_.refreshCacheStatus();
            if (done) done(removed);
        });
    });
}

} // namespace shrinkwell
