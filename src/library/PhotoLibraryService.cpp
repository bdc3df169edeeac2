/*
 * Holds the photo library that the process shares and answers questions about its assets.
 * openLibrary and createLibrary differ only in the function they hand to access, which purges
 * expired items, publishes the library and turns a LibraryError into a status. Functions that
 * query the library take their own pointer from sharedLibrary, so one replaced meanwhile stays
 * alive until they finish; without a library they give an empty or zero result.
 */
#include "library/PhotoLibraryService.h"

#include "platform/photos/LibraryError.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>

namespace shrinkwell::PhotoLibraryService {

namespace {
// Guards the pointer only, not the calls made on the library behind it.
std::mutex sharedMutex;
std::shared_ptr<photos::PhotoLibrary> shared;
} // namespace

namespace {

// The library keeps items in Recently Deleted for 30 days; there is no other program to empty it.
// Purging is allowed to fail: a library another program is writing is purged the next time.
void purgeExpiredQuietly(photos::PhotoLibrary& library) {
    // Without this catch a failed purge would reach the handler in access, and a library that had
    // opened would be reported as refused.
    try {
        library.purgeRecentlyDeleted(photos::PhotoLibrary::recentlyDeletedAge);
    } catch (const photos::LibraryError&) {
    }
}

AccessResult access(const std::function<std::shared_ptr<photos::PhotoLibrary>()>& make) {
    try {
        auto library = make();
        purgeExpiredQuietly(*library);
        // Comes last, so an attempt that fails in make leaves the previous shared library in
        // place.
        setSharedLibrary(std::move(library));
        return {AuthorizationStatus::authorized, std::nullopt};
    } catch (const photos::LibraryError& e) {
        // Only a missing library stays undecided; the other kinds of LibraryError count as denied.
        auto status = e.kind() == photos::LibraryError::Kind::missing ? AuthorizationStatus::notDetermined
                                                                         : AuthorizationStatus::denied;
        return {status, e.what()};
    }
}

} // namespace

AccessResult openLibrary(const std::filesystem::path& folder) {
    return access([&] { return photos::PhotoLibrary::open(folder); });
}

AccessResult createLibrary(const std::filesystem::path& folder) {
    return access([&] { return photos::PhotoLibrary::create(folder); });
}

RecentlyDeleted recentlyDeleted() {
    RecentlyDeleted held;
    auto library = sharedLibrary();
    if (!library) return held;
    std::vector<std::string> identifiers;
    for (const auto& asset : library->fetchAssets({.includeHidden = true, .onlyTrashed = true})) {
        identifiers.push_back(asset.localIdentifier);
        // An item without a date gets the clock's zero time, so it still has an entry in since.
        held.since[asset.localIdentifier] = asset.trashedDate.value_or(TimePoint{});
    }
    held.count = std::int64_t(identifiers.size());
    if (identifiers.empty()) return held;
    // Only files on this computer count, and an unknown size adds 0: a local file of 500 bytes, a
    // remote one of 300 and a local one of unknown size give 500.
    for (const auto& resources : library->resources(identifiers))
        for (const auto& resource : resources)
            if (resource.isLocallyAvailable()) held.bytes += resource.size.value_or(0);
    return held;
}

std::int64_t emptyRecentlyDeleted() {
    auto library = sharedLibrary();
    if (!library) return 0;
    // An age of zero makes the purge take items however recently they were deleted. Errors pass to
    // the caller, unlike in purgeExpiredQuietly.
    return library->purgeRecentlyDeleted(std::chrono::seconds(0));
}

bool isAuthorized() { return sharedLibrary() != nullptr; }

std::shared_ptr<photos::PhotoLibrary> sharedLibrary() {
    std::lock_guard lock(sharedMutex);
    return shared;
}

void setSharedLibrary(std::shared_ptr<photos::PhotoLibrary> library) {
    std::lock_guard lock(sharedMutex);
    // The previous library loses this reference while the mutex is held. If it was the last one,
    // its destructor runs here and must not call sharedLibrary or setSharedLibrary, since the
    // mutex is not recursive.
    shared = std::move(library);
}

std::map<std::string, photos::Asset> assets(const std::vector<std::string>& identifiers) {
    std::map<std::string, photos::Asset> result;
    auto library = sharedLibrary();
    if (identifiers.empty() || !library) return result;
    // std::move is only a cast; the asset is emptied by the assignment, after its identifier has
    // been used as the key.
    for (auto& asset : library->fetchAssets({.identifiers = identifiers})) result[asset.localIdentifier] = std::move(asset);
    return result;
}

std::set<std::string> existingAssets(const std::set<std::string>& identifiers) {
    std::set<std::string> result;
    auto library = sharedLibrary();
    if (identifiers.empty() || !library) return result;
    for (const auto& asset : library->fetchAssets({.identifiers = std::vector<std::string>(identifiers.begin(), identifiers.end())}))
        if (!asset.isTrashed()) result.insert(asset.localIdentifier);
    return result;
}

std::string shortKey(const std::string& identifier) {
    // "AB12CD34-EF56/L0/001" gives "ab12cd34". Without a "/" the whole identifier goes into the
    // cut, and one shorter than 8 characters is kept in full.
    return asciiLowercased(identifier.substr(0, identifier.find('/')).substr(0, 8));
}

std::optional<std::int64_t> knownFileSize(const photos::AssetResource& resource) { return resource.size; }

std::optional<bool> isLocallyAvailable(const std::vector<photos::AssetResource>& resources) {
    bool all = true;
    for (const auto& resource : resources) all = all && resource.isLocallyAvailable();
    return all;
}

std::optional<std::string> typeIdentifier(const photos::Asset& asset) {
    if (asset.uniformTypeIdentifier.empty()) return std::nullopt;
    return asset.uniformTypeIdentifier;
}

std::optional<std::filesystem::path> thumbnail(const std::string& identifier) {
    auto library = sharedLibrary();
    return library ? library->thumbnail(identifier) : std::nullopt;
}

std::vector<photos::AssetResource> resources(const photos::Asset& asset) {
    auto library = sharedLibrary();
    return library ? library->resources(asset.localIdentifier) : std::vector<photos::AssetResource>{};
}

} // namespace shrinkwell::PhotoLibraryService

namespace shrinkwell::PhotoAssetExtras {

std::optional<bool> hasGainMap(const photos::Asset& asset) {
    // Comes before the gain is looked at, so a merged-HDR photo gives false even when a gain is
    // recorded.
    if (asset.mediaSubtypes & photos::Subtype::hdrPhoto) return false;
    if (!asset.hdrGain) return std::nullopt;
    // A recorded gain of 0 means no map, which differs from an unrecorded gain, whose answer is
    // unknown.
    return *asset.hdrGain > 0;
}

} // namespace shrinkwell::PhotoAssetExtras
