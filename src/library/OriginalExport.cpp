/*
 * Writes an asset's resources to files, or finds those already on this computer. The full exports
 * choose a resource, clear or avoid the target name, and call writeOriginalResource, which may
 * download, checks the size and throws on failure. The local variants go through writeLocal
 * instead, which never downloads and reports any failed write as absence. Exports of several files
 * remove what they have written when a later file fails.
 */
#include "library/OriginalExport.h"

#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "model/media/MediaKind.h"
#include "model/settings/Workspace.h"
#include "runtime/ReadOrAbsent.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell::PhotoLibraryService {

namespace {

// The error code overload is used so that cleanup cannot throw and replace the error already under
// way.
void removeIgnoringErrors(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

fs::path target(const photos::AssetResource& resource, const std::string& name, const photos::Asset& asset, const fs::path& folder) {
    return folder / exportFileName(name, resource.uniformTypeIdentifier, asset.localIdentifier);
}

// The local write: no download, no size check; any failure is absence.
std::optional<fs::path> writeLocal(const photos::AssetResource& resource, const fs::path& file) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    try {
        removeIgnoringErrors(file);
        library->writeResource(resource, file, photos::PhotoLibrary::Download::never);
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// A size that cannot be read counts as 0, which writeOriginalResource treats as a failed write.
std::int64_t writtenFileSize(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : std::int64_t(size);
}

void writeOriginalResource(const photos::AssetResource& resource, const fs::path& file) {
    auto library = sharedLibrary();
    if (!library) throw PhotoLibraryError::exportFailed(resource.originalFilename, PhotoLibraryError::notAuthorized().what());
    // A write that fails or comes up short takes its file with it: nothing half-written stays in the folder.
    try {
        library->writeResource(resource, file, photos::PhotoLibrary::Download::allowed);
    } catch (const std::exception& e) {
        removeIgnoringErrors(file);
        throw PhotoLibraryError::exportFailed(resource.originalFilename, e.what());
    }
    const std::int64_t written = writtenFileSize(file);
    const auto stated = knownFileSize(resource);
    // If the library states 5000 bytes and 4096 arrive, the write is refused. With no stated size,
    // or one below 1, only an empty file is refused.
    if (written < 1 || (stated && *stated >= 1 && *stated != written)) {
        removeIgnoringErrors(file);
        throw PhotoLibraryError::exportFailed(resource.originalFilename, incompleteResource);
    }
}

fs::path exportOriginal(const photos::Asset& asset, const fs::path& folder, MediaKind kind, const std::optional<Resources>& given) {
    // A caller that already holds the resource list can pass it and spare a second lookup.
    const Resources list = given ? *given : resources(asset);
    auto original = kind == MediaKind::video ? videoResource(list) : photoResource(list);
    if (!original) throw PhotoLibraryError::noVideoResource(asset.localIdentifier);
    fs::create_directories(folder);
    const fs::path file = target(*original, exportName(*original, list), asset, folder);
    // An earlier export to the same name is replaced, so the write starts without an old file in
    // its place.
    removeIgnoringErrors(file);
    writeOriginalResource(*original, file);
    return file;
}

std::pair<fs::path, fs::path> exportLivePair(const photos::Asset& asset, const fs::path& folder, LivePairVersion version) {
    const Resources list = resources(asset);
    // Both halves are chosen before anything is written, so an asset without a full pair leaves no
    // files behind.
    auto pair = livePairResources(list, version);
    if (!pair) throw PhotoLibraryError::noVideoResource(asset.localIdentifier);
    fs::create_directories(folder);
    const fs::path photo = target(pair->first, exportName(pair->first, list), asset, folder);
    removeIgnoringErrors(photo);
    writeOriginalResource(pair->first, photo);
    const fs::path video = target(pair->second, exportName(pair->second, list), asset, folder);
    try {
        removeIgnoringErrors(video);
        writeOriginalResource(pair->second, video);
    } catch (...) {
        // The video's own partial file is already gone, removed by writeOriginalResource; only the
        // finished photo is left to clear.
        removeIgnoringErrors(photo); // half a pair is of no use to anyone
        throw;
    }
    return {photo, video};
}

std::vector<fs::path> exportOriginalCompanions(const Resources& list, const std::string& identifier, const fs::path& folder) {
    if (list.empty()) return {};
    fs::create_directories(folder);
    std::vector<fs::path> written;
    try {
        for (const auto& resource : list) {
            // Unlike the other exports, this one looks for a free name rather than deleting what
            // is there. The name is chosen right before each write, so companions already written
            // count as taken.
            const fs::path file = Workspace::freePath(folder, exportFileName(resource.originalFilename, resource.uniformTypeIdentifier, identifier));
            writeOriginalResource(resource, file);
            // Recorded only after a complete write, so the cleanup below touches nothing but files
            // made by this call.
            written.push_back(file);
        }
    } catch (...) {
        // The companions go together or not at all.
        for (const auto& file : written) removeIgnoringErrors(file);
        throw;
    }
    return written;
}

std::optional<fs::path> exportLocalPhoto(const photos::Asset& asset, const fs::path& folder) {
    const Resources list = resources(asset);
    auto original = photoResource(list);
    if (!original) return std::nullopt;
    std::error_code ignored;
    // An error here needs no handling of its own: without the folder the write fails, and the
    // result is absent.
    fs::create_directories(folder, ignored);
    return writeLocal(*original, target(*original, exportName(*original, list), asset, folder));
}

std::optional<fs::path> exportLocalPairedVideo(const photos::Asset& asset, const fs::path& folder, LivePairVersion version) {
    const Resources list = resources(asset);
    // The whole pair has to be found even though only its second half, the video, is written.
    auto pair = livePairResources(list, version);
    if (!pair) return std::nullopt;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return writeLocal(pair->second, target(pair->second, exportName(pair->second, list), asset, folder));
}

std::optional<fs::path> localFilePath(const photos::Asset& asset) {
    auto video = videoResource(resources(asset));
    if (!video) return std::nullopt;
    return video->localFile();
}

std::optional<fs::path> originalVideoFile(const photos::Asset& asset, photos::PhotoLibrary::Download download,
                                          const std::function<void(double)>& progress) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    const Resources list = resources(asset);
    // The resource of type video comes first, whatever videoResource would prefer; that choice is
    // used only when there is none.
    auto original = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.type == ResourceType::video; });
    auto video = original != list.end() ? std::optional(*original) : videoResource(list);
    if (!video) return std::nullopt;
    // Failures while finding or downloading the file become absence rather than an error.
    return readOrAbsent([&] { return library->localResourceFile(*video, download, progress); });
}

