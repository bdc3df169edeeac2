#pragma once
// The rows and files of one change request: the files of new assets (copied in, synced and
// thumbnailed) staged first, without the database, then the rows written inside the library's open
// transaction: new assets, updates, deletions and album changes, each logged.
#include "platform/photos/FaultPlan.h"
#include "platform/photos/FileFacts.h"
#include "platform/photos/LibraryChanges.h"
#include "platform/photos/MaskedFields.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::photos {

class SqliteDatabase;

class ChangeApplier {
public:
    // Writes into `db` and the library `folder`; deferred writes the fault plan asks for go into `masked`.
    ChangeApplier(SqliteDatabase& db, const std::filesystem::path& folder, FaultPlan& faults, MaskedAssets& masked)
        : db_(db), folder_(folder), faults_(faults), masked_(masked) {}

    // A new asset's facts and the files it has in the library, ready for its rows.
    struct StagedFile {
        int type = 0;
        std::string originalFilename;
        std::string uniformTypeIdentifier;
        std::filesystem::path relative; // inside the library's folder
        std::int64_t size = 0;
        bool onlyRemote = false;
    };
    struct StagedCreation {
        FileFacts facts; // of the main file
        std::string uniformTypeIdentifier;
        std::uint64_t subtypes = 0;
        int playbackStyle = 0;
        std::string contentIdentifier;
        std::optional<TimePoint> creationDate;
        std::optional<std::int64_t> timeZoneOffset;
        std::optional<Location> location;
        std::vector<std::string> keywords;
        bool edited = false;
        std::vector<StagedFile> files;
    };

    // Reads the facts of every new asset and copies its files in, synced, with its thumbnail.
    // Touches no database: the library runs it outside its connection's lock, under its write lock.
    // Throws LibraryError (or a file error); the pending list names the folders to clear.
    std::vector<StagedCreation> stage(const LibraryChanges& changes);
    // Throws LibraryError (or a database or file error) when a part of the request cannot be applied.
    // `staged` is what stage() made of the request's creations.
    void apply(LibraryChanges& changes, const std::vector<StagedCreation>& staged, std::int64_t transaction);
    // Logs one change of an object (LibraryRows' codes) as part of `transaction`.
    void log(std::int64_t transaction, int object, const std::string& identifier, int action);

private:
    StagedCreation stageCreation(const AssetCreation& creation);
    void applyCreation(const AssetCreation& creation, const StagedCreation& staged, std::int64_t transaction);
    void keepThumbnail(const std::string& uuid, const std::filesystem::path& picture,
                       const std::filesystem::path& stagingFolder);
    void applyUpdate(const AssetUpdate& update, std::int64_t transaction);
    void applyCollectionChanges(LibraryChanges& changes, std::int64_t transaction);
    std::int64_t assetKey(const std::string& identifier);
    std::int64_t collectionKey(const std::string& identifier);

    SqliteDatabase& db_;
    const std::filesystem::path& folder_;
    FaultPlan& faults_;
    MaskedAssets& masked_;
};

} // namespace shrinkwell::photos
