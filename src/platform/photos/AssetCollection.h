#pragma once
// An album or a folder of the library. Regular albums and folders are the user's; the smart albums
// Favorites and Screenshots are computed from the assets.
#include <cstdint>
#include <string>

namespace shrinkwell::photos {

enum class CollectionKind : int { album = 1, folder = 2 };

// Album subtypes as the system numbers them.
namespace AlbumSubtype {
inline constexpr int regular = 2;
inline constexpr int cloudShared = 101;
inline constexpr int smartFavorites = 203;
inline constexpr int smartScreenshots = 211;
} // namespace AlbumSubtype

struct AssetCollection {
    std::string localIdentifier; // "<UUID>/L0/040" for albums, "<UUID>/L0/020" for folders
    CollectionKind kind = CollectionKind::album;
    int subtype = AlbumSubtype::regular;
    std::string title;
    std::string parentIdentifier; // empty at the top level
    bool canAddContent = true;

    bool isSmart() const { return subtype >= 200; }
    bool operator==(const AssetCollection&) const = default;
};

// Local identifiers of collections: "<UUID>/L0/040" albums, "<UUID>/L0/020" folders.
std::string collectionIdentifier(const std::string& uuid, CollectionKind kind);
// The smart albums' fixed identifiers.
std::string favoritesIdentifier();
std::string screenshotsIdentifier();

} // namespace shrinkwell::photos
