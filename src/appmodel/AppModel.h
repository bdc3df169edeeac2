#pragma once
// The one long-lived state object behind every window: it creates and owns the settings, the stores
// and the services of the back end at start-up, and publishes what the views show. Everything runs
// on the main thread; work handed elsewhere comes back through the main queue and does nothing once
// the model is gone.
#include "appmodel/AlbumBrowser.h"
#include "appmodel/Enqueuer.h"
#include "appmodel/EstimateFacts.h"
#include "appmodel/FieldRecopy.h"
#include "appmodel/ItemResolver.h"
#include "appmodel/LibraryChangeFollower.h"
#include "appmodel/LibraryDelta.h"
#include "appmodel/LibraryItemDeletion.h"
#include "appmodel/OriginalsDeletion.h"
#include "appmodel/PhotoRatioMeasurer.h"
#include "appmodel/PhotoRunChecker.h"
#include "appmodel/PhotoList.h"
#include "appmodel/PhotoStubResolver.h"
#include "appmodel/QueueableItems.h"
#include "appmodel/ScanController.h"
#include "appmodel/VideoList.h"
#include "appmodel/VideoProber.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/FolderJobGate.h"
#include "appmodel/library/LibraryJobGate.h"
#include "appmodel/library/RecentlyDeletedSpace.h"
#include "appmodel/preview/PreviewNavigator.h"
#include "jobs/MediaJobProcessor.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/PhotoLibraryAccess.h"
#include "lists/LocalLibrary.h"
#include "lists/MediaListModel.h"
#include "lists/MediaRowContext.h"
#include "model/media/MediaItem.h"
#include "model/media/MediaType.h"
#include "model/media/VideoCandidate.h"
#include "model/photos/PhotoAlbum.h"
#include "model/photos/PhotoGrouping.h"
#include "model/photos/PhotoIndex.h"
#include "model/settings/AppSettings.h"
#include "photo/estimate/PhotoEstimateStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/sensors/SystemSensors.h"
#include "queue/EncodeQueue.h"
#include "queue/ThermalGovernor.h"
#include "runtime/Dates.h"
#include "runtime/MadePaths.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/ScanCache.h"
#include "tools/Toolchain.h"
#include "video/estimate/store/EstimateStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell {

class OverviewStore;

class AppModel {
public:
    // What the saved scan cache holds: the date of the last scan, its videos and stored probes.
    using CacheStatus = ScanCacheStore::Status;

    struct Options {
        // The settings to use; none: settings over the standard user-defaults store, owned here.
        AppSettings* settings = nullptr;
        // The storage folder; none: the default one, and then the last album title is restored and
        // the output root's Temp folder cleaned.
        std::optional<std::filesystem::path> storageDirectory;
        // Where the last album title is read; none: the standard user-defaults store.
        UserDefaults* defaults = nullptr;
        // Locates the external tools; throws ToolError naming what is missing.
        std::function<Toolchain()> discoverTools = [] { return Toolchain::discover(); };
        // Opens the fan and temperature sensors; null when they cannot be read.
        std::function<std::shared_ptr<SystemSensors>()> openSensors = [] {
            return std::shared_ptr<SystemSensors>(SystemSensors::open());
        };
        // The wall clock of the dates the model records.
        std::function<TimePoint()> now = [] { return std::chrono::system_clock::now(); };
        QueueManager::Options queue = {};
        // The estimate store's way to find originals and make estimates; its workspace and
        // toolchain are set by the model.
        EstimateStore::Services estimateServices = {};
        PhotoSampler::Source photoSampleSource = PhotoSampler::librarySource();
        // Where folders are shown; none: the user's desktop session.
        Desktop* desktop = nullptr;
        // Opens the library the settings name before the authorization is first read (the
        // program's start does; tests that bring their own library leave it off).
        bool opensLibraryAtStart = false;
        // Free space of the volume a folder is on, for the photo run check.
        std::function<VolumeInfo(const std::filesystem::path&)> volume = [](const std::filesystem::path& folder) {
            return volumeOf(folder);
        };
        // How videos of the library are found on this computer and probed.
        VideoProber::Services probeServices = VideoProber::Services::live();
        // How the library's Recently Deleted is read and emptied.
        RecentlyDeletedSpace::Access recentlyDeleted = {};
    };

