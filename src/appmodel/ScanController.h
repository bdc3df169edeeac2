#pragma once
// The application model's road from the photo library to its lists: library scans with progress,
// the cached scan opened at start, the probe results the cache still holds, and the scan cache
// saved a pause after the last change. State lives on the main thread; the library and the cache
// file are read and written on worker threads.
#include "library/browse/PhotoLibraryAccess.h"
#include "model/photos/PhotoScanPlan.h"
#include "runtime/Dates.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/ScanCache.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

// How a library scan shows itself: with its progress, or as a background check that shows only
// that the library is being checked.
enum class ScanMode : bool { shown, background };

class ScanController {
public:
    // Steps of other parts of the model that a scan takes; each does nothing until its owner sets it.
    struct Steps {
        std::function<void()> refreshProcessed = [] {};
        std::function<void()> measurePhotosIfNeeded = [] {};
        // Drops the photo resolution under way and what it still had to do.
        std::function<void()> cancelPhotoResolution = [] {};
        std::function<void(std::vector<PhotoStub>)> enqueuePhotoResolution = [](std::vector<PhotoStub>) {};
        std::function<void()> refreshFromLibrary = [] {};
        std::function<void()> libraryDidChange = [] {};
        std::function<bool()> libraryRefreshQueued = [] { return false; };
    };

    // The pause between the last change and the save of the scan cache.
    static constexpr std::chrono::seconds saveDelay{5};
    // A snapshot of this stub and video-rule kind or later can be followed by its change token. Kind 3
    // stubs carry the bytes of every file of an asset (an edit's data, an edited clip's camera
    // original): an older cache is read once more in the background, so no figure stays short.
    static constexpr int currentVersion = 3;

    ScanController(AppModel& model, MainQueue& main, std::shared_ptr<ScanCacheStore> store,
                   std::function<TimePoint()> now);
    ~ScanController();
    ScanController(const ScanController&) = delete;
    ScanController& operator=(const ScanController&) = delete;

    Steps steps;

    // --- Published state (main thread); stateChanged fires after any of it changed
    bool isScanning() const { return isScanning_; }
    bool isCheckingLibrary() const { return isCheckingLibrary_; }
    bool isOpeningCache() const { return isOpeningCache_; }
    bool hasLibrary() const { return hasLibrary_; }
    double auditProgress() const { return auditProgress_; }
    const std::string& auditMessage() const { return auditMessage_; }
    Signal<> stateChanged;

    // --- What the scan cache keeps besides the lists (main thread)
    bool photosScanned() const { return photosScanned_; }
    bool photoScanComplete() const { return photoScanComplete_; }
    void setPhotoScanComplete(bool complete) { photoScanComplete_ = complete; }
    const PhotoScanPlan::SetAside& skippedPhotos() const { return skippedPhotos_; }
    void setSkippedPhotos(PhotoScanPlan::SetAside skipped) { skippedPhotos_ = std::move(skipped); }
    // The library's change token of the last scan; absent when changes cannot be followed from it.
    const std::optional<std::string>& photoChangeToken() const { return photoChangeToken_; }
    void setPhotoChangeToken(std::optional<std::string> token) { photoChangeToken_ = std::move(token); }
    bool isObservingLibrary() const { return static_cast<bool>(libraryObserver_); }

    // --- Operations (main thread)
    // Reads every video and photo of the library in the background and adopts the result. At most
    // one scan runs, others are dropped.
    void startAudit(ScanMode mode);
    // Shows the saved scan at once, then follows the library from it.
    void openCachedScanIfAvailable();
    void syncWithLibrary();
    void startObservingLibrary();
    // Gives the candidates the probe results the cache holds for their present files, then `done`.
    void applyCachedProfiles(std::function<void()> done = {});
    // Takes over a scan's photos; returns the stubs still to resolve.
    std::vector<PhotoStub> adoptPhotos(PhotoScanPlan::Reconciled reconciled);
    // Another library replaces the one scanned: a scan or cache read under way is dropped, the old
    // library is no longer followed, everything it kept is forgotten and its saved scan deleted.
    void forgetLibrary();
    // Deletes the cache file; the lists stay as they are. `done` hears on the main thread whether the
    // file is gone.
    void clearCache(std::function<void(bool removed)> done = {});
    // Saves the scan `saveDelay` after the last call.
    void scheduleSave();
    // Saves the scan now, in the background; `done` runs on the main thread afterwards.
    void saveScan(std::function<void()> done = {});

    // The scan as the cache keeps it.
    ScanCache::Snapshot snapshot() const;
    // Whether a saved scan is worth showing at all.
    static bool isUsable(const ScanCache::Snapshot& snapshot);
    // Runs `work` on the cache's own worker, after every cache operation asked for before it.
    void onCacheStore(std::function<void(ScanCacheStore&)> work);

private:
    struct Result {
        std::optional<std::string> token;
        std::vector<VideoCandidate> videos;
        PhotoScanPlan::Reconciled reconciled;
        std::map<int, int> yearTotals;
    };

    bool authorized() const;
    void report(int done, int total, const char* label);
    void adopt(Result result);
    void finishScan(std::vector<PhotoStub> pending);
    void openSnapshot(ScanCache::Snapshot snapshot, PhotoIndex index);

    AppModel& model_;
    std::shared_ptr<ScanCacheStore> store_;
    std::function<TimePoint()> now_;

    bool isScanning_ = false;
    bool isCheckingLibrary_ = false;
    bool isOpeningCache_ = false;
    bool hasLibrary_ = false;
    double auditProgress_ = 0;
    std::string auditMessage_;
    bool photosScanned_ = false;
    bool photoScanComplete_ = true;
    PhotoScanPlan::SetAside skippedPhotos_;
    std::optional<std::string> photoChangeToken_;
    std::shared_ptr<void> libraryObserver_;
    // Each scheduled save carries the count at its scheduling; only the latest one saves.
    std::uint64_t saveGeneration_ = 0;
    // Counts the libraries scanned: what was read for an earlier one is dropped.
    std::uint64_t libraryGeneration_ = 0;

    MainQueueAnchor<ScanController> anchor_;
    // The cache file is read and written one operation at a time, in the order asked.
    TaskPool cacheWorker_{1, "Swell.cache"};
    TaskPool libraryReader_{1, "Swell.audit"};
};

} // namespace shrinkwell
