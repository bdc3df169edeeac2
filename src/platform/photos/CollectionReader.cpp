/*
 * Reads albums and folders from the database and turns rows into AssetCollection values. The
 * queries share one column list and one row reader, and join a collection to its parent so that
 * the parent's identifier can be built as well. The two smart albums are made in code, so only the
 * top-level listing and the lookup by identifier add them.
 */
#include "platform/photos/CollectionReader.h"

#include "platform/photos/Asset.h"
#include "platform/photos/LibraryRows.h"
#include "platform/photos/SqliteDatabase.h"

namespace shrinkwell::photos {

using namespace LibraryRows;

namespace {
// readCollection takes these by number, so a change of order here must be made there too. Queries
// that use the list must name the collection c and its parent p.
constexpr const char* collectionColumns = "c.uuid, c.kind, c.subtype, c.title, p.uuid, p.kind, c.can_add";

AssetCollection readCollection(const Statement& s) {
    AssetCollection c;
    c.kind = CollectionKind(s.integer(1));
    c.localIdentifier = collectionIdentifier(s.text(0), c.kind);
    c.subtype = int(s.integer(2));
    c.title = s.text(3);
    // The parent's columns are null for a top-level collection, and its parent identifier then
    // stays empty.
    if (!s.isNull(4)) c.parentIdentifier = collectionIdentifier(s.text(4), CollectionKind(s.integer(5)));
    c.canAddContent = s.integer(6) != 0;
    return c;
}

std::vector<AssetCollection> smartAlbums() {
    return {{favoritesIdentifier(), CollectionKind::album, AlbumSubtype::smartFavorites, "Favorites", "", false},
            {screenshotsIdentifier(), CollectionKind::album, AlbumSubtype::smartScreenshots, "Screenshots", "", false}};
}
} // namespace

std::vector<AssetCollection> CollectionReader::topLevel() {
    std::vector<AssetCollection> result = smartAlbums();
    Statement s = db_.prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c LEFT JOIN collection p ON p.pk = c.parent_pk WHERE c.parent_pk IS NULL ORDER BY c.position, c.pk");
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

std::vector<AssetCollection> CollectionReader::in(const std::string& folderIdentifier) {
    std::vector<AssetCollection> result;
    // The parent must be a folder, so an album's identifier yields an empty list.
    Statement s = db_.prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c JOIN collection p ON p.pk = c.parent_pk WHERE p.uuid = ? AND p.kind = 2 ORDER BY c.position, c.pk");
    s.bind(1, collectionUuidOf(folderIdentifier));
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

// Results follow the order of the identifiers; an unknown one is left out and a repeated one comes
// back again.
std::vector<AssetCollection> CollectionReader::byIdentifier(const std::vector<std::string>& identifiers) {
    std::vector<AssetCollection> result;
    Statement s = db_.prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c LEFT JOIN collection p ON p.pk = c.parent_pk WHERE c.uuid = ?");
    for (const auto& identifier : identifiers) {
        bool smart = false;
        for (auto& album : smartAlbums())
            if (album.localIdentifier == identifier) {
                result.push_back(album);
                smart = true;
            }
        if (smart) continue;
        s.bind(1, collectionUuidOf(identifier));
        while (s.step()) {
            auto c = readCollection(s);
            // The query matches the UUID alone. Comparing the rebuilt identifier drops a folder
            // that was asked for with an album's ending.
            if (c.localIdentifier == identifier) result.push_back(std::move(c));
        }
        // The statement is used again for the next identifier, so it must be rewound first.
        s.reset();
    }
    return result;
}

std::vector<AssetCollection> CollectionReader::albumsContaining(const std::string& assetIdentifier) {
    std::vector<AssetCollection> result;
    Statement s = db_.prepare(std::string("SELECT ") + collectionColumns +
                               " FROM membership m JOIN asset a ON a.pk = m.asset_pk JOIN collection c ON c.pk = m.collection_pk "
                               "LEFT JOIN collection p ON p.pk = c.parent_pk WHERE a.uuid = ? ORDER BY c.position, c.pk");
    s.bind(1, uuidOf(assetIdentifier));
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

} // namespace shrinkwell::photos