    // The default storage folder: "Shrinkwell" in the user's data folder.
    static std::filesystem::path defaultStorageDirectory();
    // The storage override: SHRINKWELL_STORAGE when it holds a path, made absolute against the
    // present working folder (so a child process or the file manager finds the same folder); an
    // empty value counts as unset.
    static std::optional<std::filesystem::path> storageOverride();
    // The program's start on the shared photo library: the override folder when set, else the
    // default one with its extra steps; the library the settings name is opened first.
    static std::unique_ptr<AppModel> launch(MainQueue& main);

    // Builds every store and service, in order; never fails. Scans nothing and starts no queue.
    AppModel(MainQueue& main, PhotoLibraryAccess library, Options options);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // --- Owned stores and services
    AppSettings& settings() { return *settings_; }
    const std::filesystem::path& storageDirectory() const { return storageDirectory_; }
    ScanCacheStore& cacheStore() { return *cacheStore_; }
    ThermalGovernor& governor() { return *governor_; }
    QueueManager& queue() { return *queue_; }
    // The processor behind the queue's gates.
    MediaJobProcessor& processor() { return *processor_; }
    // The job screens' model over the queue.
    JobsModel& jobs() { return *jobs_; }
    LocalLibrary& localLibrary() { return *localLibrary_; }
    EstimateStore& estimates() { return *estimates_; }
    PhotoEstimateStore& photoEstimates() { return *photoEstimates_; }
    // The overview's figures, kept between visits of the page; made on first use and gone with the
    // model, so a new model never meets the figures of an old one.
    OverviewStore& overviewStore();
    const PhotoLibraryAccess& library() const { return library_; }
    const std::optional<Toolchain>& toolchain() const { return toolchain_; }
    const std::optional<std::string>& launchAlbumTitle() const { return launchAlbumTitle_; }
    // Hands out the album title of the last session once.
    std::optional<std::string> takeLaunchAlbumTitle() { return std::exchange(launchAlbumTitle_, std::nullopt); }
    const std::optional<TimePoint>& queueRunStartedAt() const { return queueRunStartedAt_; }

    // --- Published state (main thread); each signal fires after its value changed
    using AuthorizationStatus = PhotoLibraryService::AuthorizationStatus;
    // Photos access as the views show it: read at start, then the answer the welcome screen got.
    AuthorizationStatus authorization() const { return authorization_; }
    bool isAuthorized() const { return authorization_ == AuthorizationStatus::authorized; }
    void setAuthorization(AuthorizationStatus status);
    // Why the last opening or creation of a library failed, as a sentence for the user. A failure
    // while a library is open leaves that library open.
    const std::optional<std::string>& libraryProblem() const { return libraryProblem_; }
    Signal<> authorizationChanged; // authorization or libraryProblem
    // The welcome screen's two commands. Both run off the main thread, then publish authorization
    // and libraryProblem; on success the folder becomes the settings' library. Opening never makes a
    // library (a missing or empty folder stays not determined); creating makes one in a missing or
    // empty folder and opens a library already there.
    // `done`, when given, runs on the main thread after the result was published, with whether the
    // library is open.
    using LibraryOpened = std::function<void(bool opened)>;
    void openLibrary(std::filesystem::path folder, LibraryOpened done = {});
    void createLibrary(std::filesystem::path folder, LibraryOpened done = {});
    // The folder the last opening or creation was asked for (absolute); empty before any.
    const std::filesystem::path& lastRequestedLibrary() const { return lastRequestedLibrary_; }
    // Opening or creating another library while one is open replaces everything the old one showed:
    // the lists, the albums, the Overview's figures and the saved scan go, and the new library is
    // scanned. Refused while the queue runs (the sentence says why); none when a change may go ahead.
    std::optional<std::string> libraryChangeProblem() const;
    // The library whose items the lists hold changed; sent after the old lists were emptied.
    Signal<> libraryChanged;
    const std::optional<std::string>& toolchainError() const { return toolchainError_; }
    const CacheStatus& cacheStatus() const { return cacheStatus_; }
    // The album both lists are limited to.
    const std::optional<PhotoAlbumContents>& albumContents() const { return albumContents_; }
    Signal<> toolchainChanged;
    Signal<> cacheStatusChanged;

    // --- Start-up operations
    // Locates the external tools; on failure the toolchain is none and the error says what is missing.
    void checkToolchain();
    // Reads what the saved scan holds off the main thread and publishes it when done.
    void refreshCacheStatus();
    // Hands quiet mode to the governor (off without a fan to read) and sets a running encoder's priority.
    void syncQuietSettings();

    // --- The video list: the candidates, the items built from them and the items shown
    VideoList& videoList() { return *videoList_; }
    const VideoList& videoList() const { return *videoList_; }
    // Limits both lists to an album's contents; equal contents change nothing.
    void setAlbumContents(std::optional<PhotoAlbumContents> contents);

