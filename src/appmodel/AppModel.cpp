#include "appmodel/AppModel.h"

#include "appmodel/HDRBitCheck.h"
#include "appmodel/OutputFolderReveal.h"
#include "appmodel/overview/OverviewStore.h"
#include "runtime/HomeFolder.h"
#include "runtime/TemporaryFiles.h"
#include "video/estimate/RoughEstimate.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <utility>

namespace shrinkwell {

namespace {

std::optional<Toolchain> discoverQuietly() {
    try {
        return Toolchain::discover();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What the program writes is never the user's media: its copies and archived originals, which carry
// no copy marker, would otherwise be listed and queued again.
void excludeOutputFolders(LocalLibrary& library, const AppSettings& settings) {
    library.setExcludedFolders({settings.outputRoot(), settings.originalsDirectory(), settings.compressedDirectory(),
                                settings.temporaryDirectory()});
}

// Start-up cleans only the folders the settings name now, never ones a queue file names: the work
// folders (the private one and the output root's Temp) and the output folders, by the settings'
// journal.
QueueManager::Options withOwnedFolders(QueueManager::Options options, const AppSettings& settings) {
    if (options.workRoots.empty()) options.workRoots.push_back(QueueManager::defaultWorkRoot());
    options.workRoots.push_back(settings.temporaryDirectory());
    for (auto folder : {settings.outputRoot(), settings.compressedDirectory(), settings.originalsDirectory()})
        options.outputFolders.push_back(std::move(folder));
    options.settingsFolders = settings.jobFolders();
    return options;
}

} // namespace

std::filesystem::path AppModel::defaultStorageDirectory() { return dataFolder() / "Shrinkwell"; }

std::optional<std::filesystem::path> AppModel::storageOverride() {
    const char* value = std::getenv("SHRINKWELL_STORAGE");
    if (!value || !*value) return std::nullopt;
    std::error_code unresolved; // no working folder: the path stays as given
    auto folder = std::filesystem::absolute(value, unresolved);
    return (unresolved ? std::filesystem::path(value) : folder).lexically_normal();
}

std::unique_ptr<AppModel> AppModel::launch(MainQueue& main) {
    Options options;
    options.storageDirectory = storageOverride();
    options.opensLibraryAtStart = true;
    // Thousands of queued jobs take a second to read: the window comes first.
    options.queue.loadOnWorker = true;
    return std::make_unique<AppModel>(main, PhotoLibraryAccess::live(), std::move(options));
}

AppModel::AppModel(MainQueue& main, PhotoLibraryAccess library, Options options)
    : main_(main), library_(std::move(library)), options_(std::move(options)) {
    // Quiet mode works only where the fan speed can be read.
    std::shared_ptr<SystemSensors> sensors = options_.openSensors ? options_.openSensors() : nullptr;
    governor_ = std::make_shared<ThermalGovernor>(std::move(sensors));

    if (options_.settings) {
        settings_ = options_.settings;
    } else {
        ownDefaults_ = std::make_unique<UserDefaults>(UserDefaults::standardFile());
        ownSettings_ = std::make_unique<AppSettings>(*ownDefaults_);
        settings_ = ownSettings_.get();
    }
    if (options_.opensLibraryAtStart) openLibraryAtStart();
    if (library_.isAuthorized && library_.isAuthorized()) authorization_ = AuthorizationStatus::authorized;

    const bool defaultStart = !options_.storageDirectory.has_value();
    if (defaultStart) {
        UserDefaults* defaults = options_.defaults ? options_.defaults : ownDefaults_.get();
        std::unique_ptr<UserDefaults> standard;
        if (!defaults) {
            standard = std::make_unique<UserDefaults>(UserDefaults::standardFile());
            defaults = standard.get();
        }
        launchAlbumTitle_ = defaults->string("photoAlbum");
    }

    storageDirectory_ = options_.storageDirectory.value_or(defaultStorageDirectory());
    std::error_code ignored;
    std::filesystem::create_directories(storageDirectory_, ignored);
    // Before anything could make a work item in the output root, which may be the user's home folder.
    noteMadePathsUnder(settings_->outputRoot());

    cacheStore_ = std::make_shared<ScanCacheStore>(ScanCache{storageDirectory_ / "scan-cache.json"});

    // The queue's jobs and the processor's removals share one run's locks: the processor's own
    // hold must never count as another run's.
    auto queueOptions = withOwnedFolders(options_.queue, *settings_);
    if (!queueOptions.journalLocks) queueOptions.journalLocks = std::make_shared<JournalLocks>();
    processor_ = std::make_unique<MediaJobProcessor>(discoverQuietly, governor_,
                                                     MediaJobProcessor::Options{.journalLocks = queueOptions.journalLocks});
    gate_ = std::make_unique<LibraryJobGate>(*processor_);
    shownLibrary_ = settings_->photoLibraryFolder();
    gate_->setOpenLibrary(shownLibrary_.string());
    folderGate_ = std::make_unique<FolderJobGate>(*gate_, settings_->jobFolders());
    queue_ = std::make_unique<QueueManager>(QueueStore{storageDirectory_ / "queue.json"}, *folderGate_, governor_.get(),
                                            main_, std::move(queueOptions));
    queue_->photoConcurrency = PhotoRunChecker::concurrency;
    jobs_ = std::make_unique<JobsModel>(
        *queue_, JobsModel::Services{.copyFieldsAgain = [this](const std::set<std::string>& ids) { fieldRecopy().copyAgain(ids); },
                                     .compressAgain = [this](const std::set<std::string>& ids) { enqueuer().compressAgain(ids); }});

    localLibrary_ = std::make_unique<LocalLibrary>(storageDirectory_ / "local-files.json", main_);
    excludeOutputFolders(*localLibrary_, *settings_);

    auto services = options_.estimateServices;
    services.toolchain = discoverQuietly;
    services.workspace = [this] { return Workspace(settings_->outputRoot()); };
    estimates_ = std::make_unique<EstimateStore>(storageDirectory_ / "estimates.json", main_, std::move(services));
    photoEstimates_ = std::make_unique<PhotoEstimateStore>(storageDirectory_ / "photo-estimates.json", main_,
                                                           options_.photoSampleSource);
    photoList_ = std::make_unique<PhotoList>(*this, main_);
    videoList_ = std::make_unique<VideoList>(*this, main_);
    scan_ = std::make_unique<ScanController>(*this, main_, cacheStore_, options_.now);
    prober_ = std::make_unique<VideoProber>(*this, *scan_, main_, options_.probeServices);
    albums_ = std::make_unique<AlbumBrowser>(*this, main_);
    ratioMeasurer_ = std::make_unique<PhotoRatioMeasurer>(*this, main_);
    itemResolver_ = std::make_unique<ItemResolver>(
        main_, ItemResolver::Services{library_.lookup, options_.discoverTools, options_.probeServices.probe, options_.now});

    recentlyDeleted_ = std::make_unique<RecentlyDeletedSpace>(
        main_, options_.recentlyDeleted,
        [this](const std::set<std::string>& identifiers) { return DeletionSummary::lostFilesOfItems(queue_->jobs(), identifiers); });
    const auto followDeletion = [this] {
        libraryFollower_->refreshFromLibrary();
        recentlyDeleted_->refresh();
    };
    originalsDeletion_ = std::make_unique<OriginalsDeletion>(main_, *queue_, library_.deleteAssets, options_.now, followDeletion);
    libraryDeletion_ = std::make_unique<LibraryItemDeletion>(main_, *queue_, library_.deleteAssets, options_.now, followDeletion);
    fieldRecopy_ = std::make_unique<FieldRecopy>(main_, *queue_, options_.now);

    photoResolver_ = std::make_unique<PhotoStubResolver>(*this, main_);
    libraryFollower_ = std::make_unique<LibraryChangeFollower>(*this, main_);
    connectLibraryParts();

    installQueueHooks();
    subscribe();
    wireQueueing();
    checkToolchain();
    refreshCacheStatus();
    recentlyDeleted_->refresh();
}

AppModel::~AppModel() {
    // The overview's store reads the model while it works; it goes first.
    overviewStore_.reset();
    anchor_.release();
    alive_.reset();
    libraryOpener_.shutdown();
    // The queue's hooks are called, never posted: they must find nothing to do from here on.
    queue_->willStart = nullptr;
    queue_->didStop = nullptr;
    queue_->currentFolders = nullptr;
    observers_.clear();
    albums_.reset();
    prober_.reset();
    scan_.reset();
    // The queue stops its jobs before the processor and the governor it uses go away.
    jobs_.reset();
    queue_.reset();
    photoList_.reset();
}

OverviewStore& AppModel::overviewStore() {
    if (!overviewStore_) overviewStore_ = std::make_unique<OverviewStore>(main_, *this);
    return *overviewStore_;
}

void AppModel::installQueueHooks() {
    queue_->currentFolders = [this] { return settings_->jobFolders(); };
    queue_->willStart = [this] {
        queueRunStartedAt_ = options_.now();
        syncQuietSettings();
    };
    queue_->didStop = [this] {
        moveFinishedOriginalsToRecentlyDeleted();
        // Album changes held back during the run are read once it has ended.
        if (albums_->refreshQueued()) albums().refreshAlbums();
    };
}

void AppModel::connectLibraryParts() {
    auto& scanSteps = scan_->steps;
    scanSteps.refreshProcessed = [this] { enqueuer().refreshProcessed(); };
    scanSteps.measurePhotosIfNeeded = [this] { photoRatioMeasurer().measureIfNeeded(MeasureAgain::no); };
    scanSteps.cancelPhotoResolution = [this] { photoResolver_->cancel(); };
    scanSteps.enqueuePhotoResolution = [this](std::vector<PhotoStub> stubs) { photoResolver_->enqueue(std::move(stubs)); };
    scanSteps.refreshFromLibrary = [this] { libraryFollower_->refreshFromLibrary(); };
    scanSteps.libraryDidChange = [this] { libraryFollower_->libraryDidChange(); };
    scanSteps.libraryRefreshQueued = [this] { return libraryFollower_->refreshQueued(); };

    auto& resolve = photoResolver_->steps;
    resolve.setPhotoScanComplete = [this](bool complete) { scan_->setPhotoScanComplete(complete); };
    resolve.skippedPhotos = [this] { return scan_->skippedPhotos(); };
    resolve.setSkippedPhotos = [this](PhotoScanPlan::SetAside skipped) { scan_->setSkippedPhotos(std::move(skipped)); };
    resolve.saveScan = [this](std::function<void()> done) { scan().saveScan(std::move(done)); };
    resolve.measurePhotosIfNeeded = [this] { photoRatioMeasurer().measureIfNeeded(MeasureAgain::no); };

    auto& follow = libraryFollower_->steps;
    follow.hasLibrary = [this] { return scan_->hasLibrary(); };
    follow.isScanning = [this] { return scan_->isScanning(); };
    follow.isCheckingLibrary = [this] { return scan_->isCheckingLibrary(); };
    follow.photosScanned = [this] { return scan_->photosScanned(); };
    follow.photoChangeToken = [this] { return scan_->photoChangeToken(); };
    follow.setPhotoChangeToken = [this](std::optional<std::string> token) { scan_->setPhotoChangeToken(std::move(token)); };
    follow.skippedPhotos = resolve.skippedPhotos;
    follow.setSkippedPhotos = resolve.setSkippedPhotos;
    follow.startBackgroundScan = [this] { scan().startAudit(ScanMode::background); };
    follow.applyCachedProfiles = [this](std::function<void()> done) { scan_->applyCachedProfiles(std::move(done)); };
    follow.startProfiling = [this] { prober().start(); };
    follow.scheduleSave = [this] { scan().scheduleSave(); };
    follow.refreshAlbums = [this] {
        albums().refreshAlbums();
        recentlyDeleted_->refresh(); // another program may have emptied it
    };
}

void AppModel::applicationDidBecomeActive() {
    later([](AppModel& model) {
        model.libraryFollower().refreshFromLibrary();
        model.recentlyDeleted().refresh();
    });
}

void AppModel::noteMadePathsUnder(std::filesystem::path root) {
    madeRoots_.push_back(std::move(root));
    madePaths_.reset(); // a Use gives back the record it replaced: the older one goes first
    madePaths_ = std::make_unique<MadePaths::Use>(std::make_shared<MadePaths>(MadePaths::fileIn(storageDirectory_), madeRoots_));
}

void AppModel::later(std::function<void(AppModel&)> work) { anchor_.later(std::move(work)); }

template <typename Read>
void AppModel::onSettingChange(Read read, std::function<void(AppModel&)> action) {
    // Settings announce every assignment, equal values too: only a real change runs the reaction,
    // in a turn of its own, and a burst of changes before that turn runs it once.
    struct Watch {
        std::decay_t<decltype(read(*settings_))> last;
        bool posted = false;
    };
    auto watch = std::make_shared<Watch>(Watch{read(*settings_)});
    observers_.push_back(settings_->changed.connect([this, read, watch, action](std::string_view) {
        auto value = read(*settings_);
        if (value == watch->last) return;
        watch->last = std::move(value);
        if (std::exchange(watch->posted, true)) return;
        later([watch, action](AppModel& model) {
            watch->posted = false;
            action(model);
        });
    }));
}

void AppModel::subscribe() {
    onSettingChange([](const AppSettings& s) { return s.outputRoot(); }, [](AppModel& model) {
        excludeOutputFolders(*model.localLibrary_, *model.settings_);
        model.folderGate_->setFolders(model.settings_->jobFolders());
        // Work still under way in the earlier root keeps noting what it makes there.
        model.noteMadePathsUnder(model.settings_->outputRoot());
    });
    onSettingChange([](const AppSettings& s) { return s.minLongestSide(); },
                    [](AppModel& model) { model.videoList().refilterVideoItems(); });
    onSettingChange([](const AppSettings& s) { return std::pair(s.includePNG(), s.includeRAW()); },
                    [](AppModel& model) {
                        if (model.settings_->libraryKind() != MediaKind::video) model.photoList().refreshPhotoItems();
                        model.photoList().schedulePhotoDerived();
                    });
    // The photo statistics read the group ratios of the present quality alone, never a photo's
    // exact estimate; a pass regroups the whole library, so only a real change of those ratios
    // asks for one (a measuring run announces every quality it measured).
    auto derivedRatios = std::make_shared<std::optional<std::pair<PhotoQuality, MediaRowContext::GroupRatios>>>();
    observers_.push_back(photoEstimates_->ratiosChanged.connect([this, derivedRatios] {
        const PhotoQuality quality = settings_->photoQuality();
        auto ratios = std::pair(quality, photoEstimates_->groupRatios(quality));
        if (*derivedRatios == ratios) return;
        *derivedRatios = std::move(ratios);
        later([](AppModel& model) { model.photoList().schedulePhotoDerived(); });
    }));
    onSettingChange([](const AppSettings& s) { return s.photoQuality(); },
                    [](AppModel& model) {
                        model.photoRatioMeasurer().measureIfNeeded(MeasureAgain::no);
                        model.photoList().schedulePhotoDerived();
                    });
    onSettingChange([](const AppSettings& s) { return s.photoResolution(); },
                    [](AppModel& model) { model.photoList().schedulePhotoDerived(); });
}

void AppModel::setPhotoYearTotals(std::optional<std::map<int, int>> totals) {
    if (totals == photoYearTotals_) return;
    photoYearTotals_ = std::move(totals);
    photoYearTotalsChanged.emit();
}

void AppModel::setAuthorization(AuthorizationStatus status) {
    if (status == authorization_) return;
    authorization_ = status;
    authorizationChanged.emit();
}

// Before the window shows: a library the settings name that is not there (an unmounted drive) is
// reported, never replaced; the default library not made yet is simply a first start.
void AppModel::openLibraryAtStart() {
    if (!library_.openLibrary) return;
    auto result = library_.openLibrary(settings_->photoLibraryFolder());
    if (result.status == AuthorizationStatus::notDetermined && settings_->photoLibraryPath().empty())
        result.problem.reset();
    authorization_ = result.status;
    libraryProblem_ = std::move(result.problem);
}

void AppModel::openLibrary(std::filesystem::path folder, LibraryOpened done) {
    accessLibrary(std::move(folder), library_.openLibrary, std::move(done));
}

void AppModel::createLibrary(std::filesystem::path folder, LibraryOpened done) {
    accessLibrary(std::move(folder), library_.createLibrary, std::move(done));
}

void AppModel::accessLibrary(std::filesystem::path folder,
                             std::function<PhotoLibraryService::AccessResult(const std::filesystem::path&)> access,
                             LibraryOpened done) {
    if (!access) return;
    if (libraryChangeProblem()) { // the windows say why before they ask for a folder
        if (done) later([done](AppModel&) { done(false); });
        return;
    }
    std::error_code unresolved;
    if (auto absolute = std::filesystem::absolute(folder, unresolved); !unresolved) folder = absolute.lexically_normal();
    lastRequestedLibrary_ = folder;
    // A library on a slow or sleeping drive can take a while: never on the main thread. Requests
    // answer in order, and none outlives the model.
    libraryOpener_.submit([weak = anchor_.weak(), folder = std::move(folder), access = std::move(access),
                           done = std::move(done)](std::stop_token) {
        auto result = access(folder);
        weak.later([folder, result, done](AppModel& model) {
            const bool opened = result.status == AuthorizationStatus::authorized;
            const bool wasShowing = model.isAuthorized();
            const bool changes = opened && folder != model.shownLibrary_;
            if (opened) model.adoptLibrary(folder);
            model.recentlyDeleted().refresh(); // the shared library may be another one now
            if (opened || !wasShowing) {
                model.publishLibraryAccess(result);
            } else { // the library already open stays open; only the reason is published
                model.libraryProblem_ = result.problem;
                model.authorizationChanged.emit();
            }
            // A library chosen in place of one already shown is read at once, as its lists went.
            if (changes && wasShowing && !model.toolchainError_) model.scan().startAudit(ScanMode::shown);
            if (done) done(opened);
        });
    });
}

std::optional<std::string> AppModel::libraryChangeProblem() const {
    // A running job reads and writes the library open now: it must not change under it.
    if (!isAuthorized() || (!queue_->isActive() && queue_->count(JobStatus::running) == 0)) return std::nullopt;
    return "The library cannot be changed while the queue runs. Pause the queue, let the running jobs end, then "
           "choose the library again.";
}

void AppModel::adoptLibrary(const std::filesystem::path& folder) {
    settings_->setPhotoLibraryPath(folder.string());
    gate_->setOpenLibrary(folder.string());
    if (folder == shownLibrary_) return;
    shownLibrary_ = folder;
    forgetLibrary();
}

void AppModel::forgetLibrary() {
    prober().cancel();
    photoResolver_->cancel();
    if (photoRunChecker().pending()) photoRunChecker().dismiss();
    scan_->forgetLibrary();
    albums().selectAlbum(std::nullopt);
    videoList().setCandidates({});
    videoList().rebuildVideoItemsNow();
    photoList().setPhotoIndex({});
    setPhotoYearTotals(std::nullopt);
    photoList().refreshPhotoItems();
    photoList().schedulePhotoDerived();
    albums().refreshAlbums();
    libraryChanged.emit();
}

void AppModel::publishLibraryAccess(const PhotoLibraryService::AccessResult& result) {
    if (result.status == authorization_ && result.problem == libraryProblem_) return;
    authorization_ = result.status;
    libraryProblem_ = result.problem;
    authorizationChanged.emit();
}

void AppModel::checkToolchain() {
    try {
        toolchain_ = options_.discoverTools();
        toolchainError_.reset();
    } catch (const std::exception& failure) {
        toolchain_.reset();
        toolchainError_ = failure.what();
    }
    toolchainChanged.emit();
}

void AppModel::refreshCacheStatus() {
    // The scan cache can be large and a save holds it while it writes: it is read on the cache's own
    // worker after the saves asked for before, never on the main thread and never waited for there.
    scan_->onCacheStore([weak = anchor_.weak()](ScanCacheStore& store) {
        auto status = store.status();
        weak.later([status](AppModel& model) {
            model.cacheStatus_ = status;
            model.cacheStatusChanged.emit();
        });
    });
}

void AppModel::syncQuietSettings() {
    QuietSettings quiet;
    quiet.enabled = settings_->quietMode() && governor_->hasFan();
    quiet.fanLimitRPM = static_cast<int>(settings_->quietFanLimit());
    governor_->configure(quiet);
}

void AppModel::moveFinishedOriginalsToRecentlyDeleted() {
    if (!queueRunStartedAt_) return;
    // Limited access is not enough to move anything out of the library.
    if (!library_.isAuthorized || !library_.isAuthorized()) return;
    originalsDeletion_->moveFinished(*queueRunStartedAt_);
}

// --- The output folder

void AppModel::revealOutputFolder() {
    Desktop& desktop = options_.desktop ? *options_.desktop : Desktop::session();
    desktop.openFolder(OutputFolderReveal::folder(*settings_));
}

// --- The lists' filters

void AppModel::setAlbumContents(std::optional<PhotoAlbumContents> contents) {
    if (contents == albumContents_) return;
    albumContents_ = std::move(contents);
    videoList().refilterVideoItems();
    if (settings_->libraryKind() != MediaKind::video) photoList().refreshPhotoItems();
    photoList().schedulePhotoDerived();
}

void AppModel::setLibraryKind(MediaKind kind) {
    if (kind == settings_->libraryKind()) return;
    settings_->setLibraryKind(kind);
    if (kind != MediaKind::video && photoList_->needsRebuild()) photoList_->refreshPhotoItems();
    photoRatioMeasurer().measureIfNeeded(MeasureAgain::no);
}

void AppModel::setResolutionFilter(ResolutionFilter filter) {
    settings_->setResolutionFilter(filter);
    videoList().refilterVideoItems();
    if (settings_->deepAudit() && scan_->hasLibrary()) prober().start();
}

// --- Handing items to the preview and binding the browser lists.

namespace {

std::optional<MediaItem> itemOf(const std::vector<MediaItem>& items, const MediaSource& source) {
    for (const auto& item : items)
        if (item.source == source) return item;
    return std::nullopt;
}

} // namespace

void AppModel::resolveItem(const MediaSource& source, ItemResolver::Done done) {
    auto known = itemOf(videoList_->videoItems(), source);
    if (!known) known = itemOf(localLibrary_->items(), source);
    if (!known && source.isPhotos() && scan_->photosScanned())
        if (const PhotoIndex& index = photoList_->photoIndex(); index.positions.contains(source.value))
            known = MediaItem(index.photos.at(index.positions.at(source.value)));
    if (!known) {
        itemResolver_->resolve(source, std::move(done));
        return;
    }
    later([item = std::move(*known), done = std::move(done)](AppModel&) { done(item); });
}

std::vector<Connection> AppModel::bindList(MediaListModel& list, ListSource source) {
    std::vector<Connection> bound;
    switch (source) {
    case ListSource::photos:
        list.setItems(photoList_->filteredPhotoItems());
        bound.push_back(photoList_->filteredPhotoItemsChanged.connect([this, &list] {
            if (!photoList_->itemsEdited()) list.setItems(photoList_->filteredPhotoItems());
        }));
        bound.push_back(photoList_->photoListEvents.connect([&list](const MediaListEvent& event) { list.handle(event); }));
        break;
    case ListSource::videos:
        list.setItems(videoList_->filteredVideoItems());
        bound.push_back(videoList_->filteredVideoItemsChanged.connect(
            [this, &list] { list.setItems(videoList_->filteredVideoItems()); }));
        break;
    case ListSource::localFiles:
        list.setItems(localLibrary_->items());
        bound.push_back(localLibrary_->filesChanged.connect([this, &list] { list.setItems(localLibrary_->items()); }));
        break;
    }

    // The list may ask after the model is gone (its throttle ends later); it then gets an empty context.
    auto context = [this, alive = std::weak_ptr(alive_)] { return alive.expired() ? MediaRowContext{} : rowContext(); };
    auto changed = [&list, context](const auto&...) { list.contextSourcesChanged(context); };
    for (Signal<>* source : {&estimates_->estimatesChanged, &estimates_->statesChanged, &photoEstimates_->ratiosChanged,
                             &photoEstimates_->exactChanged, &enqueuer_->videoQualitiesChanged,
                             &enqueuer_->processedIdentifiersChanged})
        bound.push_back(source->connect(changed));
    bound.push_back(queue_->jobsChanged.connect(changed));
    bound.push_back(settings_->changed.connect(changed));
    list.setContext(rowContext());
    return bound;
}

// --- Making and connecting the queueing collaborators.

void AppModel::wireQueueing() {
    enqueuer_ = std::make_unique<Enqueuer>(*settings_, *queue_, main_);

    PhotoRunChecker::Services services;
    services.rowContext = [this] { return rowContext(); };
    services.locality = library_.locality;
    services.volume = options_.volume;
    services.enqueueNow = [this](std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                                 std::optional<PhotoQuality> photoQuality, Enqueuer::Queued queued) {
        enqueuer_->enqueueNow(std::move(items), profile, photoQuality, IgnoreJournal::no, std::move(queued));
    };
    // The lists are published behind the index: a row may still be the placeholder of a photo
    // whose files were read since.
    enqueuer_->currentPhoto = [this](const MediaItem& item) {
        if (!item.photo || !item.photo->pendingPlaceholder()) return item;
        const PhotoIndex& index = photoList_->photoIndex();
        auto at = index.positions.find(item.photo->id);
        if (at == index.positions.end() || index.photos[at->second].pendingPlaceholder()) return item;
        return MediaItem(index.photos[at->second]);
    };
    photoRunChecker_ = std::make_unique<PhotoRunChecker>(*settings_, main_, std::move(services));
    enqueuer_->checkPhotoRun = [this](std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
                                      std::optional<PhotoQuality> photoQuality, Enqueuer::Done done,
                                      Enqueuer::LeftOut leftOut) {
        photoRunChecker_->check(std::move(photos), std::move(profile), photoQuality, std::move(done), std::move(leftOut));
    };

    // A job that ends, with a copy, kept as it is or failed, may have written to the journal: read it
    // again once per new count, and once at start. A photo kept as it is must be known at once, or
    // it is offered and queued again.
    const auto ended = [this] {
        return std::array{queue_->count(JobStatus::completed), queue_->count(JobStatus::skipped),
                          queue_->count(JobStatus::failed)};
    };
    auto lastCount = std::make_shared<std::array<int, 3>>(ended());
    later([](AppModel& model) { model.enqueuer().refreshProcessed(); });
    observers_.push_back(queue_->jobsChanged.connect([lastCount, ended, this](const JobListChange&) {
        const auto count = ended();
        if (count == *lastCount) return;
        *lastCount = count;
        later([](AppModel& model) {
            model.enqueuer().refreshProcessed();
            // A photo done or kept as is leaves "Can Be Compressed" and its counts.
            model.photoList().schedulePhotoDerived();
        });
    }));
    observers_.push_back(enqueuer_->processedIdentifiersChanged.connect([this] {
        later([](AppModel& model) { model.photoList().schedulePhotoDerived(); });
        ratioMeasurer_->photosSettled();
    }));
    observers_.push_back(queue_->stateChanged.connect([this] { ratioMeasurer_->queueChanged(); }));
}

// --- The row context the lists, the inspectors and the photo run check build rows and estimates from.

namespace {

// One guesser for every context, so contexts compare equal while nothing else changed.
std::shared_ptr<const MediaRowContext::RoughBytes> roughGuesser() {
    static const auto guesser = std::make_shared<const MediaRowContext::RoughBytes>(
        [](const SourceSnapshot& source, const EncodingProfile& profile, const TranscodeConfig& config) {
            return RoughEstimate::bytes(source, profile, config);
        });
    return guesser;
}

} // namespace

MediaRowContext AppModel::rowContext() const {
    const auto& s = *settings_;
    MediaRowContext context;
    context.profile = s.encodingProfile();
    context.videoQualities = enqueuer_->videoQualities();
    context.estimates = estimates_->estimates();
    for (const auto& [key, state] : estimates_->states())
        if (state.isRunning()) context.runningEstimates.insert(key);
    context.jobs = queue_->latestJobBySource();
    context.processed = enqueuer_->processedIdentifiers(); // shared, not copied
    context.hidesFinished = s.hideFinishedClips();
    context.showsCompressibleOnly = s.photoShow() == PhotoShowFilter::compressible;
    context.photoQuality = s.photoQuality();
    context.photoRatios = photoEstimates_->groupRatios(context.photoQuality);
    for (auto quality : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller})
        context.photoRatiosByQuality[quality] =
            quality == context.photoQuality ? context.photoRatios : photoEstimates_->groupRatios(quality);
    context.photoMeans = PhotoEstimator::orderedMeans(context.photoRatiosByQuality);
    const auto& exact = photoEstimates_->exact();
    context.photoExact.insert(exact.begin(), exact.end());
    context.includePNG = s.includePNG();
    context.includeRAW = s.includeRAW();
    context.photoResolution = s.photoResolution();
    context.profileKey = context.profile.estimateKey();
    context.roughBytes = roughGuesser();
    return context;
}

} // namespace shrinkwell
