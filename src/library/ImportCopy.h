#pragma once
// Bringing a compressed copy into the library as a new asset beside its original: the original's
// facts the copy should carry, the import itself (one change: the file with its paired video and
// edit parts, the date, place, Favorite, hidden state and rating, and a place right after the
// original in each album), whether the library accepts an asset of given resource types, and adding
// finished copies to an album chosen by name.
//
// Files are added by copy, never moved: whatever happens, the compressed file stays where it is.
// Any thread may call these; callers keep imports of concurrent jobs from overlapping.
#include "library/PhotoEditTransfer.h"
#include "library/PhotosImport.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// The compressed video of a Live Photo and the name the library is to record for it.
struct PairedVideo {
    std::filesystem::path path;
    std::string filename;
};

// Never fails: facts that cannot be read are empty or absent.
PhotosImport::Source importFacts(const photos::Asset& original);
// Creates the copy and returns its local identifier. `resourceType` is the main file's type (1 for
// photos and Live Photos, 2 for videos). Throws PhotoLibraryError::importFailed; the library is then
// unchanged.
std::string importCopy(const std::filesystem::path& file, const PhotosImport::Plan& plan, const photos::Asset& original,
                       int resourceType, const std::optional<PairedVideo>& pairedVideo,
                       const std::vector<PhotoEditTransfer::Part>& editResources);
// Whether the library can make one asset of resources of exactly these types.
bool canCreateAsset(const std::vector<int>& resourceTypes);
// Adds the assets to the first regular album with that title, making the album when there is none.
// Throws PhotoLibraryError::albumFailed.
void addAssets(const std::vector<std::string>& identifiers, const std::string& albumTitle);
// The local identifier of the first regular album with exactly that title.
std::optional<std::string> findAlbum(const std::string& title);
// The position just after the original in the album's own order; absent when it is not in it.
std::optional<std::size_t> insertionIndex(const photos::Asset& original, const std::string& albumIdentifier);

} // namespace shrinkwell::PhotoLibraryService