    // --- The photo list: the index, the shown items and the statistics of all photos
    PhotoList& photoList() { return *photoList_; }
    const PhotoList& photoList() const { return *photoList_; }
    // Measures the photo savings ratios still missing while the photo library is shown.
    PhotoRatioMeasurer& photoRatioMeasurer() { return *ratioMeasurer_; }

    // --- Deleting: originals of finished jobs (also at the end of each queue run, when the jobs asked
    // for it), and items chosen in the browser. The lists follow the library at once after either.
    OriginalsDeletion& originalsDeletion() { return *originalsDeletion_; }
    const OriginalsDeletion& originalsDeletion() const { return *originalsDeletion_; }
    LibraryItemDeletion& libraryDeletion() { return *libraryDeletion_; }
    const LibraryItemDeletion& libraryDeletion() const { return *libraryDeletion_; }
    // What the library's Recently Deleted holds, read again whenever a library opens, something is
    // moved there, the library changes or the application becomes active; and its emptying.
    RecentlyDeletedSpace& recentlyDeleted() { return *recentlyDeleted_; }
    const RecentlyDeletedSpace& recentlyDeleted() const { return *recentlyDeleted_; }

    // --- Copying titles, captions and keywords again; the output folder
    FieldRecopy& fieldRecopy() { return *fieldRecopy_; }
    const FieldRecopy& fieldRecopy() const { return *fieldRecopy_; }
    void revealOutputFolder();
    // --- Queueing (the enqueuer and the photo run check publish the state with its signals)
    Enqueuer& enqueuer() { return *enqueuer_; }
    const Enqueuer& enqueuer() const { return *enqueuer_; }
    PhotoRunChecker& photoRunChecker() { return *photoRunChecker_; }
    const PhotoRunChecker& photoRunChecker() const { return *photoRunChecker_; }
    // What every list row needs besides its item, as it stands now.
    MediaRowContext rowContext() const;

    // --- Items and lists as the views take them
    // The item of a source: the one a list holds, else built from the library or the file off the
    // main thread. `done` runs on the main thread after the call returned, with none when the library
    // no longer has the asset; a file always gives an item, without facts when it cannot be read.
    void resolveItem(const MediaSource& source, ItemResolver::Done done);
    // The list a preview steps through; the opening list attaches itself.
    PreviewNavigator& previewNavigator() { return previewNavigator_; }
    enum class ListSource { photos, videos, localFiles };
    // Feeds a browser list its items (and the photo list's events) now and on every change, and a
    // fresh row context whenever the estimates, the queue, the settings, the video qualities or the
    // processed items change (the list throttles those). The list stays bound while the returned
    // connections live; drop them before the list.
    [[nodiscard]] std::vector<Connection> bindList(MediaListModel& list, ListSource source);

    // --- Photo size resolution (see PhotoStubResolver): reads the sizes of photos in the background
    PhotoStubResolver& photoResolver() { return *photoResolver_; }
    const PhotoStubResolver& photoResolver() const { return *photoResolver_; }

    // --- Library change tracking (see LibraryChangeFollower)
    LibraryChangeFollower& libraryFollower() { return *libraryFollower_; }
    // The shell calls this whenever the application becomes active: changes made meanwhile show up.
    void applicationDidBecomeActive();

    // --- Library scan and scan cache (see ScanController)
    ScanController& scan() { return *scan_; }
    const ScanController& scan() const { return *scan_; }
    // Photos per year in the whole library, as the last scan counted them.
    const std::optional<std::map<int, int>>& photoYearTotals() const { return photoYearTotals_; }
    void setPhotoYearTotals(std::optional<std::map<int, int>> totals);
    Signal<> photoYearTotalsChanged;

    // --- Video probing (see VideoProber)
    VideoProber& prober() { return *prober_; }
    const VideoProber& prober() const { return *prober_; }

