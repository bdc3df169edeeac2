#pragma once
// Our photo library: a folder with library.db (SQLite in WAL mode) and the files of every asset
// under files/<asset-uuid>/ (remote copies, standing for cloud storage, under remote/<asset-uuid>/).
//
// Reads return values fetched at that moment. Every write is one change request applied in one
// transaction under the library's write lock, so other processes see all of it or none of it; an
// asset's files are copied in and synced before the transaction that names them commits, and
// what a killed writer left behind is removed by the next writer. Each committed change is
// logged with a sequence number, which persistent change tokens name.
//
// Thread rules: every member may be called from any thread; calls are serialised on one
// connection, which a writer holds only for its statements: the files of a change are copied,
// synced and thumbnailed before its transaction, so a read (the window's among them) never waits
// for a writer's disk work. Writers of this process take turns on a lock of their own. Observers
// are called on the thread that committed the change, or on the polling thread for changes made
// by other processes.
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/AssetResource.h"
#include "platform/photos/ChangeToken.h"
#include "platform/photos/FaultPlan.h"
#include "platform/photos/LibraryChanges.h"
#include "platform/photos/MaskedFields.h"
#include "runtime/Signal.h"
#include "runtime/TemporaryFiles.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell::photos {

class SqliteDatabase;

// Which assets a fetch returns, and in which order.
struct AssetQuery {
    // Fetch by identifier: hidden assets and those in Recently Deleted are included, as asked.
    std::optional<std::vector<std::string>> identifiers;
    std::optional<AssetMediaType> mediaType;
    bool includeHidden = false;
    bool includeTrashed = false;
    bool onlyTrashed = false; // Recently Deleted alone
    std::optional<std::string> collection; // members of this album (smart albums included)
    std::optional<TimePoint> createdFrom;  // inclusive
    std::optional<TimePoint> createdBefore;
    enum class Order { none, creationAscending, creationDescending } order = Order::none;
    std::optional<std::int64_t> limit;
};

// One committed change request as the change log keeps it.
struct PersistentChange {
    std::int64_t sequence = 0; // the last log entry of the change
    std::vector<std::string> insertedAssets, updatedAssets, deletedAssets;
    std::vector<std::string> insertedCollections, updatedCollections, deletedCollections;
};

class PhotoLibrary {
public:
    // How long an asset stays in Recently Deleted before a purge removes it.
    static constexpr std::chrono::days recentlyDeletedAge{30};
    // How long a writer waits for another program's change before it gives up.
    static constexpr std::chrono::milliseconds lockWait{3000};
    // The longer side of the small picture kept of each photo.
    static constexpr int thumbnailSide = 256;

    // A new, empty library in `folder` (made when missing; it must be empty or already be a library,
    // in which case that library is opened).
    static std::shared_ptr<PhotoLibrary> create(const std::filesystem::path& folder);
    // Throws LibraryError (missing, foreign, damaged, locked) when it cannot be opened.
    // Finishes the changes and downloads a killed writer left (their files go, or their temporaries
    // unchanged for `leftoverAge`); the rest of the library's folder is never walked.
    static std::shared_ptr<PhotoLibrary> open(const std::filesystem::path& folder,
                                              Seconds leftoverAge = TemporaryFiles::leftoverAge);
    // `$XDG_DATA_HOME/Shrinkwell/Library`, or `~/.local/share/Shrinkwell/Library`.
    static std::filesystem::path defaultFolder();

    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    const std::string& libraryUuid() const { return uuid_; }
    FaultPlan& faults() { return faults_; }

