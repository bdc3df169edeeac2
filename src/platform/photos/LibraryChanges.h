#pragma once
// What one change request asks of the library. The caller's block fills a LibraryChanges; the
// library applies all of it in one transaction after the block returns, or none of it.
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::photos {

struct NewResource {
    int type = 0;
    std::filesystem::path file;        // copied into the library, never moved
    std::string originalFilename;      // empty: the file's own name
    std::string uniformTypeIdentifier; // empty: from the name's extension
    bool onlyRemote = false;           // kept only as the remote copy, as if in cloud storage
};

// Whether one new asset can be made of resources of exactly these types, as an import sends them:
//  - exactly one main file: a photo (1) or a video (2);
//  - no type twice;
//  - beside a photo only 4, 5, 7, 8, 9, 10, 11, 16 and 110; beside a video only 6, 7, 12, 16 and 110;
//  - an edited version (5, 6, 10), a base version (8, 11, 12) and the further edit data (16, 110)
//    only together with the edit data (7) that made them;
//  - the Live Photo video's edited and base versions (10, 11) only with the paired video (9).
// Creation requests themselves are not held to it: the store also stands for what the library's own
// editor leaves behind (an edited picture without its edit data, for one), which readers must meet.
bool supportsResourceTypes(const std::vector<int>& types);

// A new asset. Facts that are left empty come from its files, as an import would read them.
struct AssetCreation {
    std::string uuid; // the placeholder; its local identifier is known before the change lands
    std::vector<NewResource> resources;
    std::optional<TimePoint> creationDate;
    std::optional<Location> location;
    std::optional<std::int64_t> timeZoneOffset;
    bool isFavorite = false;
    bool isHidden = false;
    std::int64_t rating = 0;
    std::string title;
    std::string caption;
    std::optional<std::vector<std::string>> keywords;

    std::string placeholderIdentifier() const { return localIdentifier(uuid); }
};

// Changes to one existing asset; only what is set is changed.
struct AssetUpdate {
    std::string identifier;
    std::optional<std::optional<TimePoint>> creationDate;
    std::optional<std::optional<Location>> location;
    std::optional<bool> isFavorite;
    std::optional<bool> isHidden;
    std::optional<std::int64_t> rating;
    std::optional<std::string> title;
    std::optional<std::string> caption;
    std::vector<std::string> addKeywords;
    std::vector<std::string> removeKeywords;
    // The zone where the shot was taken, given with the date it applies to.
    std::optional<std::int64_t> timeZoneOffset;
    std::optional<TimePoint> timeZoneDate;
    std::optional<std::int64_t> liveVisibilityState;
};

struct CollectionCreation {
    std::string uuid;
    CollectionKind kind = CollectionKind::album;
    std::string title;
    std::string parentIdentifier; // a folder, or empty for the top level
    std::vector<std::string> assets;

    std::string placeholderIdentifier() const;
};

struct CollectionUpdate {
    std::string identifier;
    std::optional<std::string> title;
    std::vector<std::string> addAssets;    // appended in order, those already in it are skipped
    std::optional<std::size_t> insertIndex; // insert addAssets before the member at this index (in order) instead of appending
    std::vector<std::string> removeAssets;
};

class LibraryChanges {
public:
    AssetCreation& createAsset();
    AssetUpdate& changeAsset(const std::string& identifier);
    // Moves the assets to Recently Deleted.
    void deleteAssets(const std::vector<std::string>& identifiers);
    CollectionCreation& createAlbum(std::string title, std::string parentFolder = {});
    CollectionCreation& createFolder(std::string title, std::string parentFolder = {});
    CollectionUpdate& changeCollection(const std::string& identifier);
    void deleteCollections(const std::vector<std::string>& identifiers);

    bool isEmpty() const;

    // Deques, so the references handed out above stay valid while more is asked for.
    std::deque<AssetCreation> creations;
    std::deque<AssetUpdate> updates;
    std::vector<std::string> deletions;
    std::deque<CollectionCreation> collectionCreations;
    std::deque<CollectionUpdate> collectionUpdates;
    std::vector<std::string> collectionDeletions;
};

} // namespace shrinkwell::photos
