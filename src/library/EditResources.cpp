/*
 * Writes an asset's resources out as files, describes them for choosing how its edit travels, and
 * turns the library's current picture into an upright bitmap. Each function starts from the
 * asset's resource list. File writes go through writeOriginalResource, which rejects short files,
 * and names from the library pass through oneFileName before they join a folder. The rendering
 * decodes a local file in place, or a download that is removed again whether decoding succeeds or
 * throws.
 */
#include "library/EditResources.h"

#include "library/AssetResources.h"
#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "library/TimeZoneAndLive.h"
#include "model/media/MediaKind.h"
#include "platform/image/ImageFile.h"
#include "platform/photos/PhotoLibrary.h"
#include "runtime/AtomicFile.h"
#include "runtime/WorkFolder.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace shrinkwell::PhotoLibraryService {

namespace {

// A name the library holds becomes one file inside the folder, never a path that leaves it.
std::string oneFileName(std::string name) {
    // With the slashes replaced, "a/b.jpg" becomes "a_b.jpg". An empty name, "." or ".." would
    // still stand for a folder once joined to one, hence the fixed name.
    std::replace(name.begin(), name.end(), '/', '_');
    return name.empty() || name == "." || name == ".." ? "resource" : name;
}

// The type prefix keeps apart resources that share a name but not a type: type 7 named "a/b"
// becomes "7-a_b".
std::string editFileName(const photos::AssetResource& resource, const photos::Asset& asset) {
    if (resource.type == ResourceType::photo || resource.type == ResourceType::video || resource.type == ResourceType::pairedVideo)
        return oneFileName(exportFileName(resource.originalFilename, resource.uniformTypeIdentifier, asset.localIdentifier));
    return oneFileName(std::to_string(resource.type) + "-" + resource.originalFilename);
}

// Downloads land in the user's own private cache, never in the shared temporary folder.
fs::path privateWorkFolder(const std::string& name) {
    // Turned into exportFailed because that is the error photosRendering promises its callers.
    try {
        return WorkFolder::ensure();
    } catch (const Error& error) {
        throw PhotoLibraryError::exportFailed(name, error.what());
    }
}

Bitmap decodeUpright(const fs::path& file, const std::string& name) {
    // The decoded pixels are turned by the file's own orientation value, so the bitmap needs no
    // orientation beside it.
    auto image = ImageFile::open(file);
    if (!image) throw PhotoLibraryError::exportFailed(name, "the library did not render the photo");
    try {
        return oriented(image->decode(), image->properties().orientation);
    } catch (const ImageFile::DecodeError& error) {
        throw PhotoLibraryError::exportFailed(name, error.what());
    }
}

} // namespace

std::vector<ExportedResource> exportEditResources(const photos::Asset& asset, const fs::path& folder, const std::set<int>& types) {
    const auto list = resources(asset);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throwFileError("create the folder", folder, ec.value());
    std::vector<ExportedResource> written;
    for (const auto& resource : list) {
        if (!types.count(resource.type)) continue;
        const fs::path file = folder / editFileName(resource, asset);
        // Clears a file left by an earlier run; a missing one is no error.
        fs::remove(file, ec);
        writeOriginalResource(resource, file);
        written.push_back({resource.type, file, resource.originalFilename, writtenFileSize(file)});
    }
    return written;
}

PhotoEditTransfer::Mode editTransferMode(const photos::Asset& asset, bool isRAW) {
    const auto list = resources(asset);
    std::vector<PhotoEditTransfer::Resource> described;
    // -1 marks an unknown size, which 0 could not do without looking like an empty file.
    for (const auto& resource : list) described.push_back({resource.type, knownFileSize(resource).value_or(-1)});
    const bool isLive = (asset.mediaSubtypes & photos::Subtype::live) != 0;
    return PhotoEditTransfer::mode(described, isLive, isLiveTurnedOff(asset, list), isRAW);
}

RenderedImage photosRendering(const photos::Asset& asset, photos::PhotoLibrary::Download remote) {
    const auto list = resources(asset);
    // This name serves only the error messages, so they speak of the original even when the
    // picture being rendered is the edited one.
    auto original = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.type == ResourceType::photo; });
    const std::string name = original != list.end() ? original->originalFilename : "photo";
    const auto current = photoResource(list);
    if (!current) throw PhotoLibraryError::exportFailed(name, "the library did not render the photo");
    if (const auto local = current->localFile()) return {decodeUpright(*local, name)};
    if (remote == photos::PhotoLibrary::Download::never)
        throw PhotoLibraryError::exportFailed(name, "the photo is not on this computer, and downloading it is not allowed here");
    // The fresh UUID keeps two renderings of the same photo from sharing a file.
    const fs::path download = privateWorkFolder(name) / ("Shrinkwell-render-" + makeUuid() + "-" + oneFileName(current->originalFilename));
    std::optional<RenderedImage> rendered;
    try {
        writeOriginalResource(*current, download);
        // Decoding has to finish before the file is removed below; afterwards only the bitmap in
        // memory is left.
        rendered = RenderedImage{decodeUpright(download, name)};
    } catch (...) {
        std::error_code ignored;
        fs::remove(download, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove(download, ignored);
    return std::move(*rendered);
}

} // namespace shrinkwell::PhotoLibraryService
