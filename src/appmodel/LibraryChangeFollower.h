#pragma once
// Keeps the model's lists in step with the photo library after a scan, without scanning again: a
// change notification is followed 1.5 seconds later by one refresh that reads only what changed since
// the stored change token and merges it. Up to 300 changed photos are read in one batch, more go to
// the background resolution; photos entering or leaving the visible photo list are edited into it
// as they come, and a whole rebuild, where one is due, is published at most once every 10 seconds.
// Main thread only, apart from the worker that reads the library.
#include "appmodel/LibraryDelta.h"
#include "model/photos/PhotoScanPlan.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/TaskPool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

class LibraryChangeFollower {
public:
    // What the follower reads and asks of the library scan and the other parts of the model; each
    // does nothing (or answers "no library") until its owner sets it.
    struct Steps {
        std::function<bool()> hasLibrary = [] { return false; };
        std::function<bool()> isScanning = [] { return false; };
        std::function<bool()> isCheckingLibrary = [] { return false; };
        std::function<bool()> photosScanned = [] { return false; };
        std::function<std::optional<std::string>()> photoChangeToken = [] { return std::optional<std::string>(); };
        std::function<void(std::optional<std::string>)> setPhotoChangeToken = [](std::optional<std::string>) {};
        std::function<PhotoScanPlan::SetAside()> skippedPhotos = [] { return PhotoScanPlan::SetAside{}; };
        std::function<void(PhotoScanPlan::SetAside)> setSkippedPhotos = [](PhotoScanPlan::SetAside) {};
        std::function<void()> startBackgroundScan = [] {};
        // Gives the candidates the probes the scan cache holds for them, then runs its argument.
        std::function<void(std::function<void()>)> applyCachedProfiles = [](std::function<void()> done) {
            if (done) done();
        };
        std::function<void()> startProfiling = [] {};
        std::function<void()> scheduleSave = [] {};
        std::function<void()> refreshAlbums = [] {};
    };

    static constexpr std::chrono::milliseconds changePause{1500};
    static constexpr std::chrono::seconds structurePause{10};
    // More changed photos than this wait behind placeholders for the background resolution.
    static constexpr std::size_t batchLimit = 300;

    LibraryChangeFollower(AppModel& model, MainQueue& main);
    ~LibraryChangeFollower();
    LibraryChangeFollower(const LibraryChangeFollower&) = delete;
    LibraryChangeFollower& operator=(const LibraryChangeFollower&) = delete;

    Steps steps;

    bool refreshQueued() const { return refreshQueued_; }
    bool isRefreshing() const { return refreshing_; }

    // Every change notification restarts the pause; its end refreshes once and reloads the albums.
    void libraryDidChange();
    // Starts one refresh, or marks one as wanted while a scan, a check or a refresh goes on.
    void refreshFromLibrary();
    // Merges a delta into the model, then runs `done` (at once, or after the reads it waits for).
    void applyDelta(LibraryDelta delta, std::function<void()> done);
    // Marks the photo list's structure as changed; publishes it now or 10 seconds after the last time.
    void publishLibraryStructure();
    // Rebuilds the photo list when a change waits and neither the video list nor a resolution is shown.
    void publishDirtyStructure();

private:
    struct PhotoMerge;
    void deltaRead(std::optional<LibraryDelta> delta);
    enum class VideosChanged : bool { no, yes };
    void mergePhotos(const LibraryDelta& delta, VideosChanged videos, std::function<void()> done);
    void batchResolved(std::vector<PhotoStub> stubs, std::vector<std::optional<PhotoCandidate>> photos,
                       std::vector<MediaItem> left, std::optional<std::string> token, std::function<void()> done);
    // Photos that entered or left the shown list: edited in, or a rebuild when one is due anyway.
    void showPhotoChanges(std::vector<MediaItem> entered, const std::vector<MediaItem>& left);
    void advanceToken(const std::optional<std::string>& token);
    void structurePauseEnded(std::uint64_t timer);

    AppModel& model_;
    std::uint64_t pause_ = 0; // counts notifications: only the last pause refreshes
    bool refreshing_ = false;
    bool refreshQueued_ = false;
    bool structureWaiting_ = false; // a publication waits for the pause to end
    bool structureCooling_ = false; // less than 10 seconds since the last publication
    std::uint64_t structureTimer_ = 0;
    MainQueueAnchor<LibraryChangeFollower> anchor_;
    TaskPool worker_{1, "Shrinkwell.sync"};
};

} // namespace shrinkwell
