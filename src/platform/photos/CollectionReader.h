#pragma once
// The library's albums and folders as its rows hold them, with the smart albums that have no row.
// The caller holds the connection for the calls.
#include "platform/photos/AssetCollection.h"

#include <string>
#include <vector>

namespace shrinkwell::photos {

class SqliteDatabase;

class CollectionReader {
public:
    explicit CollectionReader(SqliteDatabase& db) : db_(db) {}

    // Top-level collections in their order, the smart albums first.
    std::vector<AssetCollection> topLevel();
    std::vector<AssetCollection> in(const std::string& folderIdentifier);
    std::vector<AssetCollection> byIdentifier(const std::vector<std::string>& identifiers);
    // The albums (not folders, not smart albums) that hold the asset.
    std::vector<AssetCollection> albumsContaining(const std::string& assetIdentifier);

private:
    SqliteDatabase& db_;
};

} // namespace shrinkwell::photos
