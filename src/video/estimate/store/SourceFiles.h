#pragma once
// Where a video's original is on this computer, for the work that reads it before anything is
// queued: a local file's own path, or the photo library's file of the asset's original, downloaded
// from remote storage first when that is allowed. Runs off the main thread; blocks until answered.
#include "model/media/MediaItem.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace shrinkwell::SourceFiles {

// Called with the fraction downloaded, on the downloading thread.
using Progress = std::function<void(double)>;

// A file item's path as it stands (whether the file exists is found out when it is read); for a
// library item, photosFile of its asset. Throws PhotoLibraryError::assetNotFound when the library
// no longer holds the asset.
std::optional<std::filesystem::path> file(const MediaItem& item, bool allowDownload, const Progress& onProgress = {});
// The file of the asset's original; absent when it is only in remote storage and may not be
// downloaded, or when the download fails. A download once started runs to its end.
std::optional<std::filesystem::path> photosFile(const photos::Asset& asset, bool allowNetwork,
                                                const Progress& onProgress = {});

} // namespace shrinkwell::SourceFiles
