/*
 * Deletes assets in one library change after asking the installed confirmation. The identifiers
 * are first resolved to assets, so the confirmation sees exactly the ones that will be deleted.
 */
#include "library/LibraryDeletion.h"

#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "platform/photos/LibraryError.h"
#include "runtime/Text.h"

#include <mutex>

namespace shrinkwell::PhotoLibraryService {

namespace {
// Guards the confirmation below, which one thread may replace while another deletes.
std::mutex confirmationMutex;
DeletionConfirmation confirmation;

bool confirmed(const std::vector<photos::Asset>& assets) {
    // The function is copied under the lock and called outside it, so a question left open does
    // not block setDeletionConfirmation.
    DeletionConfirmation confirm;
    {
        std::lock_guard guard(confirmationMutex);
        confirm = confirmation;
    }
    return !confirm || confirm(assets);
}
} // namespace

void setDeletionConfirmation(DeletionConfirmation confirm) {
    std::lock_guard guard(confirmationMutex);
    confirmation = std::move(confirm);
}

void deleteAssets(const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return;
    auto library = sharedLibrary();
    if (!library) throw PhotoLibraryError::deleteFailed(PhotoLibraryError::notAuthorized().what());
    auto found = library->fetchAssets({.identifiers = identifiers});
    if (found.empty()) throw PhotoLibraryError::assetNotFound(joined(identifiers, ", "));
    if (!confirmed(found)) throw PhotoLibraryError::userCancelled();
    std::vector<std::string> deleting;
    for (const auto& asset : found) deleting.push_back(asset.localIdentifier);
    try {
        library->performChanges([&](photos::LibraryChanges& changes) { changes.deleteAssets(deleting); });
    } catch (const photos::LibraryError& failure) {
        // The library may ask or refuse by itself; its refusal reads the same as a no from our own
        // confirmation.
        if (failure.kind() == photos::LibraryError::Kind::declined) throw PhotoLibraryError::userCancelled();
        throw PhotoLibraryError::deleteFailed(*failure.what() ? failure.what() : "unknown error");
    }
}

} // namespace shrinkwell::PhotoLibraryService
