#pragma once
// Writing originals, Live pairs and companions out of the library into a work folder. The throwing
// exports download a resource kept only in the remote copy and check that it arrived whole; the local
// exports never download and report failure as absence. None of them checks for cancellation: a
// download runs to its end. Any thread may call them; each blocks until its files are written.
#include "library/AssetResources.h"
#include "model/media/MediaKind.h"
#include "platform/photos/Asset.h"
#include "platform/photos/PhotoLibrary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// One file written out of the library.
struct ExportedResource {
    int type = 0;
    std::filesystem::path path;
    std::string originalFilename;
    std::int64_t bytes = 0; // the written file's size, 0 when it cannot be read

    bool operator==(const ExportedResource&) const = default;
};

// Why an export failed when its file came out shorter than the library says: a download cut short
// or a damaged file in the library.
inline constexpr const char* incompleteResource =
    "its file came out of the photo library shorter than the library says it is. Use Retry; if it happens again, the "
    "photo library's file is damaged: import a good copy of the item and queue that one.";

// The size of a written file; 0 when it cannot be read.
std::int64_t writtenFileSize(const std::filesystem::path& file);

// Writes one resource, downloading it when needed; throws PhotoLibraryError::exportFailed when the
// write fails or the file comes out short (incompleteResource). A failed file is removed.
void writeOriginalResource(const photos::AssetResource& resource, const std::filesystem::path& file);

std::filesystem::path exportOriginal(const photos::Asset& asset, const std::filesystem::path& folder, MediaKind kind,
                                     const std::optional<Resources>& resources = std::nullopt);
std::pair<std::filesystem::path, std::filesystem::path> exportLivePair(const photos::Asset& asset, const std::filesystem::path& folder,
                                                                       LivePairVersion version);
std::vector<std::filesystem::path> exportOriginalCompanions(const Resources& resources, const std::string& identifier,
                                                            const std::filesystem::path& folder);
std::optional<std::filesystem::path> exportLocalPhoto(const photos::Asset& asset, const std::filesystem::path& folder);
std::optional<std::filesystem::path> exportLocalPairedVideo(const photos::Asset& asset, const std::filesystem::path& folder,
                                                            LivePairVersion version);
// The file of a video on this computer, read in place: the current version (the edited rendering
// when there is one), since that is what a job encodes. Absent when it is not here.
std::optional<std::filesystem::path> localFilePath(const photos::Asset& asset);
// The file of a video's original (the unedited video, else the full-size one) read in place, after
// downloading it into the library when it is not here and `download` allows; `progress` gets the
// fraction downloaded, on this thread. Absent when there is no such file here and none came.
std::optional<std::filesystem::path> originalVideoFile(const photos::Asset& asset, photos::PhotoLibrary::Download download,
                                                       const std::function<void(double)>& progress = {});
// Per identifier, whether everything a photo job needs is on this computer; unknown identifiers
// are left out.
std::map<std::string, bool> locality(const std::vector<std::string>& identifiers, bool keepingOriginals);

} // namespace shrinkwell::PhotoLibraryService
