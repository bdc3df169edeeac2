/*
 * Turns a media item into a readable path. An item with its own path is answered at once without
 * asking the photo library; any other is looked up there by identifier and handed to photosFile.
 */
#include "video/estimate/store/SourceFiles.h"

#include "library/OriginalExport.h"
#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"

namespace fs = std::filesystem;

namespace shrinkwell::SourceFiles {

std::optional<fs::path> file(const MediaItem& item, bool allowDownload, const Progress& onProgress) {
    if (const std::string* path = item.source.path()) return fs::path(*path);
    const std::string& identifier = item.source.value;
    auto found = PhotoLibraryService::assets({identifier});
    auto asset = found.find(identifier);
    // Throwing keeps a vanished asset distinct from the empty result of an original that was not
    // fetched.
    if (asset == found.end()) throw PhotoLibraryError::assetNotFound(identifier);
    return photosFile(asset->second, allowDownload, onProgress);
}

std::optional<fs::path> photosFile(const photos::Asset& asset, bool allowNetwork, const Progress& onProgress) {
    using Download = photos::PhotoLibrary::Download;
    return PhotoLibraryService::originalVideoFile(asset, allowNetwork ? Download::allowed : Download::never, onProgress);
}

} // namespace shrinkwell::SourceFiles
