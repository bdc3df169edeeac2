#pragma once
// One node of the library's album tree, and what a chosen album holds.
#include "runtime/RawEnum.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

struct PhotoAlbum {
    enum class Kind { album, folder, favorites, screenshots };

    std::string id;
    std::string title;
    Kind kind = Kind::album;
    std::vector<PhotoAlbum> children; // only a folder has children, in the library's order

    // The first album in reading order with this identifier; folders are searched, never returned.
    static const PhotoAlbum* find(std::string_view id, const std::vector<PhotoAlbum>& roots);
    // The same walk, matching the title without regard to letter case.
    static const PhotoAlbum* findTitled(std::string_view title, const std::vector<PhotoAlbum>& roots);

    bool operator==(const PhotoAlbum&) const = default;
};
SHRINKWELL_RAW_ENUM(PhotoAlbum::Kind, {PhotoAlbum::Kind::album, "album"}, {PhotoAlbum::Kind::folder, "folder"},
                    {PhotoAlbum::Kind::favorites, "favorites"}, {PhotoAlbum::Kind::screenshots, "screenshots"})

struct PhotoAlbumContents {
    std::set<std::string> assetIDs; // photos and videos
    std::map<int, int> photoYearTotals; // images per creation year; year 0 for undated ones

    bool operator==(const PhotoAlbumContents&) const = default;
};

} // namespace shrinkwell