    // --- Filters and albums (see AlbumBrowser)
    // Shows the video or the photo library; the photo items are rebuilt only when out of date.
    void setLibraryKind(MediaKind kind);
    // Always refilters, and probes what the new filter shows.
    void setResolutionFilter(ResolutionFilter filter);
    AlbumBrowser& albums() { return *albums_; }
    const AlbumBrowser& albums() const { return *albums_; }
    bool hasMP4Box() const { return toolchain_ && toolchain_->mp4box.has_value(); }

private:
    void installQueueHooks();
    // The end of a queue run: jobs that asked for it lose their originals.
    void moveFinishedOriginalsToRecentlyDeleted();
    // Hands the scan, the photo resolution and the change tracking each other's steps.
    void connectLibraryParts();
    // Makes the process note the work items it makes below `root` too, in the storage folder's record
    // of made paths, which the queue's start-up sweep removes by.
    void noteMadePathsUnder(std::filesystem::path root);
    void openLibraryAtStart();
    // The library in `folder` opened: it becomes the settings' library, and when it is another one
    // than the lists show, the lists start over from it.
    void adoptLibrary(const std::filesystem::path& folder);
    void forgetLibrary();
    void accessLibrary(std::filesystem::path folder,
                       std::function<PhotoLibraryService::AccessResult(const std::filesystem::path&)> access,
                       LibraryOpened done);
    void publishLibraryAccess(const PhotoLibraryService::AccessResult& result);
    // Makes the enqueuer and the photo run check and connects them to the queue and the lists.
    void wireQueueing();
    void subscribe();
    // Runs `action` on the main queue after a setting change altered what `read` gives.
    template <typename Read>
    void onSettingChange(Read read, std::function<void(AppModel&)> action);
    // Posts `work` to the main queue; it runs only while the model exists.
    void later(std::function<void(AppModel&)> work);

    MainQueue& main_;
    PhotoLibraryAccess library_;
    Options options_;

    AuthorizationStatus authorization_ = AuthorizationStatus::notDetermined;
    std::optional<std::string> libraryProblem_;
    std::filesystem::path lastRequestedLibrary_;
    // One thread, so requests answer in order; started by the pools' starter, so a request made on
    // the window's thread never starts or joins one.
    TaskPool libraryOpener_{1, "Shrinkwell.open"};
    std::optional<std::string> toolchainError_;
    std::optional<PhotoAlbumContents> albumContents_;
    std::optional<TimePoint> queueRunStartedAt_;
    CacheStatus cacheStatus_;
    std::optional<std::map<int, int>> photoYearTotals_;

    std::unique_ptr<UserDefaults> ownDefaults_;
    std::unique_ptr<AppSettings> ownSettings_;
    AppSettings* settings_ = nullptr;
    std::optional<std::string> launchAlbumTitle_;
    std::filesystem::path storageDirectory_;
    // Before the queue and the models that make work items, so it outlives them.
    std::vector<std::filesystem::path> madeRoots_;
    std::unique_ptr<MadePaths::Use> madePaths_;
    std::shared_ptr<ScanCacheStore> cacheStore_;
    std::shared_ptr<ThermalGovernor> governor_;
    std::unique_ptr<MediaJobProcessor> processor_;
    std::unique_ptr<LibraryJobGate> gate_;
    std::unique_ptr<FolderJobGate> folderGate_; // before the library's gate
    // The library the lists come from.
    std::filesystem::path shownLibrary_;
    std::unique_ptr<QueueManager> queue_;
    std::unique_ptr<JobsModel> jobs_;
    std::unique_ptr<LocalLibrary> localLibrary_;
    std::unique_ptr<EstimateStore> estimates_;
    std::unique_ptr<PhotoEstimateStore> photoEstimates_;
    std::unique_ptr<PhotoList> photoList_;
    std::unique_ptr<VideoList> videoList_;
    std::unique_ptr<Enqueuer> enqueuer_;
    std::unique_ptr<PhotoRunChecker> photoRunChecker_;
    std::optional<Toolchain> toolchain_;
    std::unique_ptr<PhotoStubResolver> photoResolver_;
    std::unique_ptr<LibraryChangeFollower> libraryFollower_;
    std::vector<Connection> observers_;
    std::unique_ptr<OriginalsDeletion> originalsDeletion_;
    std::unique_ptr<LibraryItemDeletion> libraryDeletion_;
    std::unique_ptr<RecentlyDeletedSpace> recentlyDeleted_;
    std::unique_ptr<FieldRecopy> fieldRecopy_;
    std::unique_ptr<ScanController> scan_;
    std::unique_ptr<ItemResolver> itemResolver_;
    PreviewNavigator previewNavigator_;
    // Lets the lists' row-context requests tell whether the model still exists.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::unique_ptr<VideoProber> prober_;
    std::unique_ptr<AlbumBrowser> albums_;
    std::unique_ptr<PhotoRatioMeasurer> ratioMeasurer_;
    std::unique_ptr<OverviewStore> overviewStore_;

    MainQueueAnchor<AppModel> anchor_{main_, *this};
};

} // namespace shrinkwell