    // Reads.
    std::vector<Asset> fetchAssets(const AssetQuery& query);
    std::int64_t countAssets(const AssetQuery& query);
    std::optional<Asset> asset(const std::string& identifier);
    std::vector<AssetResource> resources(const std::string& assetIdentifier);
    // Resources of many assets at once, one list per identifier in the given order (empty for an
    // identifier the library does not know).
    std::vector<std::vector<AssetResource>> resources(const std::vector<std::string>& assetIdentifiers);
    // The files on this computer of resources whose recorded size is one of `sizes`, of every asset
    // not in Recently Deleted (hidden ones included).
    std::vector<std::filesystem::path> localFilesOfSizes(const std::set<std::int64_t>& sizes);
    // The small JPEG kept of a photo since it was added (`thumbnailSide` on its longer side, as a
    // viewer shows it), also when the original is not on this computer; nothing for a video, for a
    // picture that could not be read, or for an asset added before thumbnails were kept.
    std::optional<std::filesystem::path> thumbnail(const std::string& assetIdentifier);
    // Top-level collections in their order, the smart albums first.
    std::vector<AssetCollection> topLevelCollections();
    std::vector<AssetCollection> collectionsIn(const std::string& folderIdentifier);
    std::vector<AssetCollection> collections(const std::vector<std::string>& identifiers);
    // The albums (not folders, not smart albums) that hold the asset.
    std::vector<AssetCollection> albumsContaining(const std::string& assetIdentifier);

    // Writes. Throws LibraryError; on any error nothing of the request is kept.
    void performChanges(const std::function<void(LibraryChanges&)>& block);
    // Removes assets that have been in Recently Deleted at least `age`, with their files.
    // Returns how many were removed.
    std::int64_t purgeRecentlyDeleted(std::chrono::seconds age, TimePoint now = Clock::now());
    // Whether a resource that is not on this computer may be downloaded to be written.
    enum class Download { never, allowed };
    // Copies a resource's bytes to `destination` (replacing it), downloading the remote copy first
    // when the resource is not on this computer and `download` allows it. `progress` gets the
    // fraction downloaded. Throws LibraryError, or CancelledError when stopped.
    void writeResource(const AssetResource& resource, const std::filesystem::path& destination, Download download,
                       const std::function<void(double)>& progress = {}, std::stop_token stop = {});
    // The resource's own file on this computer, downloaded into the library first under the same
    // rules. Throws as writeResource does.
    std::filesystem::path localResourceFile(const AssetResource& resource, Download download,
                                            const std::function<void(double)>& progress = {}, std::stop_token stop = {});

    // Change tracking.
    ChangeToken currentChangeToken();
    // Absent when the token is of another library, from the future, or older than the kept log.
    std::optional<std::vector<PersistentChange>> changesSince(const ChangeToken& token);
    // Calls `onChange` after every change, made here or (seen by polling) by another process.
    [[nodiscard]] Connection observe(std::function<void()> onChange);
    // Asks SQLite whether another connection committed since the last look; tells observers when so.
    bool checkForOutsideChanges();
    void setPollInterval(std::chrono::milliseconds interval);

    // The database's own check plus: every resource's file exists, every file belongs to a resource.
    // Empty when all is well.
    std::vector<std::string> verifyIntegrity();

private:
    PhotoLibrary(std::filesystem::path folder, std::unique_ptr<SqliteDatabase> database);
    // Removes what the writes the pending list names left, only inside files/, remote/ and
    // thumbnails/ and only for UUID names; a row naming anything else is dropped with a log line.
    // Called with the write lock held; the files go without holding the connection.
    void recoverUnfinishedWrites(Seconds leftoverAge = TemporaryFiles::leftoverAge);
    // Removes tier/name (a folder, or a file under thumbnails/) when `name` is a UUID, so the path
    // cannot leave the tier.
    void removeInTier(const char* tier, const std::string& name) const;
    // The full path of a file a row names, kept inside the library's tier.
    std::string inLibrary(const std::string& stored, const std::string& identifier, const char* tier) const;
    std::filesystem::path thumbnailFile(const std::string& uuid) const;
    void applyMasks(std::vector<Asset>& assets);
    void startPolling();

    std::filesystem::path folder_;
    std::string uuid_;
    std::unique_ptr<SqliteDatabase> db_;
    std::recursive_mutex mutex_; // the connection, held for statements only
    std::mutex writeMutex_;      // one writer of this process at a time, taken before mutex_
    FaultPlan faults_;
    Signal<> changed_;
    std::int64_t dataVersion_ = 0;
    std::chrono::milliseconds pollInterval_{1000};
    std::jthread poller_;
    MaskedAssets masked_; // deferred writes a fault plan holds back
};

} // namespace shrinkwell::photos
