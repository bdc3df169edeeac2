/*
 * Inserts rows through a SQLite connection of its own, next to the one the shared library uses.
 * RowLibraryTest first lets its base class make the library and then opens the writer on
 * library.db, because the writer creates no tables. A test describes an asset with an AssetRow and
 * its ResourceRows, and links things by the identifiers it gets back: a folder's as the parent of
 * a collection, an album's and an asset's for a membership. One position counter runs through
 * collections and memberships, so whatever is added later gets the higher position.
 */
#pragma once
// Assets, resources and albums written straight into a library's database: any resource layout the
// library may hold (also those no import makes), thousands of rows in milliseconds, no media files.
// The rows bypass the change log, so change tracking is tested through real change requests instead.
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/SqliteDatabase.h"
#include "runtime/Uuid.h"

#include "../LibraryServiceFixture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::test {

struct ResourceRow {
    int type = 1;
    std::string filename = "IMG_0001.JPG";
    std::string typeIdentifier = "public.jpeg";
    std::optional<std::int64_t> size = 1000;
    // Decides which of the two path columns is filled; the other is stored as NULL.
    bool local = true;
};

// The defaults describe a visible 4032 by 3024 photo with one local JPEG, so a test sets just the
// fields it is about. Empty optionals are stored as NULL.
struct AssetRow {
    photos::AssetMediaType mediaType = photos::AssetMediaType::image;
    std::uint64_t subtypes = 0;
    std::int64_t width = 4032, height = 3024;
    double duration = 0;
    // The default is 14 November 2023, 22:13:20 UTC. An empty value makes an undated asset.
    std::optional<double> created = 1.7e9; // seconds since 1970
    std::optional<double> modified;
    bool hidden = false, favorite = false;
    std::optional<double> trashed;
    std::string typeIdentifier = "public.jpeg";
    int playbackStyle = photos::PlaybackStyle::image;
    bool hasAdjustments = false;
    std::int64_t liveState = 0;
    std::optional<double> hdrGain;
    std::vector<ResourceRow> resources{ResourceRow{}};
};

class AssetRows {
public:
    explicit AssetRows(const std::filesystem::path& library)
        : db_(library / "library.db", photos::SqliteDatabase::Mode::readWrite) {}

    // Returns the asset's local identifier.
    std::string add(const AssetRow& row) {
        // This one uuid ties together the asset row, the paths of its resources and the returned
        // identifier.
        const std::string uuid = makeUuid();
        auto s = db_.prepare("INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, modified, hidden, "
                             "favorite, trashed, type_identifier, playback_style, has_adjustments, live_state, hdr_gain, added) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
        s.bind(1, uuid).bind(2, int(row.mediaType)).bind(3, std::int64_t(row.subtypes)).bind(4, row.width).bind(5, row.height);
        s.bind(6, row.duration).bind(7, row.created).bind(8, row.modified).bind(9, int(row.hidden)).bind(10, int(row.favorite));
        s.bind(11, row.trashed).bind(12, row.typeIdentifier).bind(13, row.playbackStyle).bind(14, int(row.hasAdjustments));
        s.bind(15, row.liveState).bind(16, row.hdrGain).run();
        // Has to be read before the resource inserts, which would replace it with their own row
        // ids.
        const std::int64_t pk = db_.lastInsertRowId();
        auto r = db_.prepare("INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path, "
                             "remote_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (std::size_t i = 0; i < row.resources.size(); ++i) {
            const auto& res = row.resources[i];
            // The index in front keeps two resources with the same file name apart: the first
            // default resource ends in 0-IMG_0001.JPG. Only the path is recorded; no file is
            // written.
            const std::string path = "files/" + uuid + "/" + std::to_string(i) + "-" + res.filename;
            r.bind(1, pk).bind(2, int(i)).bind(3, res.type).bind(4, res.filename).bind(5, res.typeIdentifier).bind(6, res.size);
            // Both columns are bound on each pass. The statement is reused and SQLite keeps
            // bindings across a reset, so a path left from the previous resource would otherwise
            // be stored again.
            if (res.local) r.bind(7, path).bindNull(8);
            else r.bindNull(7).bind(8, "remote/" + uuid + "/" + std::to_string(i));
            r.run();
            r.reset();
        }
        return photos::localIdentifier(uuid);
    }

    // An album or folder at the top level or inside `parent`; returns its local identifier.
    std::string addCollection(photos::CollectionKind kind, const std::string& title, const std::string& parent = {}) {
        const std::string uuid = makeUuid();
        // The parent is looked up by uuid. An empty parent matches no row, the subquery gives
        // NULL, and the collection lands at the top level.
        auto s = db_.prepare("INSERT INTO collection(uuid, kind, subtype, title, parent_pk, position) "
                             "VALUES (?, ?, 2, ?, (SELECT pk FROM collection WHERE uuid = ?), ?)");
        s.bind(1, uuid).bind(2, int(kind)).bind(3, title).bind(4, parent.substr(0, parent.find('/'))).bind(5, position_++).run();
        return photos::collectionIdentifier(uuid, kind);
    }

    // Both identifiers are cut down to their uuid before the lookup, so the album and the asset
    // have to be added first; without a matching row the key would be NULL.
    void addMember(const std::string& album, const std::string& asset) {
        auto s = db_.prepare("INSERT INTO membership(collection_pk, asset_pk, position) VALUES "
                             "((SELECT pk FROM collection WHERE uuid = ?), (SELECT pk FROM asset WHERE uuid = ?), ?)");
        s.bind(1, album.substr(0, album.find('/'))).bind(2, photos::uuidOf(asset)).bind(3, position_++).run();
    }

    // For SQL that the row types do not cover, on the same connection.
    photos::SqliteDatabase& database() { return db_; }

private:
    photos::SqliteDatabase db_;
    int position_ = 0;
};

// A fresh shared library with a row writer on it.
class RowLibraryTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        // Must come first: it sets up the library that the writer then opens.
        SharedLibraryTest::SetUp();
        rows.emplace(dir / "Library");
    }
    // Optional because the connection can be opened only once the library exists, which is after
    // the fixture is constructed.
    std::optional<AssetRows> rows;
};

} // namespace shrinkwell::test
