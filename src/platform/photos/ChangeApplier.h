#pragma once
// The rows and files of one change request, written inside the library's open transaction: new
// assets with their files and thumbnails, updates, deletions and album changes, each logged.
#include "platform/photos/FaultPlan.h"
#include "platform/photos/LibraryChanges.h"
#include "platform/photos/MaskedFields.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace shrinkwell::photos {

class SqliteDatabase;

class ChangeApplier {
public:
    // Writes into `db` and the library `folder`; deferred writes the fault plan asks for go into `masked`.
    ChangeApplier(SqliteDatabase& db, const std::filesystem::path& folder, FaultPlan& faults, MaskedAssets& masked)
        : db_(db), folder_(folder), faults_(faults), masked_(masked) {}

    // Throws LibraryError (or a database or file error) when a part of the request cannot be applied.
    void apply(LibraryChanges& changes, std::int64_t transaction);
    // Logs one change of an object (LibraryRows' codes) as part of `transaction`.
    void log(std::int64_t transaction, int object, const std::string& identifier, int action);

private:
    void applyCreation(const AssetCreation& creation, std::int64_t transaction);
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
