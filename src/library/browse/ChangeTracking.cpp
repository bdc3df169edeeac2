#include "library/browse/ChangeTracking.h"

#include "library/PhotoLibraryService.h"
#include "platform/photos/ChangeToken.h"

namespace shrinkwell::PhotoLibraryService {

std::optional<std::string> currentChangeToken() {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    return library->currentChangeToken().bytes();
}

std::optional<PhotoLibraryAccess::Changes> changes(const std::string& since) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    auto token = photos::ChangeToken::fromBytes(since);
    if (!token) return std::nullopt;
    auto log = library->changesSince(*token);
    if (!log) return std::nullopt;
    // Applied change by change, so that only the last thing that happened to an asset decides which
    // set holds it: inserted again after a deletion is changed, deleted after an insertion is deleted.
    PhotoLibraryAccess::Changes result;
    for (const auto& change : *log) {
        result.changed.insert(change.insertedAssets.begin(), change.insertedAssets.end());
        result.changed.insert(change.updatedAssets.begin(), change.updatedAssets.end());
        for (const auto& identifier : change.insertedAssets) result.deleted.erase(identifier);
        result.deleted.insert(change.deletedAssets.begin(), change.deletedAssets.end());
        for (const auto& identifier : change.deletedAssets) result.changed.erase(identifier);
    }
    return result;
}

} // namespace shrinkwell::PhotoLibraryService