std::map<std::string, bool> locality(const std::vector<std::string>& identifiers, bool keepingOriginals) {
    std::map<std::string, bool> result;
    auto library = sharedLibrary();
    if (identifiers.empty() || !library) return result;
    std::vector<std::string> found;
    // Only identifiers the library knows go on, so the lists returned below can be matched to them
    // by position.
    for (const auto& asset : library->fetchAssets({.identifiers = identifiers})) found.push_back(asset.localIdentifier);
    auto all = library->resources(found);
    for (std::size_t index = 0; index < found.size(); ++index) {
        const std::string& identifier = found[index];
        const Resources& list = all[index];
        Resources needed;
        // The first type wins wherever it stands in the list: with types 1 and 5 present, first(5,
        // 1) gives the 5. The second is used only when the first is missing.
        auto first = [&](int a, int b) {
            for (int type : {a, b})
                for (const auto& r : list)
                    if (r.type == type) return std::optional<photos::AssetResource>(r);
            return std::optional<photos::AssetResource>();
        };
        if (auto photo = first(5, 1)) needed.push_back(*photo);
        if (auto video = first(10, 9)) needed.push_back(*video);
        // These are added to the current versions chosen above, so the answer also covers the
        // originals a caller wants to keep.
        if (keepingOriginals)
            for (const auto& r : list)
                if (r.type == ResourceType::photo || r.type == ResourceType::pairedVideo || r.type == ResourceType::alternatePhoto) needed.push_back(r);
        // When no answer can be given the identifier is left out, so callers can tell "not known"
        // from false.
        if (auto local = isLocallyAvailable(needed)) result[identifier] = *local;
    }
    return result;
}

} // namespace shrinkwell::PhotoLibraryService
