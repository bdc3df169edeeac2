#pragma once
// The small services every library operation stands on: access (the shared library is open), fetches
// by identifier, which assets are still in the library proper, the short key of an identifier, and
// the fact readers of resources and assets. Fetches and readers never throw: what cannot be read is
// absent. Any thread may call them.
#include "platform/photos/Asset.h"
#include "platform/photos/AssetResource.h"
#include "platform/photos/PhotoLibrary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

// What asking for a library gave, and for a refusal the sentence that says why.
struct AccessResult {
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    std::optional<std::string> problem;
    bool operator==(const AccessResult&) const = default;
};
// Opens the library in `folder` and makes it the shared library: authorized. Items that have been in
// Recently Deleted for 30 days are removed as it opens. Never creates one, so
// a library on a drive that is not mounted is not replaced by an empty one: a missing or empty
// folder stays not determined; a folder of something else, or a library that cannot be read, is
// denied. Blocks; call it off the main thread.
AccessResult openLibrary(const std::filesystem::path& folder);
// Makes a new library in `folder` (missing, or empty) and opens it; a library of ours already there
// is opened. Anything else in the folder: denied. Blocks.
AccessResult createLibrary(const std::filesystem::path& folder);
// What Recently Deleted holds: its items, the bytes of their files on this computer, and when each
// item (by local identifier) went in.
struct RecentlyDeleted {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::map<std::string, TimePoint> since;
    bool operator==(const RecentlyDeleted&) const = default;
};
// Nothing without a shared library. Blocks.
RecentlyDeleted recentlyDeleted();
// Removes every item in Recently Deleted for good, with its files; returns how many went. Throws
// photos::LibraryError. Blocks.
std::int64_t emptyRecentlyDeleted();
// Full access: the shared library is open.
bool isAuthorized();
// The shared library; null until access is granted.
std::shared_ptr<photos::PhotoLibrary> sharedLibrary();
void setSharedLibrary(std::shared_ptr<photos::PhotoLibrary> library);

// Assets by local identifier; unknown identifiers are missing. An empty list asks nothing.
std::map<std::string, photos::Asset> assets(const std::vector<std::string>& identifiers);
// The identifiers whose assets are still in the library proper: hidden ones count, those in
// Recently Deleted do not.
std::set<std::string> existingAssets(const std::set<std::string>& identifiers);
// The part before the first "/", cut to 8 characters, lower-cased: the key of exported file names.
std::string shortKey(const std::string& identifier);

std::optional<std::int64_t> knownFileSize(const photos::AssetResource& resource);
// True when every resource is on this computer (also for none), false when one is not.
std::optional<bool> isLocallyAvailable(const std::vector<photos::AssetResource>& resources);
std::optional<std::string> typeIdentifier(const photos::Asset& asset);
// The small JPEG the library keeps of a photo, also when its original is not on this computer
// (see photos::PhotoLibrary::thumbnail); nothing without a shared library.
std::optional<std::filesystem::path> thumbnail(const std::string& identifier);
// The resources of an asset in the library's order; empty when there is no shared library.
std::vector<photos::AssetResource> resources(const photos::Asset& asset);

} // namespace shrinkwell::PhotoLibraryService

namespace shrinkwell::PhotoAssetExtras {

// Whether a still carries an HDR gain map; a merged-HDR photo never does. Absent when not known.
std::optional<bool> hasGainMap(const photos::Asset& asset);

} // namespace shrinkwell::PhotoAssetExtras
