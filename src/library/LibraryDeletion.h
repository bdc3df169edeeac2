#pragma once
// Moving originals to Recently Deleted once their copies are safe. The user confirms each deletion
// through the confirmation the front end installs, as the library application would ask.
#include "platform/photos/Asset.h"

#include <functional>
#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// Asks the user whether these assets may go to Recently Deleted; false declines. It is called on the
// thread that deletes, never the main thread, so a dialog must be shown through the main queue.
using DeletionConfirmation = std::function<bool(const std::vector<photos::Asset>& assets)>;
// Without one, the command that asked for the deletion is its own confirmation.
void setDeletionConfirmation(DeletionConfirmation confirm);

// Moves the assets to Recently Deleted in one change; identifiers the library does not know are
// left out. An empty list does nothing. Throws PhotoLibraryError: assetNotFound (naming every given
// identifier) when none is known, userCancelled when the user declines, deleteFailed otherwise.
void deleteAssets(const std::vector<std::string>& identifiers);

} // namespace shrinkwell::PhotoLibraryService
